#include "doorkit/output.h"

#include <charconv>

#include "doorkit/clock.h"
#include "doorkit/kit_text.h"
#include "doorkit/platform/pc_colours.h"
#include "doorkit/watch_node.h"

namespace doorkit {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kCsi = "\x1b[";

bool IsAvatar(const DoorKit& kit) { return kit.emulation == Emulation::Avatar; }
bool IsAnsi(const DoorKit& kit) { return kit.emulation == Emulation::Ansi; }

// The bytes that put the cursor at (row, col) in AVATAR or ANSI.
std::string CursorCode(const DoorKit& kit, int16_t row, int16_t col) {
  if (!IsAvatar(kit)) {
    // Made in one buffer: a word field's echo starts with this, straight after the key woke the node.
    char code[16] = "\x1b[";
    char* end = std::to_chars(code + 2, code + sizeof code, row).ptr;
    *end++ = ';';
    end = std::to_chars(end, code + sizeof code, col).ptr;
    *end++ = 'H';
    return std::string(code, end);
  }
  std::string s = "\x16\x08";
  s += static_cast<char>(row & 0xFF);
  s += static_cast<char>(col & 0xFF);
  return s;
}

}  // namespace

void SendRemote(DoorKit& kit, std::string_view s) {
  if (kit.connection) kit.connection->Send(s);
}

void ShowLocal(DoorKit& kit, std::string_view s) {
  LocalPutText(kit.ansi, s);
  platform::SetCursor(kit.video, kit.ansi.row, kit.ansi.column);
}

void SendTextDirect(DoorKit& kit, std::string_view s) {
  SendRemote(kit, s);
  ShowLocal(kit, s);
}

void SendText(DoorKit& kit, std::string_view s) {
  SendTextDirect(kit, s);
  UpdateClock(kit, 0);
}

void EchoText(DoorKit& kit, std::string_view s) {
  SendRemote(kit, s);
  SendQueued(kit);
  ShowLocal(kit, s);
  UpdateClock(kit, 0);
}

void EchoAt(DoorKit& kit, int16_t row, int16_t col, int16_t fg, int16_t bg, std::string_view text,
            int16_t cursorCol) {
  if (!IsAnsi(kit) && !IsAvatar(kit)) {  // plain ASCII moves by lines and blanks
    MoveCursor(kit, row, col);
    SendText(kit, text);
    if (cursorCol >= 0) MoveCursor(kit, row, cursorCol);
    SendQueued(kit);
    return;
  }
  std::string s = CursorCode(kit, row, col);
  // A move keeps the attribute: the colours are reckoned from the one the text will be drawn on.
  s += ColorCode(kit, fg, bg);
  s += text;
  if (cursorCol >= 0) s += CursorCode(kit, row, cursorCol);
  EchoText(kit, s);
}

void SendQueued(DoorKit& kit) {
  if (kit.connection) kit.connection->Flush();
}

void SendLine(DoorKit& kit, std::string_view s) {
  std::string line(s);
  line += kLineEnd;
  SendText(kit, line);
}

void Beep(DoorKit& kit) { SendRemote(kit, "\a"); }

void ClearScreen(DoorKit& kit) {
  kit.minutesText.shown = false;
  if (IsAnsi(kit)) {
    // ESC [ 2 J homes the cursor on a BBS terminal but not on an xterm: the home is said outright.
    SendText(kit, "\x1b[0m\x1b[2J\x1b[H");
  } else {
    SendText(kit, "\f");  // the AVATAR clear and the plain form feed
  }
  UpdateClock(kit, 0);
  UpdateClock(kit, 1);
}

int16_t CursorRow(const DoorKit& kit) { return static_cast<int16_t>(kit.ansi.row); }

