// The local interpreter: draws every byte sent to the caller on the local screen the way an ANSI
// and AVATAR terminal would, straight into video memory. Its cursor and attribute are also the
// kit's model of the caller's screen. It knows cells, not terminals.
//
// One state machine over one struct: escapeState says who owns the next byte (the normal bytes,
// the byte after ESC, or a sequence: ANSI parameters, ANSI music or an AVATAR command and its
// arguments). Whatever bytes arrive, the cursor stays inside the window and nothing is drawn
// outside it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "doorkit/platform/video.h"

namespace doorkit {

// ANSI parameter slots; up to kAnsiMaxValues of them take collected values, the rest keep 1.
inline constexpr int kAnsiParamSlots = 11;
inline constexpr int kAnsiMaxValues = 10;
// Repeat patterns nest this deep; a pattern command deeper still is read and skipped.
inline constexpr int kLocalPatternNesting = 8;

// Who owns the next byte.
enum class EscapeState { Normal, AfterEscape, Sequence };
// ANSI music (ESC [ M F ... 14) is swallowed, never played.
enum class MusicState { None, AfterM, Tune };
// An AVATAR command: its command byte is expected, or its arguments.
enum class AvatarState { None, Command, Arguments };

struct LocalAnsi {
  platform::VideoMemory* video = nullptr;  // where it draws; set before ResetLocalScreen

  // The model of the caller's screen, read by the output core.
  int column = 1;  // 1-based, inside the window
  int row = 1;
  int attribute = 7;
  bool avatarEnabled = true;  // the avatarLocal option: off swallows the AVATAR bytes 22 and 25

  int windowLeft = 1, windowTop = 1, windowRight = 80, windowBottom = 25;
  int savedColumn = 1, savedRow = 1;

  // Parser state.
  EscapeState escapeState = EscapeState::Normal;

  // ANSI parameters. Every slot starts at 1, which is how a missing parameter is told apart from
  // a written 0; only digits make a value, so "ESC [ ; 5 H" fills slot 0, not slot 1.
  std::array<int, kAnsiParamSlots> ansiParams{};
  int ansiValue = 0;  // the value being collected
  bool ansiDigitsSeen = false;
  int ansiCount = 0;  // values collected so far

  MusicState musicState = MusicState::None;

  AvatarState avatarState = AvatarState::None;
  // With Arguments: the argument bytes the command takes in all (the repeat pattern learns it
  // from its first argument).
  int avatarArgCount = 0;
  int avatarCommand = 0;
  std::string avatarArgs;  // at most 257 bytes: the repeat pattern's length, pattern, count
  bool insertMode = false;

  // Repeat patterns replay their bytes through LocalPutChar. The depth bounds the nesting; the
  // credit bounds the work a hostile stream can ask for: it grows with every byte received and
  // shrinks with every byte replayed.
  int patternDepth = 0;
  int replayCredit = 0;
};

// Attribute 7, parser idle, window 1, 1, 80, screenLength, cursor at its top left.
void ResetLocalScreen(LocalAnsi& a, int screenLength);
// Accepted when 1 <= left <= right <= 80 and 1 <= top <= bottom <= 25, else the window becomes
// 1, 1, 80, 25; cursor and saved cursor go to the window's top left.
void SetLocalWindow(LocalAnsi& a, int left, int top, int right, int bottom);
// Blanks the window in the current attribute; cursor to its top left.
void LocalClearWindow(LocalAnsi& a);
// Scrolls the window up one line; the new line in the current attribute.
void LocalScrollUp(LocalAnsi& a);
// Clamps column and row into the window.
void ClampToWindow(const LocalAnsi& a, int& column, int& row);
// Interprets one byte.
void LocalPutChar(LocalAnsi& a, uint8_t code);
// Interprets the bytes in order, exactly as one LocalPutChar per byte; a sequence may be split
// across calls.
void LocalPutText(LocalAnsi& a, std::string_view bytes);

}  // namespace doorkit
