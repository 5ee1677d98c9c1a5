#include "game/drop_file.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "doorkit/kit_text.h"
#include "doorkit/platform/cp437.h"
#include "doorkit/platform/files.h"
#include "game/decimal_value.h"

namespace game {

namespace {

// The lines a format reads, numbered from 1. A line the file does not have leaves its fields as
// they were (empty): a short file gives fewer fields, never invented ones.
struct Lines {
  std::vector<std::string> text;
};

bool Has(const Lines& l, std::size_t n) { return n >= 1 && n <= l.text.size(); }
const std::string& At(const Lines& l, std::size_t n) { return l.text[n - 1]; }

void TakeLine(const Lines& l, std::size_t n, std::string& field) {
  if (Has(l, n)) field = At(l, n);
}

void TakeFlag(const Lines& l, std::size_t n, std::string_view yes, std::string& field) {
  if (Has(l, n) && At(l, n) == yes) field = "1";
}

void TakeBaud(const Lines& l, std::size_t n, std::string& field) {
  if (Has(l, n)) field = At(l, n) + " Baud";
}

// Character pos (from 1) of line n; empty when the line or the character is missing.
std::string CharacterOf(const Lines& l, std::size_t n, std::size_t pos) {
  if (!Has(l, n) || At(l, n).size() < pos) return {};
  return At(l, n).substr(pos - 1, 1);
}

std::string LastCharacterOf(const Lines& l, std::size_t n) {
  if (!Has(l, n) || At(l, n).empty()) return {};
  return At(l, n).substr(At(l, n).size() - 1);
}

std::string WithoutTrailingBlanks(std::string s) {
  const std::size_t last = s.find_last_not_of(' ');
  s.erase(last == std::string::npos ? 0 : last + 1);
  return s;
}

// The whole part of a number, cut toward zero; nullopt when the text holds none.
std::optional<int32_t> WholeNumber(std::string_view text) {
  const std::optional<double> v = DecimalValue(text);
  if (!v) return std::nullopt;
  return RoundToEven(std::trunc(*v));
}

Lines ReadLines(platform::File& file, std::size_t count) {
  platform::LineReader reader = platform::LineReaderOf(file, DropLineOptions());
  return Lines{platform::NextLines(reader, count)};
}

// DORINFO*.DEF: 1 BBS, 2-3 sysop, 4 port "COM1", 5 speed line, 6 network, 7-8 caller's first and
// last name, 9 town, 10 graphics digit, 11 security, 12 minutes left.
void ReadDorInfo(platform::File& file, SessionInfo& info) {
  const Lines l = ReadLines(file, 12);
  // The node is the number in the file's name: DORINFO3.DEF for node 3.
  const std::string upper = doorkit::UpperAscii(info.dropPath);
  if (const std::size_t at = upper.rfind("DORINFO"); at != std::string::npos) {
    const std::size_t from = at + 7;
    const std::size_t to = upper.find_first_not_of("0123456789", from);
    info.nodeNumber = upper.substr(from, (to == std::string::npos ? upper.size() : to) - from);
  }
  info.comPort = LastCharacterOf(l, 4);
  TakeLine(l, 5, info.baudText);
  if (Has(l, 8)) info.userName = At(l, 7) + " " + At(l, 8);
  TakeLine(l, 10, info.graphics);
  TakeLine(l, 12, info.minutesLeft);
}

// DOOR.SYS: 1 port "COM1:", 2 speed, 4 node, 10 caller's name, 11 calling from, 15 security, 19 minutes
// left, 20 graphics "GR", "RIP", "NG" ...
void ReadDoorSys(platform::File& file, SessionInfo& info) {
  const Lines l = ReadLines(file, 20);
  info.comPort = CharacterOf(l, 1, 4);
  TakeBaud(l, 2, info.baudText);
  TakeLine(l, 4, info.nodeNumber);
  TakeLine(l, 10, info.userName);
  TakeLine(l, 11, info.location);
  TakeLine(l, 19, info.minutesLeft);
  TakeFlag(l, 20, "GR", info.graphics);
  TakeFlag(l, 20, "RIP", info.graphics);
}

// INFO.BBS: 1 name, 2 speed, 3 port, 4 security, 5 local "TRUE", 7 minutes left, 8 ANSI "TRUE".
void ReadInfoBbs(platform::File& file, SessionInfo& info) {
  const Lines l = ReadLines(file, 9);
  TakeLine(l, 1, info.userName);
  TakeLine(l, 2, info.baudText);
  TakeLine(l, 3, info.comPort);
  if (Has(l, 5) && At(l, 5) == "TRUE") info.comPort = "0";
  TakeLine(l, 7, info.minutesLeft);
  TakeFlag(l, 8, "TRUE", info.graphics);
}

// CALLINFO.BBS: 1 name, 2 speed code, 5 minutes left, 6 "COLOR" or "MONO", 28 "LOCAL" or
// "REMOTE", 29 port "COM2".
void ReadCallInfo(platform::File& file, SessionInfo& info) {
  const Lines l = ReadLines(file, 29);
  TakeLine(l, 1, info.userName);
  if (Has(l, 2)) {
    static constexpr std::array<const char*, 4> kSpeeds = {"300 Baud", "1200 Baud", "9600 Baud", "2400 Baud"};
    const int32_t code = RoundedValue(At(l, 2));
    info.baudText =
        (code >= 1 && code <= 4) ? kSpeeds[static_cast<std::size_t>(code - 1)] : doorkit::IntText(code);
  }
  TakeLine(l, 5, info.minutesLeft);
  if (Has(l, 6)) info.graphics = At(l, 6) == "MONO" ? "" : "1";
  if (Has(l, 29)) info.comPort = At(l, 28) == "LOCAL" ? "0" : LastCharacterOf(l, 29);
}

// SF*.DAT: 2 name, 5 speed, 6 port, 7 minutes left, 10 ANSI "TRUE".
void ReadSfDoors(platform::File& file, SessionInfo& info) {
  const Lines l = ReadLines(file, 11);
  TakeLine(l, 2, info.userName);
  TakeBaud(l, 5, info.baudText);
  TakeLine(l, 6, info.comPort);
  TakeLine(l, 7, info.minutesLeft);
  TakeFlag(l, 10, "TRUE", info.graphics);
}

// CHAIN.TXT: 3 name, 14 ANSI "1" or "0", 16 seconds left, 20 speed, 21 port.
void ReadChainTxt(platform::File& file, SessionInfo& info) {
  const Lines l = ReadLines(file, 29);
  TakeLine(l, 3, info.userName);
  TakeLine(l, 14, info.graphics);
  if (Has(l, 16)) {
    // A fraction of a second counts as written; the minutes are cut toward zero.
    const double minutes = std::trunc(DecimalValue(At(l, 16)).value_or(0.0) / 60.0);
    info.minutesLeft = doorkit::ShownNumber(RoundToEven(minutes));
  }
  TakeLine(l, 20, info.baudText);
  TakeLine(l, 21, info.comPort);
}

// PCBOARD.SYS, one block of 127 bytes, positions from 1:
//   12       graphics letter "Y", "N", "7"
//   19-23    connect speed, blank-padded
//   85-109   caller's name, blank-padded
//   110-111  minutes left, 16-bit little-endian
//   126      port digit
// A field whose bytes lie past the end of a short file stays empty.
void ReadPcBoardSys(platform::File& file, SessionInfo& info) {
  constexpr std::size_t kBlock = 127;
  std::string block;
  std::string piece;
  while (block.size() < kBlock && file.Read(kBlock - block.size(), piece) && !piece.empty()) block += piece;
  auto has = [&](std::size_t last) { return block.size() >= last; };
  if (has(12) && block[11] == 'Y') info.graphics = "1";
  if (has(23)) info.baudText = WithoutTrailingBlanks(block.substr(18, 5));
  if (has(109)) info.userName = WithoutTrailingBlanks(block.substr(84, 25));
  if (has(111)) {
    const auto low = static_cast<unsigned char>(block[109]);
    const auto high = static_cast<unsigned char>(block[110]);
    info.minutesLeft = std::to_string(low | (high << 8));
  }
  if (has(126)) info.comPort = block.substr(125, 1);
}

// DOBBS.BAT: one line "DOOR.EXE speed port"; the caller's name is not in it.
void ReadDoBbsBat(platform::File& file, SessionInfo& info) {
  const Lines l = ReadLines(file, 1);
  if (Has(l, 1)) {
    const std::vector<std::string> parts = doorkit::SplitText(At(l, 1), 3, " ");
    if (parts.size() >= 2) info.baudText = parts[1];
    if (parts.size() >= 3) info.comPort = parts[2];
  }
  info.userName = "Unknown";
  info.graphics = "1";
  info.minutesLeft = "180";
}

// DOOR32.SYS: 1 comm type (0 local or standard input/output, 1 serial, 2 telnet), 2 socket or
// device handle, 3 speed, 4 BBS, 5 user record, 6 caller's real name, 7 alias, 8 security,
// 9 minutes left, 10 emulation (0 ASCII, 1 ANSI, 2 AVATAR, 3 RIP, 4 MaxGraphics), 11 node.
void ReadDoor32Sys(platform::File& file, SessionInfo& info) {
  const Lines l = ReadLines(file, 11);
  info.connection.fromDoor32 = true;
  if (Has(l, 1)) info.connection.commType = WholeNumber(At(l, 1)).value_or(0);
  // A handle that is no number says nothing: standard input/output rather than descriptor 0.
  if (Has(l, 2)) info.connection.handle = WholeNumber(At(l, 2)).value_or(-1);
  TakeBaud(l, 3, info.baudText);
  TakeLine(l, 6, info.userName);
  TakeLine(l, 9, info.minutesLeft);
  TakeLine(l, 11, info.nodeNumber);
  if (Has(l, 10)) {
    // RIP and what comes after it are ANSI terminals as far as this game is concerned.
    if (const std::optional<int32_t> emulation = WholeNumber(At(l, 10))) {
      info.graphics = *emulation >= 3 ? "1" : doorkit::IntText(*emulation);
    }
  }
  // The caller is never at the sysop's console here, not even on standard input/output; the kit
  // takes the connection itself from the hint.
  info.comPort = "1";
}

void ClearCallerFields(SessionInfo& info) {
  info.userName.clear();
  info.location.clear();
  info.baudText.clear();
  info.comPort.clear();
  info.graphics.clear();
  info.minutesLeft.clear();
  info.nodeNumber.clear();
  info.connection = platform::ConnectionHint{};
}

// A drop file is written by the BBS from what the caller typed: a name may hold an escape sequence
// or an AVATAR code, which would be stored, written into the bulletins and sent to every caller who
// views them. Every text of the file is kept to its printable bytes.
void KeepPrintable(SessionInfo& info) {
  for (std::string* field :
       {&info.userName, &info.location, &info.baudText, &info.comPort, &info.graphics, &info.minutesLeft}) {
    *field = doorkit::WithoutControlBytes(*field);
  }
}

bool Contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

// A Linux BBS may write the caller's texts in UTF-8 ("Ana García"); the game shows and stores
// code page 437 only.
void TextsFromUtf8(SessionInfo& info) {
  info.userName = cp437::TextFromUtf8(info.userName);
  info.location = cp437::TextFromUtf8(info.location);
}

}  // namespace

DropKind RecognizeDropFile(std::string_view path) {
  // A DOS path separates with backslashes, a Linux one with slashes.
  const std::size_t slash = path.find_last_of("/\\");
  const std::string name =
      doorkit::UpperAscii(slash == std::string_view::npos ? path : path.substr(slash + 1));
  const std::string_view p = name;
  DropKind kind = DropKind::Unset;
  if (Contains(p, "DORINFO")) kind = DropKind::DorInfo;
  if (Contains(p, "DOOR.SYS")) kind = DropKind::DoorSys;
  if (p.ends_with("INFO.BBS")) kind = DropKind::InfoBbs;
  if (Contains(p, "CALLINF")) kind = DropKind::CallInfo;
  if (Contains(p, "SF") && Contains(p, ".DAT")) kind = DropKind::SfDoors;
  if (Contains(p, "CHAIN.TXT")) kind = DropKind::ChainTxt;
  if (Contains(p, "PCBOARD")) kind = DropKind::PcBoardSys;
  if (Contains(p, "DOBBS.BAT")) kind = DropKind::DoBbsBat;
  // The modern format comes last and only where none of the older names matched, so that a name
  // the older rules already claim is read as before.
  if (kind == DropKind::Unset && Contains(p, "DOOR32.SYS")) kind = DropKind::Door32Sys;
  return kind;
}

bool ReadDropFile(SessionInfo& info) {
  const DropKind kind = RecognizeDropFile(info.dropPath);
  if (kind == DropKind::Unset) return false;
  platform::File file;
  // Shared: the BBS may still hold its drop file open. A file that cannot be opened is reported
  // like a missing one.
  if (!platform::OpenFile(info.dropPath, platform::OpenMode::Read, platform::Share::Shared, file))
    return false;
  ClearCallerFields(info);
  info.dropKind = kind;
  switch (kind) {
    case DropKind::DorInfo:
      ReadDorInfo(file, info);
      break;
    case DropKind::DoorSys:
      ReadDoorSys(file, info);
      break;
    case DropKind::InfoBbs:
      ReadInfoBbs(file, info);
      break;
    case DropKind::CallInfo:
      ReadCallInfo(file, info);
      break;
    case DropKind::SfDoors:
      ReadSfDoors(file, info);
      break;
    case DropKind::ChainTxt:
      ReadChainTxt(file, info);
      break;
    case DropKind::PcBoardSys:
      ReadPcBoardSys(file, info);
      break;
    case DropKind::DoBbsBat:
      ReadDoBbsBat(file, info);
      break;
    case DropKind::Door32Sys:
      ReadDoor32Sys(file, info);
      break;
    case DropKind::Unset:
    case DropKind::NoCommandLine:
      break;
  }
  file.Close();
  TextsFromUtf8(info);
  // After the conversion: code page 437 has glyphs at bytes 1 to 31 that a UTF-8 text can turn into.
  KeepPrintable(info);
  return true;
}

}  // namespace game
