#include "doorkit/screen_files.h"

#include "common/file_exists.h"
#include "doorkit/clock.h"
#include "doorkit/input.h"
#include "doorkit/kit_text.h"
#include "doorkit/node_log.h"
#include "doorkit/output.h"
#include "doorkit/platform/files.h"
#include "doorkit/platform/line_reader.h"
#include "doorkit/platform/wait.h"
#include "doorkit/supervised_wait.h"
#include "doorkit/sysop_keys.h"

namespace doorkit {

namespace {

constexpr std::size_t kPiece = 12;
constexpr std::size_t kScreenFileBlock = 16 * 1024;
// The pause counts in BIOS ticks div 18; a day of them, for a pause that runs over midnight.
constexpr int32_t kUnitsPerDay = kKitTicksPerDay / 18;

struct Display {
  DisplayMode& mode;
  std::string& hotKeys;
  bool stop = false;
  bool keyHandling = false;
};

int32_t PauseUnits(DoorKit& kit) { return platform::Ticks(*kit.bios) / 18; }

// Milliseconds until a pause that began at unit start has lasted pauseSeconds units (past midnight
// the wait ends at midnight, and the count with its day added is looked at again).
int MsToPauseEnd(DoorKit& kit, int32_t start) {
  const int32_t offset = PauseUnits(kit) < start ? kUnitsPerDay : 0;
  return platform::MsUntilTick(*kit.bios,
                               static_cast<int64_t>(start + kit.options.pauseSeconds - offset) * 18);
}

// The pause key: up to pauseSeconds or until any key, which is discarded with everything typed
// before. Between its checks the wait sleeps until input arrives or the pause is over.
void PauseDisplay(DoorKit& kit) {
  const int32_t start = PauseUnits(kit);
  FlushInput(kit);
  for (;;) {
    int32_t passed = PauseUnits(kit) - start;
    if (passed < 0) passed += kUnitsPerDay;
    if (passed >= kit.options.pauseSeconds || KeyPending(kit) != 0) break;
    UpdateClock(kit, 0);  // the minutes on the status row stay current through a long pause
    WaitForActivity(kit, MsToPauseEnd(kit, start));
  }
  FlushInput(kit);
}

bool IsPauseKey(const DoorKit& kit, const std::string& k) { return k == UpperAscii(kit.texts.pauseKey); }
bool IsStopKey(const DoorKit& kit, const std::string& k) { return k == UpperAscii(kit.texts.stopKey); }

// One waiting key, read and acted on by the mode.
void KeyStep(DoorKit& kit, Display& d) {
  const std::string k = UpperAscii(WaitKey(kit));
  using enum DisplayMode;
  const DisplayMode mode = d.mode;
  if (IsPauseKey(kit, k) && (mode == TextStopPause || mode == FileStopPause || mode == FilePause)) {
    PauseDisplay(kit);
    return;
  }
  if (IsStopKey(kit, k) && (mode == TextStopPause || mode == FileStopPause)) d.stop = true;
  if (mode == FileStopPause || mode == FilePause) return;
  // An extended key is two bytes and never one of the hot keys.
  if (k.size() == 1 && d.hotKeys.find(k[0]) != std::string::npos) {
    d.stop = true;
    d.hotKeys = k;
  }
}

void KeyStepIfWaiting(DoorKit& kit, Display& d) {
  if (d.keyHandling && KeyPending(kit) != 0) KeyStep(kit, d);
}

void HotKeyWait(DoorKit& kit, Display& d) {
  d.keyHandling = true;
  while (!d.stop) {
    WaitInput(kit);
    KeyStep(kit, d);
  }
}

// Opens a file that exists with a shared lock. A file another node holds exclusively is waited
// for, the call supervised meanwhile; one that cannot be opened at all counts as missing.
bool OpenShared(DoorKit& kit, std::string_view path, platform::File& file) {
  for (;;) {
    const platform::OpenStatus status =
        platform::StatusOf(platform::OpenFile(path, platform::OpenMode::Read, platform::Share::Shared, file));
    if (status == platform::OpenStatus::Ok) return true;
    if (status != platform::OpenStatus::Busy) return false;
    WaitBeforeRetry(kit);
  }
}

void ShowTextSource(DoorKit& kit, std::string_view source, Display& d) {
  for (std::size_t at = 0; at < source.size(); at += kPiece) SendText(kit, source.substr(at, kPiece));
  if (d.mode == DisplayMode::TextWaitKey && !d.stop) HotKeyWait(kit, d);
}

void ShowFilePieces(DoorKit& kit, platform::LineReader& reader, Display& d) {
  while (!platform::AtEnd(reader) && !d.stop) {
    SendText(kit, platform::NextBytes(reader, kPiece));
    KeyStepIfWaiting(kit, d);
  }
  platform::CloseReader(reader);
  if (d.mode == DisplayMode::FileWaitKey && !d.stop) HotKeyWait(kit, d);
}

// The "more" prompt: Y, N or Enter; the answer echoed (Enter is not) and the prompt backspaced
// over. True when the caller wants no more.
bool MorePrompt(DoorKit& kit) {
  std::string keys = kit.texts.moreYesKey + kit.texts.moreNoKey + "\r";
  std::string answer;
  ShowTextPaged(kit, kit.texts.morePrompt, keys, answer, 0);
  if (answer != "\r") SendText(kit, UpperAscii(answer));
  SendText(kit, kit.texts.afterMore);
  return answer == UpperAscii(kit.texts.moreNoKey);
}

void ShowFileLines(DoorKit& kit, platform::LineReader& reader, Display& d) {
  // The header took a row: the first prompt comes a line earlier than the later ones.
  int lineCounter = 2;
  std::string line;
  while (!platform::AtEnd(reader) && !d.stop) {
    platform::NextLine(reader, line);
    ++lineCounter;
    if (lineCounter == kit.screenLength) {
      lineCounter = 1;
      if (MorePrompt(kit)) break;
    }
    SendLine(kit, line);
    KeyStepIfWaiting(kit, d);
  }
  platform::CloseReader(reader);
}

void ShowFile(DoorKit& kit, std::string_view source, Display& d) {
  if (!FEXIST(source)) {
    FileMissing(kit, source);
    return;
  }
  d.keyHandling = kit.pauseMode == PauseMode::Keys;
  using enum DisplayMode;
  if (d.mode == FileStopPause || d.mode == PagedStopPause) SendLine(kit, kit.texts.headerStopPause);
  if (d.mode == FilePause || d.mode == PagedPause) SendLine(kit, kit.texts.headerPause);
  // A paged display reads its keys as the file display with the same keys does.
  const bool lines = d.mode == PagedStopPause || d.mode == PagedPause;
  if (lines) d.mode = d.mode == PagedStopPause ? FileStopPause : FilePause;
  platform::File file;
  if (!OpenShared(kit, source, file)) {
    FileMissing(kit, source);
    return;
  }
  // The file goes out in blocks of kScreenFileBlock: one system call per block, not one per piece
  // or per line. Shown as lines it is a DOS text file, ended by its first Ctrl-Z.
  platform::LineReader reader = platform::LineReaderOf(
      file, {.ends = platform::LineEnds::CrLfOrLf, .ctrlZEnds = lines, .chunk = kScreenFileBlock});
  if (lines) {
    ShowFileLines(kit, reader, d);
  } else {
    ShowFilePieces(kit, reader, d);
  }
}

}  // namespace

void DisplayText(DoorKit& kit, std::string_view source, DisplayMode& mode, std::string& hotKeys) {
  hotKeys = UpperAscii(hotKeys);
  UpdateClock(kit, 0);
  Display d{mode, hotKeys};
  const int16_t n = static_cast<int16_t>(mode);
  if (n >= 1 && n <= 3) {
    ShowTextSource(kit, source, d);
  } else if (n >= 4 && n <= 9) {
    ShowFile(kit, source, d);
  }
}

void ShowScreen(DoorKit& kit, std::string_view baseName, std::string_view hotKeys, std::string& pressed,
                int16_t waitMode) {
  std::string file = std::string(baseName) + ".ANS";
  if (kit.emulation == Emulation::Plain || !FEXIST(file)) {
    file = std::string(baseName) + ".ASC";
    if (!FEXIST(file)) {
      FileMissing(kit, std::string(baseName) + ".ANS/.ASC");
      pressed = UpperAscii(hotKeys);
      return;
    }
  }
  DisplayMode mode = waitMode <= 0 ? DisplayMode::FileWaitKey : DisplayMode::File;
  std::string keys(hotKeys);
  DisplayText(kit, file, mode, keys);
  pressed = keys;
}

void ShowFileRaw(DoorKit& kit, std::string_view fileName, int16_t pauseOnly) {
  DisplayMode mode = pauseOnly != 0 ? DisplayMode::PagedPause : DisplayMode::PagedStopPause;
  std::string none;
  DisplayText(kit, fileName, mode, none);
}

void ShowTextPaged(DoorKit& kit, std::string_view prompt, std::string& keys, std::string& answer,
                   int16_t kind) {
  DisplayMode mode =
      kind <= 0 ? DisplayMode::TextWaitKey : (kind == 1 ? DisplayMode::Text : DisplayMode::TextStopPause);
  DisplayText(kit, prompt, mode, keys);
  answer = keys;
}

void FileMissing(DoorKit& kit, std::string_view file) {
  if (!file.empty()) LogFault(kit, std::string(file) + ": missing or cannot be opened");
  SendLine(kit, kit.texts.fileMissing);
  PauseTicks(kit, kit.options.fileMissingTicks);
}

}  // namespace doorkit
