/*
 * Builds the text lines of a node's session log from state kept in kit.log and appends them to the
 * file at kit.log.path. Until KeepNodeLog sets that path, WriteLine drops what it is given. The
 * start line may be parked in kit.log.startHeld, and WriteLine sends it out ahead of other lines,
 * so the log keeps its order. NoteConnection and NoteEnding write nothing themselves: they store
 * words that LogSessionStart and LogSessionEnd read later, so each must be called before its
 * reader.
 */
#include "doorkit/node_log.h"

#include <unistd.h>

#include <cstdio>

#include "doorkit/clock.h"
#include "doorkit/platform/cp437.h"
#include "doorkit/platform/log_file.h"

namespace doorkit {

namespace {

// "2026-07-12 10:00:00 node 1 [4242] " from the kit's clock (the machine's before the kit runs).
std::string LinePrefix(DoorKit& kit) {
  std::unique_ptr<platform::BiosClock> system;
  platform::BiosClock* clock = kit.bios;
  if (clock == nullptr) {
    system = platform::MakeSystemClock();
    clock = system.get();
  }
  const platform::LocalDateTime t = clock->Now();
  char when[32];
  // The remainders bound the width of each field, so the text fits in when.
  std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d", t.year % 10000, t.month % 100,
                t.day % 100, t.hour % 100, t.minute % 100, t.second % 100);
  return std::string(when) + " node " + (kit.log.node.empty() ? "-" : kit.log.node) + " [" +
         std::to_string(::getpid()) + "] ";
}

std::string_view CharsetName(platform::CallerCharset charset) {
  switch (charset) {
    case platform::CallerCharset::Utf8:
      return "utf-8";
    case platform::CallerCharset::Auto:
      return "auto";
    case platform::CallerCharset::Cp437:
      break;
  }
  return "cp437";
}

void WriteLine(DoorKit& kit, std::string_view what);

// The start line held for the character set goes out first, with the set as it is now.
void WriteHeldStart(DoorKit& kit) {
  // Called again through WriteLine below, this test ends the recursion, which is why startHeld is
  // emptied before that call.
  if (kit.log.startHeld.empty()) return;
  // Reads "auto" if another line forces the start out before the set is known. The time stamp,
  // too, is that of the writing.
  const std::string line = std::move(kit.log.startHeld) + std::string(CharsetName(kit.callerCharset));
  kit.log.startHeld.clear();
  WriteLine(kit, line);
}

void WriteLine(DoorKit& kit, std::string_view what) {
  if (kit.log.path.empty()) return;
  WriteHeldStart(kit);
  // Nowhere else to say that the log cannot be written: standard error may be the caller's line.
  static_cast<void>(platform::AppendToLog(kit.log.path, LinePrefix(kit) + std::string(what) + "\n"));
}

}  // namespace

void KeepNodeLog(DoorKit& kit, std::string_view gameDir) {
  // Nothing is put between the two parts, so gameDir must bring its own trailing slash.
  kit.log.path = std::string(gameDir) + std::string(kNodeLogName);
}

void NoteConnection(DoorKit& kit, const platform::ConnectionChoice& choice) {
  using enum platform::ConnectionKind;
  switch (choice.kind) {
    case None:
      kit.log.connection = "local";
      break;
    case Stdio:
      kit.log.connection = "standard input/output";
      break;
    case Socket:
      kit.log.connection =
          std::string(choice.telnet ? "telnet socket " : "socket ") + std::to_string(choice.descriptor);
      break;
    case SerialDevice:
      kit.log.connection = "serial " + choice.device;
      break;
    case SerialHandle:
      kit.log.connection = "serial handle " + std::to_string(choice.descriptor);
      break;
  }
}

void LogSessionStart(DoorKit& kit, std::string_view caller, std::string_view dropFile) {
  // Local mode wins over whatever NoteConnection stored.
  const std::string connection = kit.localMode ? "local" : kit.log.connection;
  const std::string line = "start: caller \"" + cp437::ToUtf8Glyphs(caller) + "\", " +
                           cp437::ToUtf8Glyphs(dropFile) + ", connection " + connection + ", character set ";
  // The probe may still be waiting for the terminal's answer: the line waits for it (or for the
  // session's next line).
  kit.log.startHeld = line;
  if (kit.callerCharset != platform::CallerCharset::Auto) WriteHeldStart(kit);
}

void LogCharsetKnown(DoorKit& kit) {
  if (kit.callerCharset != platform::CallerCharset::Auto) WriteHeldStart(kit);
}

void LogFault(DoorKit& kit, std::string_view text) { WriteLine(kit, "fault: " + cp437::ToUtf8Glyphs(text)); }

void LogGameFileFault(DoorKit& kit, std::string_view text) {
  // The directory is cut back out of the log's path: "/bbs/game/espqorv.log" gives "/bbs/game/".
  // Without a slash the text goes out unprefixed.
  const std::size_t slash = kit.log.path.rfind('/');
  LogFault(kit, (slash == std::string::npos ? std::string() : kit.log.path.substr(0, slash + 1)) +
                    std::string(text));
}

void NoteEnding(DoorKit& kit, std::string_view how) {
  // An empty how leaves the place open for a later call.
  if (kit.log.endedBy.empty()) kit.log.endedBy = std::string(how);
}

void LogSessionEnd(DoorKit& kit) {
  // Without a kit clock no elapsed time is asked for and 0 is logged; a started minute is not
  // counted.
  const int32_t minutes = kit.bios ? ElapsedTicks(kit) / kTicksPerMinute : 0;
  WriteLine(kit, "end: " + (kit.log.endedBy.empty() ? std::string("returned to the BBS") : kit.log.endedBy) +
                     ", " + std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes") + " used");
}

}  // namespace doorkit
