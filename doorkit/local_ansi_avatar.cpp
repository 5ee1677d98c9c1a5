// AVATAR on the local screen: the commands after byte 22, and byte 25, repeat character.
//
// Every command takes exactly its argument bytes, whatever they hold (an ESC among them is an
// argument), so the stream stays in step even where the local screen draws nothing.
//
//   22  1 a              set attribute          22  8 r c          cursor to row r, column c
//   22  2                blink on               22  9              insert mode on
//   22  3 / 4 / 5 / 6    up / down / left /     22 10 n t l b r    scroll area up n lines
//                        right one cell         22 11 n t l b r    scroll area down n lines
//   22  7                clear to end of line   22 12 a n c        clear area, attribute a
//   22 14                delete character       22 13 a ch n c     fill area with ch in a
//   22 25 L p1..pL k     repeat the pattern     25 ch k            repeat the character ch
//                        p k times
#include <string>

#include "doorkit/local_ansi.h"
#include "doorkit/local_ansi_ops.h"

namespace doorkit {
namespace {

// Byte 25 repeats a character; the AVATAR command 25 repeats a pattern. This tag keeps them apart.
constexpr int kRepeatCharCommand = 0x100 | 25;

int AvatarArg(const LocalAnsi& a, std::size_t index) { return static_cast<uint8_t>(a.avatarArgs[index]); }

void AvatarFinish(LocalAnsi& a) {
  a.escapeState = EscapeState::Normal;
  a.avatarState = AvatarState::None;
}

void AvatarExpectArgs(LocalAnsi& a, int count) {
  a.avatarState = AvatarState::Arguments;
  a.avatarArgCount = count;
}

// The bytes of the pattern, count times, as if each had been received. A replay cut short by
// the credit leaves the parser idle, so the bytes after the command are read afresh.
void AvatarRepeatPattern(LocalAnsi& a) {
  const std::size_t length = static_cast<std::size_t>(AvatarArg(a, 0));
  const std::string pattern = a.avatarArgs.substr(1, length);  // nested commands reuse avatarArgs
  const int count = AvatarArg(a, length + 1);
  if (a.patternDepth >= kLocalPatternNesting) return;
  ++a.patternDepth;
  bool cutShort = false;
  for (int i = 0; i < count && !cutShort; ++i) {
    for (char ch : pattern) {
      if (a.replayCredit <= 0) {
        cutShort = true;
        break;
      }
      --a.replayCredit;
      LocalPutChar(a, static_cast<uint8_t>(ch));
    }
  }
  --a.patternDepth;
  if (cutShort) {
    a.escapeState = EscapeState::Normal;
    a.avatarState = AvatarState::None;
    a.musicState = MusicState::None;
  }
}

// The command with all its arguments in avatarArgs. The parser is already idle, so a repeat
// pattern replays from a clean state.
void AvatarExecute(LocalAnsi& a) {
  switch (a.avatarCommand) {
    case 1:  // set attribute
      a.attribute = AvatarArg(a, 0);
      break;
    case 8:  // goto: screen coordinates, kept inside the window
      LocalMoveCursor(a, AvatarArg(a, 1), AvatarArg(a, 0));
      break;
    case 10:  // scroll area up
    case 11:  // scroll area down
      LocalScrollArea(a, a.avatarCommand == 10, AvatarArg(a, 0), AvatarArg(a, 1), AvatarArg(a, 2),
                      AvatarArg(a, 3), AvatarArg(a, 4));
      break;
    case 12:  // clear area from the cursor; its attribute becomes the current one
      a.attribute = AvatarArg(a, 0);
      LocalFillArea(a, AvatarArg(a, 1), AvatarArg(a, 2), platform::Cell{' ', LocalAttr(a)});
      break;
    case 13:  // initialise area from the cursor with one character
      LocalFillArea(
          a, AvatarArg(a, 2), AvatarArg(a, 3),
          platform::Cell{static_cast<uint8_t>(AvatarArg(a, 1)), static_cast<uint8_t>(AvatarArg(a, 0))});
      break;
    case 25:  // repeat pattern
      AvatarRepeatPattern(a);
      break;
    case kRepeatCharCommand:  // drawn as printing would, but a control code shows as its glyph
      for (int i = 0; i < AvatarArg(a, 1); ++i) LocalPrintGlyph(a, static_cast<uint8_t>(AvatarArg(a, 0)));
      break;
    default:
      break;
  }
}

// The byte after 22.
void AvatarCommandByte(LocalAnsi& a, uint8_t b) {
  a.avatarCommand = b;
  a.avatarState = AvatarState::None;
  a.avatarArgs.clear();
  if (b != 9) a.insertMode = false;
  switch (b) {
    case 1:
      AvatarExpectArgs(a, 1);
      return;
    case 2:
      a.attribute |= 0x80;
      break;
    case 3:  // up, never scrolls
      LocalMoveCursor(a, a.column, a.row - 1);
      break;
    case 4:  // down, never scrolls
      LocalMoveCursor(a, a.column, a.row + 1);
      break;
    case 5:
      LocalMoveCursor(a, a.column - 1, a.row);
      break;
    case 6:
      LocalMoveCursor(a, a.column + 1, a.row);
      break;
    case 7:
      LocalEraseToEndOfLine(a);
      break;
    case 8:
      AvatarExpectArgs(a, 2);
      return;
    case 9:
      a.insertMode = true;
      break;
    case 10:
    case 11:
      AvatarExpectArgs(a, 5);
      return;
    case 12:
      AvatarExpectArgs(a, 3);
      return;
    case 13:
      AvatarExpectArgs(a, 4);
      return;
    case 14:
      LocalDeleteChar(a);
      break;
    case 25:
      AvatarExpectArgs(a, 1);  // the pattern's length; it tells how many bytes follow
      return;
    default:  // not a command: the byte is taken as a normal one
      AvatarFinish(a);
      LocalNormalByte(a, b);
      return;
  }
  AvatarFinish(a);
}

void AvatarArgumentByte(LocalAnsi& a, uint8_t b) {
  a.avatarArgs.push_back(static_cast<char>(b));
  if (a.avatarCommand == 25 && a.avatarArgs.size() == 1) {
    a.avatarArgCount = 1 + b + 1;  // length, the pattern, the count
    return;
  }
  if (static_cast<int>(a.avatarArgs.size()) < a.avatarArgCount) return;
  AvatarFinish(a);
  AvatarExecute(a);
}

}  // namespace

void AvatarBeginCommand(LocalAnsi& a) {
  a.avatarState = AvatarState::Command;
  a.escapeState = EscapeState::Sequence;
}

void AvatarBeginRepeatChar(LocalAnsi& a) {
  a.avatarCommand = kRepeatCharCommand;
  a.avatarArgs.clear();
  AvatarExpectArgs(a, 2);
  a.escapeState = EscapeState::Sequence;
}

void AvatarByte(LocalAnsi& a, uint8_t b) {
  if (a.avatarState == AvatarState::Command) {
    AvatarCommandByte(a, b);
  } else {
    AvatarArgumentByte(a, b);
  }
}

}  // namespace doorkit
