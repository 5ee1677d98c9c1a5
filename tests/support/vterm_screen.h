// A screen that tests read back: a 25 × 80 libvterm terminal fed either with what a caller's
// ANSI-BBS terminal receives (code page 437, ANSI or AVATAR, through the BBS adapter) or with what
// the sysop's console receives (UTF-8 with SGR colours, as it is). Cells come back as the PC has
// them: a code page 437 byte and a PC attribute.
//
// Attribute folding: SGR colour n is PC colour {0,4,2,6,1,5,3,7}[n]; bold or an indexed colour 8-15
// makes the foreground bright (+8); blink is bit 7; the default foreground is 7, the default
// background 0 (on a light terminal 0 on 7); reverse swaps the three colour bits of foreground and background
// (bright and blink stay). Background colours 8-15 fold to 0-7.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tests/support/bbs_adapter.h"

struct VTerm;
struct VTermScreen;
struct VTermState;

namespace qvtest {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;

struct ScreenCell {
  uint8_t ch = ' ';  // code page 437 byte of the glyph; a never-written cell is a blank
  uint8_t attr = 0x07;
  bool operator==(const ScreenCell&) const = default;
};

struct ScreenPos {
  int row = 1;  // 1-based
  int column = 1;
  bool operator==(const ScreenPos&) const = default;
};

class ScreenOracle {
 public:
  // lightTerminal: the terminal's own colours are black on white (xterm's), as a general-purpose
  // terminal's may be; they fold to black on light grey.
  explicit ScreenOracle(CallerTerminal terminal = CallerTerminal::kAvatar, bool lightTerminal = false);
  ~ScreenOracle();
  ScreenOracle(const ScreenOracle&) = delete;
  ScreenOracle& operator=(const ScreenOracle&) = delete;

  // What a caller's terminal receives, split anywhere: code page 437 bytes through the BBS
  // adapter, or UTF-8 straight into libvterm for a kUtf8 terminal.
  void FeedCaller(std::string_view bytes);
  // What the sysop's terminal receives: UTF-8, straight into libvterm.
  void FeedConsole(std::string_view utf8);

  // row 1-25, column 1-80; throws std::out_of_range outside.
  ScreenCell Cell(int row, int column) const;
  std::string RowText(int row) const;         // the 80 bytes of the row
  std::string RowTextTrimmed(int row) const;  // without trailing blanks
  ScreenPos Cursor() const;
  // Where text (code page 437) first stands within one row, reading from the top.
  std::optional<ScreenPos> Find(std::string_view cp437) const;
  bool Contains(std::string_view cp437) const { return Find(cp437).has_value(); }
  // The screen as UTF-8 text with row numbers, the cursor and each row's attribute runs, for
  // failure messages.
  std::string Dump() const;

  // What the terminal answered (ESC [ 6 n ...) since the last TakeReplies.
  const std::string& Replies() const { return replies_; }
  std::string TakeReplies();

 private:
  static void OnOutput(const char* s, std::size_t len, void* user);
  void CursorForAdapter(int& row, int& column) const;

  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermState* state_ = nullptr;
  bool light_ = false;
  BbsAdapter adapter_;
  AdapterSink sink_;
  std::string replies_;
};

// The code page 437 byte whose glyph is code point c (control glyphs ☺..▼ and ⌂ included);
// -1 when there is none.
int ScreenByteOf(char32_t c);

}  // namespace qvtest
