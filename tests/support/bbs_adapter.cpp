#include "tests/support/bbs_adapter.h"

#include <algorithm>
#include <array>

#include "doorkit/platform/cp437.h"

namespace qvtest {

namespace {

constexpr char kEsc = 0x1B;
constexpr int kRows = 25;
constexpr int kColumns = 80;
constexpr int kMaxPatternDepth = 4;

// PC colour (blue 1, green 2, red 4) to SGR colour (red 1, green 2, blue 4); its own inverse.
constexpr std::array<int, 8> kSgrColour = {0, 4, 2, 6, 1, 5, 3, 7};

using State = BbsAdapter::State;

std::string CursorTo(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

void Write(const AdapterSink& sink, std::string_view s) { sink.write(s); }

void CursorOf(const AdapterSink& sink, int& row, int& column) { sink.cursor(row, column); }

// A glyph lands at the cursor; in column 80 the BBS terminal wraps (and scrolls) at once, where
// libvterm would wait for the next glyph.
void PutGlyph(const AdapterSink& sink, uint8_t b) {
  int row = 0, column = 0;
  CursorOf(sink, row, column);
  Write(sink, cp437::GlyphUtf8(b));
  if (column >= kColumns) Write(sink, "\r\n");
}

bool AvatarOn(const BbsAdapter& a) { return a.terminal == CallerTerminal::kAvatar; }

// ESC [ params final, complete.
void FinishCsi(BbsAdapter& a, char final, const AdapterSink& sink) {
  const std::string params = a.seq;
  a.seq.clear();
  a.state = State::kText;
  switch (final) {
    case 'J':  // ED: ESC [ 2 J also homes the cursor on a BBS terminal
      Write(sink, "\x1b[" + params + "J");
      if (params == "2") Write(sink, "\x1b[H");
      return;
    case 's':  // SCOSC: position only
      if (params.empty()) {
        CursorOf(sink, a.savedRow, a.savedColumn);
        return;
      }
      break;
    case 'u':  // SCORC
      if (params.empty()) {
        Write(sink, CursorTo(a.savedRow, a.savedColumn));
        return;
      }
      break;
    case 'M':  // ANSI music when "F" or "B" follows, else DL
      a.seq = params;
      a.state = State::kMusicStart;
      return;
    default:
      break;
  }
  Write(sink, "\x1b[" + params + final);
}

void FormFeed(const BbsAdapter& a, const AdapterSink& sink) {
  if (AvatarOn(a)) Write(sink, BbsAdapterSgr(3));
  Write(sink, "\x1b[2J\x1b[H");
}

// Bytes a command takes after the command byte; -1 for an unknown command.
int AvatarArgumentCount(int command) {
  switch (command) {
    case 1:
      return 1;
    case 8:
      return 2;
    case 10:
    case 11:
      return 5;
    case 12:
      return 3;
    case 13:
      return 4;
    case 25:
      return 1;  // the pattern length; the rest is known after it
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 9:
    case 14:
      return 0;
    default:
      return -1;
  }
}

int ArgAt(const std::string& args, std::size_t i) { return static_cast<uint8_t>(args[i]); }

// ^V^J / ^V^K lines top left bottom right: full-width areas through the scrolling region.
void AvatarScrollArea(const std::string& args, bool up, const AdapterSink& sink) {
  const int lines = ArgAt(args, 0);
  const int top = std::clamp(ArgAt(args, 1), 1, kRows);
  const int left = std::clamp(ArgAt(args, 2), 1, kColumns);
  const int bottom = std::clamp(ArgAt(args, 3), top, kRows);
  const int right = std::clamp(ArgAt(args, 4), left, kColumns);
  if (left != 1 || right != kColumns) return;
  int row = 0, column = 0;
  CursorOf(sink, row, column);
  const int height = bottom - top + 1;
  const int n = lines == 0 || lines > height ? height : lines;
  Write(sink, "\x1b[" + std::to_string(top) + ";" + std::to_string(bottom) + "r");
  Write(sink, "\x1b[" + std::to_string(n) + (up ? "S" : "T"));
  Write(sink, "\x1b[r");
  Write(sink, CursorTo(row, column));
}

// ^V^L attr lines cols / ^V^M attr char lines cols: the area starts at the cursor, which stays.
void AvatarArea(const std::string& args, bool fill, const AdapterSink& sink) {
  const int attr = ArgAt(args, 0);
  const uint8_t ch = fill ? static_cast<uint8_t>(ArgAt(args, 1)) : ' ';
  const int lines = ArgAt(args, fill ? 2 : 1);
  const int columns = ArgAt(args, fill ? 3 : 2);
  int row = 0, column = 0;
  CursorOf(sink, row, column);
  Write(sink, BbsAdapterSgr(attr));
  const int width = std::min(columns, kColumns - column + 1);
  for (int r = row; r < row + lines && r <= kRows && width > 0; ++r) {
    Write(sink, CursorTo(r, column));
    if (fill) {
      std::string glyphs;
      for (int i = 0; i < width; ++i) glyphs += cp437::GlyphUtf8(ch);
      Write(sink, glyphs);
    } else {
      Write(sink, "\x1b[" + std::to_string(width) + "X");
    }
  }
  Write(sink, CursorTo(row, column));
}

void FinishAvatar(BbsAdapter& a, const AdapterSink& sink) {
  const int command = a.command;
  const std::string args = a.seq;
  a.seq.clear();
  a.state = State::kText;
  switch (command) {
    case 1:
      Write(sink, BbsAdapterSgr(ArgAt(args, 0)));
      break;
    case 2:
      Write(sink, "\x1b[5m");
      break;
    case 3:
      Write(sink, "\x1b[A");
      break;
    case 4:
      Write(sink, "\x1b[B");
      break;
    case 5:
      Write(sink, "\x1b[D");
      break;
    case 6:
      Write(sink, "\x1b[C");
      break;
    case 7:
      Write(sink, "\x1b[K");
      break;
    case 8: {
      const int row = std::max(1, ArgAt(args, 0));
      const int column = std::max(1, ArgAt(args, 1));
      Write(sink, CursorTo(row, column));
      break;
    }
    case 9:
      Write(sink, "\x1b[4h");
      a.insert = true;
      break;
    case 10:
    case 11:
      AvatarScrollArea(args, command == 10, sink);
      break;
    case 12:
    case 13:
      AvatarArea(args, command == 13, sink);
      break;
    case 14:
      Write(sink, "\x1b[P");
      break;
    case 25: {
      // len, pattern (len bytes), count: the pattern is replayed through the filter itself.
      const auto len = static_cast<std::size_t>(ArgAt(args, 0));
      const std::string pattern = args.substr(1, len);
      const int count = ArgAt(args, 1 + len);
      if (a.depth >= kMaxPatternDepth) break;
      ++a.depth;
      for (int i = 0; i < count; ++i) BbsAdapterFeed(a, pattern, sink);
      --a.depth;
      break;
    }
    default:
      break;
  }
}

void TextByte(BbsAdapter& a, uint8_t b, const AdapterSink& sink);

void StartAvatarCommand(BbsAdapter& a, uint8_t b, const AdapterSink& sink) {
  a.state = State::kText;
  const int count = AvatarArgumentCount(b);
  if (count < 0) {  // not a command: the byte is shown
    TextByte(a, b, sink);
    return;
  }
  if (a.insert && b != 9) {
    Write(sink, "\x1b[4l");
    a.insert = false;
  }
  a.command = b;
  a.seq.clear();
  a.need = static_cast<std::size_t>(count);
  if (count == 0) {
    FinishAvatar(a, sink);
  } else {
    a.state = State::kAvatarArgs;
  }
}

void TextByte(BbsAdapter& a, uint8_t b, const AdapterSink& sink) {
  switch (b) {
    case 0:
      return;  // NUL: padding
    case 7:
    case 8:
    case 9:
    case 10:
    case 13: {
      const char c = static_cast<char>(b);
      Write(sink, std::string_view(&c, 1));
      return;
    }
    case 12:
      FormFeed(a, sink);
      return;
    case 27:
      a.state = State::kEscape;
      a.seq.clear();
      return;
    case 22:
      if (!AvatarOn(a)) break;
      a.state = State::kAvatarCommand;
      return;
    case 25:
      if (!AvatarOn(a)) break;
      a.state = State::kRepeatChar;
      a.seq.clear();
      return;
    default:
      break;
  }
  PutGlyph(sink, b);
}

void Step(BbsAdapter& a, uint8_t b, const AdapterSink& sink) {
  switch (a.state) {
    case State::kText:
      TextByte(a, b, sink);
      return;
    case State::kEscape:
      if (b == '[' && a.seq.empty()) {
        a.state = State::kCsi;
        return;
      }
      if (b >= 0x20 && b <= 0x2F) {  // intermediate of a longer escape (ESC ( B ...)
        a.seq += static_cast<char>(b);
        return;
      }
      if (b >= 0x30 && b <= 0x7E) {  // a whole escape libvterm knows (ESC 7, ESC M ...)
        Write(sink, std::string(1, kEsc) + a.seq + static_cast<char>(b));
        a.seq.clear();
        a.state = State::kText;
        return;
      }
      a.seq.clear();
      a.state = State::kText;
      TextByte(a, b, sink);
      return;
    case State::kCsi:
      if (b >= 0x20 && b <= 0x3F) {
        a.seq += static_cast<char>(b);
      } else if (b >= 0x40 && b <= 0x7E) {
        FinishCsi(a, static_cast<char>(b), sink);
      } else {
        a.seq.clear();
        a.state = State::kText;
        TextByte(a, b, sink);
      }
      return;
    case State::kMusicStart:
      if (b == 'F' || b == 'B') {
        a.seq.clear();
        a.state = State::kMusic;
        return;
      }
      Write(sink, "\x1b[" + a.seq + "M");
      a.seq.clear();
      a.state = State::kText;
      TextByte(a, b, sink);
      return;
    case State::kMusic:
      if (b == 0x0E) {
        a.state = State::kText;
      } else if (b == kEsc) {
        a.state = State::kEscape;
        a.seq.clear();
      }
      return;
    case State::kAvatarCommand:
      StartAvatarCommand(a, b, sink);
      return;
    case State::kAvatarArgs:
      a.seq += static_cast<char>(b);
      if (a.command == 25 && a.seq.size() == 1) a.need = 1 + std::size_t{b} + 1;
      if (a.seq.size() >= a.need) FinishAvatar(a, sink);
      return;
    case State::kRepeatChar:
      a.seq += static_cast<char>(b);
      if (a.seq.size() == 2) {
        const auto ch = static_cast<uint8_t>(a.seq[0]);
        const int count = static_cast<uint8_t>(a.seq[1]);
        a.seq.clear();
        a.state = State::kText;
        for (int i = 0; i < count; ++i) PutGlyph(sink, ch);
      }
      return;
  }
}

}  // namespace

std::string BbsAdapterSgr(int attr) {
  std::string out = "\x1b[0;";
  if (attr & 0x08) out += "1;";
  if (attr & 0x80) out += "5;";
  out += "3" + std::to_string(kSgrColour[static_cast<std::size_t>(attr & 7)]);
  out += ";4" + std::to_string(kSgrColour[static_cast<std::size_t>((attr >> 4) & 7)]) + "m";
  return out;
}

void BbsAdapterFeed(BbsAdapter& adapter, std::string_view bytes, const AdapterSink& sink) {
  for (char c : bytes) Step(adapter, static_cast<uint8_t>(c), sink);
}

}  // namespace qvtest
