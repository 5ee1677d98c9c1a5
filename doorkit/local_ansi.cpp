// The byte dispatch of the local interpreter: normal bytes, ESC, ANSI parameter sequences and
// ANSI music. AVATAR lives in local_ansi_avatar.cpp, the cell edits in local_ansi_screen.cpp.
//
// A sequence that is not understood is abandoned and its offending byte is taken as a normal
// byte, so a CR, LF or ESC inside garbage still acts and the stream stays in step.
#include "doorkit/local_ansi.h"

#include <algorithm>
#include <cassert>

#include "doorkit/local_ansi_ops.h"
#include "doorkit/platform/pc_colours.h"

namespace doorkit {
namespace {

// Each byte received lets repeat patterns replay this many bytes, saved up to the maximum. A flat
// pattern (at most 255 bytes 255 times) is always covered by the bytes of its own command; only
// deep nesting runs dry.
constexpr int kReplayCreditPerByte = 256;
constexpr int kReplayCreditMax = 1 << 16;

#ifndef NDEBUG
bool LocalInvariantsHold(const LocalAnsi& a) {
  const bool windowOnScreen = 1 <= a.windowLeft && a.windowLeft <= a.windowRight &&
                              a.windowRight <= platform::kScreenColumns && 1 <= a.windowTop &&
                              a.windowTop <= a.windowBottom && a.windowBottom <= platform::kScreenRows;
  const bool cursorInWindow = a.windowLeft <= a.column && a.column <= a.windowRight && a.windowTop <= a.row &&
                              a.row <= a.windowBottom;
  const bool statesKnown =
      (a.avatarState != AvatarState::Arguments || a.avatarArgCount > 0) && a.ansiCount <= kAnsiMaxValues;
  return windowOnScreen && cursorInWindow && 0 <= a.attribute && a.attribute <= 0xFF && statesKnown;
}
#endif

// --- ESC and the start of a sequence ---

void AnsiBeginSequence(LocalAnsi& a) {
  a.escapeState = EscapeState::Sequence;
  a.ansiValue = 0;
  a.ansiCount = 0;
  a.ansiDigitsSeen = false;
  a.ansiParams.fill(1);
}

void EscapeByte(LocalAnsi& a, uint8_t b) {
  if (b == '[') {
    AnsiBeginSequence(a);
    return;
  }
  a.escapeState = EscapeState::Normal;  // the ESC is dropped
  LocalNormalByte(a, b);
}

// --- ANSI parameter sequences (ESC [ ...) ---

// A count or coordinate: a 0 means 1, as on ANSI terminals; a missing one is already 1.
int AnsiCountParam(const LocalAnsi& a, int index) {
  const int p = a.ansiParams[static_cast<std::size_t>(index)];
  return p == 0 ? 1 : p;
}

void AnsiStoreValue(LocalAnsi& a) {
  if (a.ansiCount < kAnsiMaxValues && a.ansiDigitsSeen) {
    a.ansiParams[static_cast<std::size_t>(a.ansiCount)] = a.ansiValue;
    ++a.ansiCount;
    a.ansiValue = 0;
    a.ansiDigitsSeen = false;
  }
}

void AnsiAbandon(LocalAnsi& a, uint8_t b) {
  a.escapeState = EscapeState::Normal;
  LocalNormalByte(a, b);
}

void AnsiDigit(LocalAnsi& a, uint8_t b) {
  if (a.ansiValue > 198) {  // no screen needs more; a longer number is garbage
    AnsiAbandon(a, b);
    return;
  }
  a.ansiValue = a.ansiValue * 10 + (b - '0');
  a.ansiDigitsSeen = true;
}

// CUP / HVP: coordinates count from the window's top left.
void AnsiCursorPosition(LocalAnsi& a) {
  LocalMoveCursor(a, AnsiCountParam(a, 1) + a.windowLeft - 1, AnsiCountParam(a, 0) + a.windowTop - 1);
}

// SGR: each value changes the attribute in turn.
void AnsiSelectGraphicRendition(LocalAnsi& a) {
  if (a.ansiCount == 0) {
    a.ansiParams[0] = 0;
    a.ansiCount = 1;
  }
  for (int i = 0; i < a.ansiCount; ++i) {
    const int p = a.ansiParams[static_cast<std::size_t>(i)];
    const int attr = a.attribute;
    if (p == 0) {
      a.attribute = 7;
    } else if (p == 1) {
      a.attribute = attr | 0x08;
    } else if (p == 5) {
      a.attribute = attr | 0x80;
    } else if (p == 7) {  // reverse: the colours swap, bright and blink stay where they are
      a.attribute = (attr & 0x88) | ((attr & 0x07) << 4) | ((attr >> 4) & 0x07);
    } else if (p >= 30 && p <= 37) {
      a.attribute = (attr & ~0x07) | platform::kPcAnsiColour[static_cast<std::size_t>(p - 30)];
    } else if (p >= 40 && p <= 47) {
      a.attribute = (attr & ~0x70) | (platform::kPcAnsiColour[static_cast<std::size_t>(p - 40)] << 4);
    }
  }
}

// ";" and the final bytes that take parameters.
void AnsiParameterByte(LocalAnsi& a, uint8_t b) {
  AnsiStoreValue(a);
  if (b == ';') return;
  const int n = AnsiCountParam(a, 0);
  switch (b) {
    case 'H':  // CUP
    case 'f':  // HVP
      AnsiCursorPosition(a);
      break;
    case 'A':  // CUU, never scrolls
      LocalMoveCursor(a, a.column, a.row - n);
      break;
    case 'B':  // CUD, never scrolls
      LocalMoveCursor(a, a.column, a.row + n);
      break;
    case 'C':  // CUF
      LocalMoveCursor(a, a.column + n, a.row);
      break;
    case 'D':  // CUB
      LocalMoveCursor(a, a.column - n, a.row);
      break;
    case 'm':  // SGR
      AnsiSelectGraphicRendition(a);
      break;
    default:
      break;
  }
  a.escapeState = EscapeState::Normal;
}

void AnsiSequenceByte(LocalAnsi& a, uint8_t b) {
  if (b >= '0' && b <= '9') {
    AnsiDigit(a, b);
    return;
  }
  switch (b) {
    case 'M':  // ANSI music follows
      a.musicState = MusicState::AfterM;
      return;
    case ';':
    case 'H':
    case 'f':
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'm':
      AnsiParameterByte(a, b);
      return;
    case 's':  // save cursor
      a.savedColumn = a.column;
      a.savedRow = a.row;
      break;
    case 'u':  // restore cursor
      LocalMoveCursor(a, a.savedColumn, a.savedRow);
      break;
    case 'J':  // ED: the whole window, whatever the parameter
      LocalClearWindow(a);
      break;
    case 'K':  // EL: to the end of the line
      LocalEraseToEndOfLine(a);
      break;
    case 'n':  // DSR: the caller's terminal answers, not this one
      break;
    default:
      AnsiAbandon(a, b);
      return;
  }
  a.escapeState = EscapeState::Normal;
}

// --- ANSI music (ESC [ M F ... 14): swallowed, nothing is played ---

void MusicByte(LocalAnsi& a, uint8_t b) {
  if (a.musicState == MusicState::AfterM) {
    if (b == 'F') {
      a.musicState = MusicState::Tune;
      return;
    }
    a.musicState = MusicState::None;
    a.escapeState = EscapeState::Normal;
    LocalNormalByte(a, b);
    return;
  }
  if (b == 14) {
    a.musicState = MusicState::None;
    a.escapeState = EscapeState::Normal;
  } else if (b == 27) {  // an unterminated tune ends where the next sequence starts
    a.musicState = MusicState::None;
    a.escapeState = EscapeState::AfterEscape;
    a.avatarState = AvatarState::None;
  }
}

void SequenceByte(LocalAnsi& a, uint8_t b) {
  if (a.musicState != MusicState::None) {
    MusicByte(a, b);
  } else if (a.avatarState != AvatarState::None) {
    AvatarByte(a, b);
  } else {
    AnsiSequenceByte(a, b);
  }
}

}  // namespace

void LocalNormalByte(LocalAnsi& a, uint8_t b) {
  switch (b) {
    case 22:  // AVATAR command
      if (a.avatarEnabled) AvatarBeginCommand(a);
      break;
    case 25:  // AVATAR repeat character
      if (a.avatarEnabled) AvatarBeginRepeatChar(a);
      break;
    case 12:  // form feed, the AVATAR clear screen: cyan, as AVATAR has it
      a.attribute = 3;
      LocalClearWindow(a);
      break;
    case 27:
      a.escapeState = EscapeState::AfterEscape;
      a.avatarState = AvatarState::None;
      break;
    case 13:
      a.column = a.windowLeft;
      break;
    case 10:
      LocalLineFeed(a);
      break;
    case 8:  // destructive backspace
      if (a.column > a.windowLeft) {
        --a.column;
        LocalFillArea(a, 1, 1, platform::Cell{' ', LocalAttr(a)});
      }
      break;
    case 9:  // tab stops every eight columns of the screen: 8, 16, 24 ...
      a.column = std::min(a.windowRight, (a.column / 8) * 8 + 8);
      break;
    default:  // every other byte shows as its glyph, control codes included
      LocalPrintGlyph(a, b);
      break;
  }
}

void ResetLocalScreen(LocalAnsi& a, int screenLength) {
  a.attribute = 7;
  a.escapeState = EscapeState::Normal;
  a.ansiValue = 0;
  a.ansiDigitsSeen = false;
  a.ansiCount = 0;
  a.ansiParams.fill(1);
  a.musicState = MusicState::None;
  a.avatarState = AvatarState::None;
  a.avatarArgCount = 0;
  a.avatarCommand = 0;
  a.avatarArgs.clear();
  a.insertMode = false;
  a.patternDepth = 0;
  a.replayCredit = 0;
  SetLocalWindow(a, 1, 1, platform::kScreenColumns, screenLength);
}

void LocalPutChar(LocalAnsi& a, uint8_t code) {
  if (a.patternDepth == 0) a.replayCredit = std::min(a.replayCredit + kReplayCreditPerByte, kReplayCreditMax);
  switch (a.escapeState) {
    case EscapeState::AfterEscape:
      EscapeByte(a, code);
      break;
    case EscapeState::Sequence:
      SequenceByte(a, code);
      break;
    case EscapeState::Normal:
      LocalNormalByte(a, code);
      break;
  }
#ifndef NDEBUG
  assert(LocalInvariantsHold(a));
#endif
}

void LocalPutText(LocalAnsi& a, std::string_view bytes) {
  for (char ch : bytes) LocalPutChar(a, static_cast<uint8_t>(ch));
}

}  // namespace doorkit