void MoveCursor(DoorKit& kit, int16_t row, int16_t col) {
  if (IsAvatar(kit) || IsAnsi(kit)) {
    SendText(kit, CursorCode(kit, row, col));
  } else {
    NewLines(kit, static_cast<int16_t>(row - kit.ansi.row));
    const int n = col - kit.ansi.column;
    if (n > 0) SendText(kit, std::string(static_cast<std::size_t>(n), ' '));
  }
}

std::string ColorCode(const DoorKit& kit, int16_t fg, int16_t bg) {
  const int current = kit.ansi.attribute;
  if (IsAvatar(kit)) {
    const int a = bg * 16 + fg;
    if (a == current) return "";
    std::string s = "\x16\x01";
    s += static_cast<char>(a & 0xFF);
    return s;
  }
  if (!IsAnsi(kit)) return "";
  std::string s;
  const int cf = current % 16;
  int background = current / 16;
  if (fg != cf) {
    if (cf <= 7 && fg > 7) {
      s += AnsiColorCode({.bold = true});
    } else if (cf > 7 && fg <= 7) {
      s += AnsiColorCode({.reset = true});
      background = 0;
    }
    s += AnsiColorCode({.fg = static_cast<int16_t>(fg & 7)});
  }
  if (bg != background) s += AnsiColorCode({.bg = static_cast<int16_t>(bg & 7)});
  return s;
}

void SetColor(DoorKit& kit, int16_t fg, int16_t bg) { SendText(kit, ColorCode(kit, fg, bg)); }

std::string CenterText(const DoorKit& kit, std::string_view s) {
  // A text of 79 characters or more cannot be centred: the ANSI move would be negative and the
  // plain blank count too, so it is sent where the cursor is.
  if (s.size() >= 79) return std::string(s);
  const int k = (80 - static_cast<int>(s.size())) / 2;
  std::string out;
  if (IsAvatar(kit)) {
    out = "\x16\x08";
    out += static_cast<char>(kit.ansi.row & 0xFF);
    out += static_cast<char>(k);
  } else if (IsAnsi(kit)) {
    out = AnsiRightCode(k - 1);
  } else {
    out = "\r" + std::string(static_cast<std::size_t>(k), ' ');
  }
  out += s;
  return out;
}

std::string AnsiColorCode(const AnsiColor& c) {
  std::string parts;
  const auto add = [&parts](int code) {
    if (!parts.empty()) parts += ';';
    parts += IntText(code);
  };
  if (c.reset) add(0);
  if (c.bold) add(1);
  if (c.fg >= 0) add(30 + platform::kPcAnsiColour[static_cast<std::size_t>(c.fg & 7)]);
  if (c.bg >= 0) add(40 + platform::kPcAnsiColour[static_cast<std::size_t>(c.bg & 7)]);
  return std::string(kCsi) + parts + "m";
}

std::string AnsiRightCode(int n) { return std::string(kCsi) + IntText(n) + "C"; }
std::string AnsiUpCode(int n) { return std::string(kCsi) + IntText(n) + "A"; }

std::string AnsiPageStartCode() {
  return std::string(kCsi) + "?7h" + AnsiColorCode({.bg = 0}) + std::string(kCsi) + "2J";
}

void NewLines(DoorKit& kit, int16_t n) {
  for (int i = 0; i < n; ++i) SendText(kit, kLineEnd);
}

void BackSpaces(DoorKit& kit, int16_t n) {
  for (int i = 0; i < n; ++i) SendText(kit, kEraseBack);
}

void CursorLeft(DoorKit& kit, int16_t n) { SendText(kit, "\x1b[" + IntText(n) + "D"); }
void CursorRight(DoorKit& kit, int16_t n) { SendText(kit, AnsiRightCode(n)); }

Emulation GetEmulation(const DoorKit& kit) { return kit.emulation; }

void FlushOutput(DoorKit& kit) {
  if (kit.connection) kit.connection->Flush();
  if (kit.console) kit.console->Render(kit.video);
  PublishToWatchers(kit);
}

}  // namespace doorkit
