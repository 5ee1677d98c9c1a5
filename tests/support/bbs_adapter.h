// What a caller's ANSI-BBS terminal does where libvterm behaves like an xterm: a filter over the
// code page 437 stream that rewrites those few places into sequences libvterm carries out the BBS
// way, and turns every glyph byte into UTF-8.
//
//   glyph in column 80       wraps at once (CR LF after it), so row 25 column 80 scrolls
//   ESC [ 2 J                clears and homes the cursor
//   ESC [ s / ESC [ u        save / restore the cursor position (the pen is not saved)
//   ESC [ M F ... 0x0E       ANSI music (also ESC [ M B): swallowed, an ESC ends it early
//   form feed (12)           clear + home; on an AVATAR terminal also the pen to 3 (cyan)
//   0x01-0x1F, 0x7F          shown as their glyphs, except NUL (ignored), BEL, BS, HT, LF, CR, ESC
//                            and, on an AVATAR terminal, ^V and ^Y
//
// AVATAR (when on): ^V^A attr, ^V^B blink, ^V^C-^V^F cursor up/down/left/right, ^V^G clear to end
// of line, ^V^H row col, ^V^I insert mode (until the next ^V command), ^V^N delete character,
// ^V^J / ^V^K scroll an area up / down (only areas of the full width are drawn; narrower ones are
// consumed and not drawn), ^V^L attr lines cols (clear area at the cursor), ^V^M attr char lines
// cols (fill area at the cursor), ^V^Y len pattern count (repeat a pattern, nested to a depth of 4)
// and ^Y char count (repeat a character, drawn as a glyph whatever the byte).
//
// Not covered: ESC [ J and ESC [ 0 / 1 J stay as libvterm has them (to and from the cursor);
// sequences libvterm knows and a BBS terminal does not (ESC [ ? 7 h ...) act as in libvterm; a byte
// outside 0x20-0x7E inside ESC [ ends the sequence unperformed and is then handled as text; TAB
// stops are libvterm's (columns 9, 17, ...); BS is not destructive; ESC [ 6 n is answered by
// libvterm itself.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace qvtest {

enum class CallerTerminal {
  kAnsi,    // ANSI-BBS: ^V and ^Y are glyphs
  kAvatar,  // ANSI-BBS that also understands AVATAR
  // A UTF-8 terminal of the xterm kind (a Linux or macOS terminal): the bytes go to libvterm as
  // they are, with none of the BBS terminal's ways (ESC [ 2 J does not home, a form feed is a line
  // feed, wrapping is deferred).
  kUtf8,
};

// The terminal the filter writes into: UTF-8 bytes in, and where its cursor now stands (1-based).
struct AdapterSink {
  std::function<void(std::string_view utf8)> write;
  std::function<void(int& row, int& column)> cursor;
};

struct BbsAdapter {
  enum class State {
    kText,
    kEscape,         // after ESC (intermediates collected in seq)
    kCsi,            // inside ESC [ (parameters in seq)
    kMusicStart,     // after ESC [ ... M: music if "F" or "B" follows
    kMusic,          // inside music, until 0x0E
    kAvatarCommand,  // after ^V
    kAvatarArgs,     // collecting the command's argument bytes
    kRepeatChar,     // after ^Y: character and count
  };
  CallerTerminal terminal = CallerTerminal::kAvatar;
  State state = State::kText;
  std::string seq;       // escape sequence or AVATAR arguments collected so far
  int command = 0;       // the AVATAR command whose arguments are collected
  std::size_t need = 0;  // argument bytes the command takes in all (known after its first for ^V^Y)
  bool insert = false;   // ^V^I in force
  int savedRow = 1, savedColumn = 1;
  int depth = 0;  // ^V^Y patterns being replayed
};

// Passes bytes (code page 437, any split) through the filter into the sink.
void BbsAdapterFeed(BbsAdapter& adapter, std::string_view bytes, const AdapterSink& sink);

// The SGR sequence that sets the pen to PC attribute attr (bold for the bright foreground).
std::string BbsAdapterSgr(int attr);

}  // namespace qvtest
