// The output core. Every byte goes to the caller unchanged and, the same bytes, to the local
// interpreter; the interpreter's cursor and attribute are the kit's model of the caller's screen,
// against which positioning and the minimal colour codes are computed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "doorkit/kit_state.h"

namespace doorkit {

// To the caller, to the local screen, then the clock is refreshed. No line end is added.
void SendText(DoorKit& kit, std::string_view s);
// SendText(s + CR LF).
void SendLine(DoorKit& kit, std::string_view s);
// To the caller and the local screen, without the clock refresh (for the clock itself and endings).
void SendTextDirect(DoorKit& kit, std::string_view s);
// To the caller only.
void SendRemote(DoorKit& kit, std::string_view s);
// To the local screen only; the hardware cursor follows.
void ShowLocal(DoorKit& kit, std::string_view s);
// What erases the character before the cursor on every terminal.
inline constexpr std::string_view kEraseBack = "\b \b";

// The echo of a caller's key: out to the caller at once, then shown locally with the clock
// brought up to date, as SendText leaves them.
void EchoText(DoorKit& kit, std::string_view s);
// The echo of a key drawn where its field is: the cursor to (row, col), the colours to fg on bg,
// then text, and the cursor to (row, cursorCol) when that is given (a backspace's blanks leave it
// where the next letter goes), out to the caller at once in one piece and only then shown locally,
// as MoveCursor, SetColor, SendText and MoveCursor would leave both screens.
void EchoAt(DoorKit& kit, int16_t row, int16_t col, int16_t fg, int16_t bg, std::string_view text,
            int16_t cursorCol = -1);
// What is queued for the caller goes out now, ahead of the local screen and the watchers, which
// catch up at the next wait: a key's echo is not kept waiting behind the kit's bookkeeping.
void SendQueued(DoorKit& kit);
// The bell to the caller; the sysop's screen stays quiet.
void Beep(DoorKit& kit);

// Both screens cleared in the current emulation; the status rows redrawn.
void ClearScreen(DoorKit& kit);
// Both cursors to (row, col), 1-based. Plain ASCII can only go down and right.
void MoveCursor(DoorKit& kit, int16_t row, int16_t col);
// The row the cursor is on (the local screen's, which is the kit's model of the caller's).
int16_t CursorRow(const DoorKit& kit);
// The bytes that change the colours from the current attribute to fg on bg.
std::string ColorCode(const DoorKit& kit, int16_t fg, int16_t bg);
// SendText(ColorCode(fg, bg)).
void SetColor(DoorKit& kit, int16_t fg, int16_t bg);
// s preceded by the positioning that puts it in the middle of an 80-column line. Strings of 79
// characters or more get no positioning.
std::string CenterText(const DoorKit& kit, std::string_view s);

// Drawn art (the board's frame, the score card, the ANSI bulletin) carries its colours and moves
// inside its text as fixed ANSI codes, the same in every emulation and whatever the current
// attribute, so that the art's bytes never depend on what was drawn before it. The kit builds
// those codes; the art only names them. Sent, they move the local interpreter like any others.
struct AnsiColor {
  bool reset = false;  // back to grey on black, not bright
  bool bold = false;   // the bright half of the foreground
  int16_t fg = -1;     // PC colour 0 to 7; -1 leaves it as it is
  int16_t bg = -1;
};
// The parts asked for, in the order reset, bold, fg, bg: {.reset = true, .fg = 2} is ESC [0;32m.
std::string AnsiColorCode(const AnsiColor& c);
std::string AnsiRightCode(int n);
std::string AnsiUpCode(int n);
// Line wrap on, a black background, the screen cleared: how a drawn page begins.
std::string AnsiPageStartCode();

void NewLines(DoorKit& kit, int16_t n);
void BackSpaces(DoorKit& kit, int16_t n);
void CursorLeft(DoorKit& kit, int16_t n);
void CursorRight(DoorKit& kit, int16_t n);
Emulation GetEmulation(const DoorKit& kit);

// Writes out what is queued for the caller and draws the local screen on the sysop's console:
// done before every wait for input, every pause and at the end.
void FlushOutput(DoorKit& kit);

}  // namespace doorkit
