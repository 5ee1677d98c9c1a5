#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doorkit/platform/bios_clock.h"
#include "doorkit/platform/console.h"
#include "doorkit/platform/console_keys.h"
#include "doorkit/platform/console_render.h"
#include "doorkit/platform/cp437.h"
#include "doorkit/platform/signals.h"
#include "doorkit/platform/wait.h"

namespace {

using platform::LocalKey;

// ---- key decoder ------------------------------------------------------------------------------

LocalKey Byte(int b) { return {std::string(1, static_cast<char>(b)), false}; }
LocalKey Ext(int scan) { return {std::string{'\0', static_cast<char>(scan)}, false}; }
LocalKey Alt(int scan) { return {std::string{'\0', static_cast<char>(scan)}, true}; }

struct KeyCase {
  const char* name;
  std::string bytes;
  std::vector<LocalKey> keys;
};

// Every case ends with the decoder left alone past the escape time-out.
const std::vector<KeyCase> kKeyCases = {
    {"plain bytes, CR, LF, DEL, Ctrl-C, Tab",
     "a\r\n\x7f\x03\t",
     {Byte('a'), Byte(13), Byte(13), Byte(8), Byte(3), Byte(9)}},
    {"F1 as SS3 P (xterm, vt100)", "\x1bOP", {Ext(59)}},
    {"F1 as CSI 11~ (vt220, rxvt)", "\x1b[11~", {Ext(59)}},
    {"F1 as CSI [A (Linux console)", "\x1b[[A", {Ext(59)}},
    {"F2 in its three forms", "\x1bOQ\x1b[12~\x1b[[B", {Ext(60), Ext(60), Ext(60)}},
    {"F5 (Linux console), F6, F10, F11, F12",
     "\x1b[[E\x1b[17~\x1b[21~\x1b[23~\x1b[24~",
     {Ext(63), Ext(64), Ext(68), Ext(133), Ext(134)}},
    {"cursor keys, normal and application mode",
     "\x1b[A\x1b[B\x1b[C\x1b[D\x1bOA\x1bOB\x1bOC\x1bOD",
     {Ext(72), Ext(80), Ext(77), Ext(75), Ext(72), Ext(80), Ext(77), Ext(75)}},
    {"Home and End in every form",
     "\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
     {Ext(71), Ext(79), Ext(71), Ext(79), Ext(71), Ext(79), Ext(71), Ext(79)}},
    {"Insert, Delete, PgUp, PgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {Ext(82), Ext(83), Ext(73), Ext(81)}},
    {"modified: Ctrl+F1, Shift+F5, Shift+Up, rxvt Ctrl+F1",
     "\x1b[1;5P\x1b[15;2~\x1b[1;2A\x1b[11^",
     {Ext(94), Ext(88), Ext(72), Ext(94)}},
    {"modified with Alt: Alt+Up, Alt+Delete, Alt+Ctrl+F10, Meta+F1",
     "\x1b[1;3A\x1b[3;3~\x1b[21;7~\x1b[1;9P",
     {Alt(152), Alt(163), Alt(113), Alt(104)}},
    {"Alt+J, Alt+H, Alt+X, Alt+R, Alt+C",
     "\x1bj\x1bh\x1bx\x1br\x1b"
     "c",
     {Alt(36), Alt(35), Alt(45), Alt(19), Alt(46)}},
    {"Alt with capitals is the same key", "\x1bJ\x1bX", {Alt(36), Alt(45)}},
    {"Alt+-, Alt+=, and their shifted forms",
     "\x1b-\x1b=\x1b_\x1b+",
     {Alt(130), Alt(131), Alt(130), Alt(131)}},
    {"Alt+digits",
     "\x1b"
     "1\x1b"
     "9\x1b"
     "0",
     {Alt(120), Alt(128), Alt(129)}},
    {"meta form: high bit set", "\xf8\xad", {Alt(45), Alt(130)}},
    {"meta form on a UTF-8 lead byte, alone or before a key",
     "\xea"
     "a\xe8",
     {Alt(36), Byte('a'), Alt(35)}},
    {"ESC alone after the time-out", "\x1b", {Byte(27)}},
    {"ESC ESC", "\x1b\x1b", {Byte(27), Byte(27)}},
    {"ESC before a control", "\x1b\x03", {Byte(27), Byte(3)}},
    {"ESC [ and ESC O alone are Alt+[ and Alt+O", "\x1b[", {Alt(26)}},
    {"UTF-8 letters and box drawing to code page 437",
     "\xc3\xb1\xc3\x91\xc3\xa9\xe2\x95\x90",
     {Byte(164), Byte(165), Byte(130), Byte(205)}},
    {"characters code page 437 lacks are dropped", "\xe2\x82\xac\xf0\x9f\x98\x80z", {Byte('z')}},
    {"a broken UTF-8 character is dropped", "\xe2\x95z", {Byte('z')}},
    {"unknown sequences are dropped whole",
     "\x1b[99~a\x1b[?1;2cb\x1b[1;2;3Ac\x1b[200~d\x1bO~e",
     {Byte('a'), Byte('b'), Byte('c'), Byte('d'), Byte('e')}},
    {"ESC inside a sequence starts a new one", "\x1b[1\x1b[A", {Ext(72)}},
    {"a sequence cut by a control is dropped; the control stays", "\x1b[1\r", {Byte(13)}},
};

std::vector<LocalKey> DecodeWhole(const std::string& bytes) {
  platform::KeyDecoder decoder;
  std::vector<LocalKey> keys;
  platform::KeyDecoderFeed(decoder, bytes, 1000, keys);
  platform::KeyDecoderExpire(decoder, 1000 + platform::kEscapeTimeoutMs, keys);
  return keys;
}

// Each byte in a read of its own, all within the time-out.
std::vector<LocalKey> DecodeByteByByte(const std::string& bytes) {
  platform::KeyDecoder decoder;
  std::vector<LocalKey> keys;
  for (char ch : bytes) platform::KeyDecoderFeed(decoder, std::string(1, ch), 1000, keys);
  platform::KeyDecoderExpire(decoder, 1000 + platform::kEscapeTimeoutMs, keys);
  return keys;
}

TEST(KeyDecoder, TableWholeAndByteByByte) {
  for (const KeyCase& c : kKeyCases) {
    EXPECT_EQ(DecodeWhole(c.bytes), c.keys) << c.name << " (one read)";
    EXPECT_EQ(DecodeByteByByte(c.bytes), c.keys) << c.name << " (byte by byte)";
  }
}

TEST(KeyDecoder, EscapeTimeOut) {
  platform::KeyDecoder decoder;
  std::vector<LocalKey> keys;
  // A sequence whose rest comes within the time-out is still one key.
  platform::KeyDecoderFeed(decoder, "\x1b", 0, keys);
  platform::KeyDecoderExpire(decoder, platform::kEscapeTimeoutMs - 1, keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(platform::KeyDecoderPending(decoder));
  platform::KeyDecoderFeed(decoder, "[A", 20, keys);
  EXPECT_EQ(keys, std::vector<LocalKey>{Ext(72)});

  // A byte that comes after the time-out is a key of its own, not Alt+key.
  keys.clear();
  platform::KeyDecoderFeed(decoder, "\x1b", 100, keys);
  platform::KeyDecoderFeed(decoder, "j", 100 + platform::kEscapeTimeoutMs, keys);
  EXPECT_EQ(keys, (std::vector<LocalKey>{Byte(27), Byte('j')}));
  EXPECT_FALSE(platform::KeyDecoderPending(decoder));

  // A partial sequence that times out is dropped, not typed.
  keys.clear();
  platform::KeyDecoderFeed(decoder, "\x1b[1;", 200, keys);
  platform::KeyDecoderFeed(decoder, "5A", 300, keys);
  EXPECT_EQ(keys, (std::vector<LocalKey>{Byte('5'), Byte('A')}));
}

TEST(KeyDecoder, HostileInputStaysBounded) {
  platform::KeyDecoder decoder;
  std::vector<LocalKey> keys;
  const std::string endless = "\x1b[" + std::string(100000, '1');
  platform::KeyDecoderFeed(decoder, endless, 0, keys);
  EXPECT_LE(decoder.paramCount, platform::KeyDecoder::kMaxParams);
  platform::KeyDecoderFeed(decoder, "~z", 0, keys);  // the overlong sequence ends: dropped
  EXPECT_EQ(keys, std::vector<LocalKey>{Byte('z')});

  // Every byte value after ESC, ESC [ and ESC O: never a crash, and the decoder comes back.
  for (const std::string prefix : {"\x1b", "\x1b[", "\x1bO", "\x1b[1;", "\xe2"}) {
    for (int b = 0; b < 256; ++b) {
      platform::KeyDecoderFeed(decoder, prefix + static_cast<char>(b), 0, keys);
      platform::KeyDecoderExpire(decoder, 1000, keys);
      keys.clear();
      platform::KeyDecoderFeed(decoder, "q", 2000, keys);
      ASSERT_EQ(keys, std::vector<LocalKey>{Byte('q')}) << "after prefix + byte " << b;
      keys.clear();
    }
  }
}

// ---- renderer, read back through libvterm ------------------------------------------------------

// PC colour number from the terminal's colour index (red 1, green 2, blue 4).
constexpr std::array<int, 8> kPcColour = {0, 4, 2, 6, 1, 5, 3, 7};

class Terminal {
 public:
  Terminal(int rows, int columns) : vt_(vterm_new(rows, columns)), rows_(rows), columns_(columns) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    state_ = vterm_obtain_state(vt_);
    vterm_screen_reset(screen_, 1);
    vterm_state_set_bold_highbright(state_, 0);
  }
  ~Terminal() { vterm_free(vt_); }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void Feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

  struct Seen {
    char32_t ch = 0;
    int fg = -1;  // PC colour, -1 for the terminal's default
    int bg = -1;
    bool blink = false;
  };

  Seen At(int row, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    Seen seen;
    seen.ch = cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
    seen.fg = Colour(cell.fg);
    seen.bg = Colour(cell.bg);
    seen.blink = cell.attrs.blink != 0;
    return seen;
  }

  std::pair<int, int> Cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(state_, &pos);
    return {pos.row + 1, pos.col + 1};
  }

  // The first cell of the visible part that differs from video, or "" when all match.
  std::string Mismatch(const platform::VideoMemory& video) const {
    for (int row = 1; row <= rows_ && row <= platform::kScreenRows; ++row) {
      for (int column = 1; column <= columns_ && column <= platform::kScreenColumns; ++column) {
        const platform::Cell& want = video.At(row, column);
        const Seen got = At(row, column);
        const bool same = got.ch == cp437::kGlyphs[want.ch] && got.fg == (want.attr & 0x0F) &&
                          got.bg == ((want.attr >> 4) & 7) && got.blink == ((want.attr & 0x80) != 0);
        if (!same) {
          char text[128];
          std::snprintf(text, sizeof text,
                        "cell %d,%d: want U+%04X attr %02X, got U+%04X fg %d bg %d blink %d", row, column,
                        static_cast<unsigned>(cp437::kGlyphs[want.ch]), want.attr,
                        static_cast<unsigned>(got.ch), got.fg, got.bg, got.blink ? 1 : 0);
          return text;
        }
      }
    }
    return "";
  }

 private:
  static int Colour(const VTermColor& colour) {
    if (!VTERM_COLOR_IS_INDEXED(&colour)) return -1;
    const int idx = colour.indexed.idx;
    return idx < 8 ? kPcColour[idx] : idx < 16 ? 8 + kPcColour[idx - 8] : -1;
  }

  VTerm* vt_;
  VTermScreen* screen_ = nullptr;
  VTermState* state_ = nullptr;
  int rows_;
  int columns_;
};

platform::VideoMemory SampleVideo() {
  platform::VideoMemory video;
  platform::VideoClear(video, 0x07);
  platform::FastScreenWrite(video, "Hola \x01\x02\x03", 1, 1, 0x1E);              // yellow on blue; ☺☻♥
  platform::FastScreenWrite(video, "\xc9\xcd\xbb \xb0\xb1\xb2\xdb", 2, 1, 0x07);  // ╔═╗ ░▒▓█
  platform::FastScreenWrite(video, "PARPADEO", 3, 1, 0x8C);                       // blinking bright red
  platform::FastScreenWrite(video, std::string_view("a\0b", 3), 4, 1, 0x70);      // NUL shows as a blank
  platform::FastScreenWrite(video, "Espa\xa4ol", 25, 74, 0x4F);                   // to the last cell
  platform::SetCursor(video, 3, 9);
  return video;
}

TEST(ConsoleRender, FullFrameShowsGlyphsAndColours) {
  const platform::VideoMemory video = SampleVideo();
  platform::ConsoleScreen screen;
  Terminal term(25, 80);
  term.Feed(platform::ConsoleRenderFrame(screen, video));

  EXPECT_EQ(term.Mismatch(video), "");
  EXPECT_EQ(term.At(1, 6).ch, U'☺');
  EXPECT_EQ(term.At(1, 6).fg, 14);
  EXPECT_EQ(term.At(1, 6).bg, 1);
  EXPECT_EQ(term.At(2, 1).ch, U'╔');
  EXPECT_EQ(term.At(3, 1).fg, 12);
  EXPECT_TRUE(term.At(3, 1).blink);
  EXPECT_EQ(term.At(4, 2).ch, U' ');
  EXPECT_EQ(term.At(25, 80).ch, U'l');
  EXPECT_EQ(term.At(1, 1).ch, U'H');  // nothing scrolled by the bottom-right cell
  EXPECT_EQ(term.Cursor(), (std::pair<int, int>{3, 9}));
}

TEST(ConsoleRender, LaterFramesDrawOnlyTheChanges) {
  platform::VideoMemory video = SampleVideo();
  platform::ConsoleScreen screen;
  Terminal term(25, 80);
  const std::string first = platform::ConsoleRenderFrame(screen, video);
  term.Feed(first);

  EXPECT_EQ(platform::ConsoleRenderFrame(screen, video), "") << "an unchanged frame writes nothing";

  video.At(10, 40) = {'X', 0x2F};
  const std::string one = platform::ConsoleRenderFrame(screen, video);
  EXPECT_LT(one.size(), 32u) << "one changed cell";
  term.Feed(one);
  EXPECT_EQ(term.Mismatch(video), "");

  platform::SetCursor(video, 12, 1);
  EXPECT_EQ(platform::ConsoleRenderFrame(screen, video), "\x1b[12;1H") << "a moved cursor only";

  // A run of edits, each checked cell by cell: blink turned off, the last column, a scroll, a clear.
  const std::vector<void (*)(platform::VideoMemory&)> edits = {
      [](platform::VideoMemory& v) { platform::FastScreenWrite(v, "sin parpadeo", 3, 1, 0x0C); },
      [](platform::VideoMemory& v) {
        platform::FastScreenWrite(v, "|", 1, 80, 0x0A);
        platform::FastScreenWrite(v, "ab", 5, 80, 0x8B);  // runs on into row 6
        platform::FastScreenWrite(v, "!", 25, 80, 0x17);
      },
      [](platform::VideoMemory& v) { platform::ScrollWindow(v, true, 2, 0x1F, 1, 1, 23, 80); },
      [](platform::VideoMemory& v) {
        platform::VideoClear(v, 0x00);
        platform::FastScreenWrite(v, "\xdb\xdb\xdb", 24, 10, 0xF0);
        platform::SetCursor(v, 25, 80);
      },
  };
  for (std::size_t i = 0; i < edits.size(); ++i) {
    edits[i](video);
    term.Feed(platform::ConsoleRenderFrame(screen, video));
    EXPECT_EQ(term.Mismatch(video), "") << "after edit " << i;
    EXPECT_EQ(term.Cursor(), (std::pair<int, int>{video.cursorRow, video.cursorColumn}))
        << "after edit " << i;
  }

  platform::ConsoleRenderInvalidate(screen);
  const std::string again = platform::ConsoleRenderFrame(screen, video);
  EXPECT_EQ(again.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u) << "an invalidated screen is cleared first";
  EXPECT_GT(again.size(), 2000u);
}

TEST(ConsoleRender, SmallTerminalGetsThePartThatFits) {
  platform::VideoMemory video;
  platform::VideoClear(video, 0x07);
  for (int row = 1; row <= platform::kScreenRows; ++row) {
    for (int column = 1; column <= platform::kScreenColumns; ++column) {
      video.At(row, column) = {static_cast<uint8_t>('A' + (row + column) % 26),
                               static_cast<uint8_t>(row % 8 + 1)};
    }
  }
  platform::SetCursor(video, 25, 80);
  platform::ConsoleScreen screen;
  platform::ConsoleRenderResize(screen, 20, 60);
  Terminal term(20, 60);
  term.Feed(platform::ConsoleRenderFrame(screen, video));
  EXPECT_EQ(term.Mismatch(video), "");
  EXPECT_EQ(term.Cursor(), (std::pair<int, int>{20, 60}));
}

TEST(ConsoleRender, SgrSendsOnlyWhatChanged) {
  struct Case {
    int from;
    uint8_t to;
    const char* sgr;
  };
  const Case cases[] = {
      {-1, 0x1E, "\x1b[0;93;44m"},  // unknown pen: everything
      {0x07, 0x07, ""},
      {0x07, 0x0F, "\x1b[97m"},       // only the foreground
      {0x07, 0x47, "\x1b[41m"},       // only the background (red)
      {0x07, 0x81, "\x1b[34;5m"},     // blink on, blue
      {0x81, 0x01, "\x1b[0;34;40m"},  // blink off needs a reset
  };
  for (const Case& c : cases) {
    std::string out;
    platform::ConsoleAppendSgr(out, c.from, c.to);
    EXPECT_EQ(out, c.sgr) << "from " << c.from << " to " << int{c.to};
  }
}

// ---- the console on a pseudo-terminal -----------------------------------------------------------

std::string Drain(int fd, int quietMs = 50) {
  std::string out;
  char buffer[4096];
  for (;;) {
    pollfd pfd{fd, POLLIN, 0};
    if (::poll(&pfd, 1, quietMs) <= 0 || (pfd.revents & POLLIN) == 0) break;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

bool IsRaw(const termios& t) {
  return (t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) == 0 && (t.c_oflag & OPOST) == 0 &&
         (t.c_iflag & (ICRNL | IXON)) == 0;
}

class PtyConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    ASSERT_EQ(::openpty(&master_, &slave_, name_, nullptr, &size), 0);
    // A mode of its own, so that "as found" is not mistaken for the default.
    termios t{};
    ASSERT_EQ(::tcgetattr(slave_, &t), 0);
    t.c_cc[VINTR] = 0x01;
    t.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
    ASSERT_EQ(::tcsetattr(slave_, TCSANOW, &t), 0);
    ASSERT_EQ(::tcgetattr(slave_, &found_), 0);
  }
  void TearDown() override {
    ::unsetenv("DOORKIT_CONSOLE");
    ::close(master_);
    ::close(slave_);
  }

  termios SlaveModes() const {
    termios t{};
    ::tcgetattr(slave_, &t);
    return t;
  }

  // Keys typed on the master, read until count have arrived or a second has passed.
  std::vector<LocalKey> Type(platform::Console& console, std::string_view bytes, std::size_t count) const {
    EXPECT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    std::vector<LocalKey> keys;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (keys.size() < count && std::chrono::steady_clock::now() < deadline) {
      pollfd pfd{console.InputDescriptor(), POLLIN, 0};
      ::poll(&pfd, 1, 20);
      console.ReadKeys(keys);
    }
    return keys;
  }

  int master_ = -1;
  int slave_ = -1;
  char name_[256] = {};
  termios found_{};
};

TEST_F(PtyConsole, DeviceSettingKeysModesAndRestore) {
  ::setenv("DOORKIT_CONSOLE", name_, 1);
  auto console = platform::OpenConsole(true);  // the setting wins over a caller on stdio
  ASSERT_TRUE(console->Present());
  ASSERT_GE(console->InputDescriptor(), 0);
  EXPECT_TRUE(IsRaw(SlaveModes()));
  EXPECT_NE(Drain(master_).find("\x1b[?1049h"), std::string::npos) << "the alternate screen";

  EXPECT_EQ(Type(*console, "x\x1bOP\xc3\xb1\x1b[1;3D\x03", 5),
            (std::vector<LocalKey>{Byte('x'), Ext(59), Byte(164), Alt(155), Byte(3)}));
  // A lone ESC arrives once the time-out has passed since it was read.
  std::vector<LocalKey> keys = Type(*console, "\x1b", 0);
  pollfd pfd{console->InputDescriptor(), POLLIN, 0};
  ASSERT_EQ(::poll(&pfd, 1, 1000), 1);
  console->ReadKeys(keys);
  EXPECT_TRUE(keys.empty());
  ::usleep(static_cast<useconds_t>((platform::kEscapeTimeoutMs + 30) * 1000));
  console->ReadKeys(keys);
  EXPECT_EQ(keys, std::vector<LocalKey>{Byte(27)});

  const platform::VideoMemory video = SampleVideo();
  console->Render(video);
  Terminal term(25, 80);
  term.Feed(Drain(master_));
  EXPECT_EQ(term.Mismatch(video), "");

  console->Restore();
  EXPECT_TRUE(SameModes(SlaveModes(), found_));
  EXPECT_NE(Drain(master_).find("\x1b[?1049l"), std::string::npos) << "the normal screen back";
  console->Restore();
  console->Render(video);
  EXPECT_EQ(Drain(master_), "") << "nothing after Restore";
  EXPECT_FALSE(console->Present());
  EXPECT_EQ(console->InputDescriptor(), -1);
}

TEST_F(PtyConsole, SuspendAndResume) {
  auto console = platform::MakeTerminalConsole(slave_, slave_);
  ASSERT_TRUE(console->Present());
  const platform::VideoMemory video = SampleVideo();
  console->Render(video);
  Drain(master_);

  console->Suspend();
  EXPECT_TRUE(SameModes(SlaveModes(), found_));
  EXPECT_NE(Drain(master_).find("\x1b[?1049l"), std::string::npos);
  console->Render(video);
  EXPECT_EQ(Drain(master_), "") << "no drawing over the shell";
  EXPECT_EQ(console->InputDescriptor(), -1);

  console->Resume();
  EXPECT_TRUE(IsRaw(SlaveModes()));
  console->Render(video);
  const std::string redraw = Drain(master_);
  EXPECT_EQ(redraw.rfind("\x1b[?1049h", 0), 0u);
  EXPECT_NE(redraw.find("\x1b[2J"), std::string::npos) << "a full redraw after Resume";
  console->Render(video);
  EXPECT_EQ(Drain(master_), "");

  console.reset();  // destruction puts the terminal back too
  EXPECT_TRUE(SameModes(SlaveModes(), found_));
}

TEST_F(PtyConsole, WindowChangeRedrawsAtTheNewSize) {
  struct sigaction before {};
  ::sigaction(SIGWINCH, nullptr, &before);
  std::array<struct sigaction, 5> others{};
  const std::array<int, 5> sessionSignals = {SIGPIPE, SIGHUP, SIGTERM, SIGINT, SIGQUIT};
  for (std::size_t i = 0; i < others.size(); ++i) ::sigaction(sessionSignals[i], nullptr, &others[i]);
  platform::InstallSessionSignals();

  auto console = platform::MakeTerminalConsole(slave_, slave_);
  const platform::VideoMemory video = SampleVideo();
  console->Render(video);
  Drain(master_);

  winsize size{};
  size.ws_row = 20;
  size.ws_col = 60;
  ASSERT_EQ(::ioctl(master_, TIOCSWINSZ, &size), 0);
  const int changes = platform::WindowChangeCount();
  ::raise(SIGWINCH);        // the slave is not our controlling terminal, so the kernel sends it to no one
  platform::TakeSignals();  // as the wait does when the signal descriptor is ready
  EXPECT_EQ(platform::WindowChangeCount(), changes + 1);
  console->Render(video);
  Terminal term(20, 60);
  term.Feed(Drain(master_));
  EXPECT_EQ(term.Mismatch(video), "");
  EXPECT_EQ(term.Cursor(), (std::pair<int, int>{3, 9}));

  console.reset();
  ::sigaction(SIGWINCH, &before, nullptr);
  for (std::size_t i = 0; i < others.size(); ++i) ::sigaction(sessionSignals[i], &others[i], nullptr);
}

TEST_F(PtyConsole, HeadlessChoices) {
  for (const char* setting : {"none", "/nonexistent/tty", "/dev/null"}) {
    ::setenv("DOORKIT_CONSOLE", setting, 1);
    auto console = platform::OpenConsole(false);
    EXPECT_FALSE(console->Present()) << setting;
    EXPECT_EQ(console->InputDescriptor(), -1) << setting;
    std::vector<LocalKey> keys;
    console->ReadKeys(keys);
    EXPECT_TRUE(keys.empty());
  }
  EXPECT_FALSE(platform::MakeTerminalConsole(-1, -1)->Present());
  EXPECT_TRUE(SameModes(SlaveModes(), found_));
}

// A console whose process ends without Restore still gives the terminal back. Kept reachable here
// so that the leak checker does not count the console a child leaves behind at exit().
platform::Console* g_consoleLeftAtExit = nullptr;

TEST_F(PtyConsole, PutBackWhenTheProcessDies) {
  struct Ending {
    const char* name;
    void (*end)();
    bool bySignal;
  };
  const Ending endings[] = {
      {"abort", [] { std::abort(); }, true},
      {"SIGSEGV", [] { ::raise(SIGSEGV); }, true},
      {"SIGFPE", [] { ::raise(SIGFPE); }, true},
      {"exit", [] { std::exit(3); }, false},
  };
  for (const Ending& ending : endings) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const rlimit noCore{0, 0};
      ::setrlimit(RLIMIT_CORE, &noCore);
      // Under the sanitizers the crash is also reported by their own handler, which ours hands on to.
      const int devNull = ::open("/dev/null", O_WRONLY);
      ::dup2(devNull, STDERR_FILENO);
      g_consoleLeftAtExit = platform::MakeTerminalConsole(slave_, slave_).release();
      ending.end();
      ::_exit(99);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (ending.bySignal) {
      EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 99) << ending.name << ": the process went on";
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << ending.name;
    }
    EXPECT_TRUE(SameModes(SlaveModes(), found_)) << ending.name;
    const std::string seen = Drain(master_);
    EXPECT_NE(seen.find("\x1b[?1049h"), std::string::npos) << ending.name;
    EXPECT_NE(seen.find("\x1b[?1049l"), std::string::npos) << ending.name;
  }
}

// ---- session signals ------------------------------------------------------------------------------

TEST(SessionSignals, EndingSignalsAskForTheEndAndPipeIsIgnored) {
  struct Case {
    int sig;
    bool requestsEnd;
  };
  const Case cases[] = {{SIGHUP, true}, {SIGTERM, true}, {SIGINT, true}, {SIGQUIT, true}, {SIGPIPE, false}};
  for (const Case& c : cases) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      platform::InstallSessionSignals();
      platform::InstallSessionSignals();  // twice changes nothing
      if (platform::TerminationRequested()) ::_exit(10);
      ::raise(c.sig);
      // Taken from their descriptor by the wait, never in the middle of anything else.
      if (platform::TerminationRequested()) ::_exit(11);
      const std::array<int, 1> fds = {platform::SignalDescriptor()};
      auto clock = platform::MakeSystemClock();
      if (c.requestsEnd && !platform::WaitReady(*clock, fds, 10'000)) ::_exit(12);
      platform::TakeSignals();
      ::_exit(platform::TerminationRequested() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << c.sig << " killed the process";
    EXPECT_EQ(WEXITSTATUS(status), c.requestsEnd ? 1 : 0) << "signal " << c.sig;
  }
}

}  // namespace
