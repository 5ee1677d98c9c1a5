// The test support itself: the BBS adapter against libvterm's own behaviour, the folding of cells
// into PC attributes, and DoorProcess driving stand-in programs (a shell, date, a clock probe)
// instead of the door.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "doorkit/platform/cp437.h"
#include "tests/support/door_process.h"
#include "tests/support/telnet_client.h"
#include "tests/support/vterm_screen.h"

namespace qvtest {
namespace {

using std::chrono::milliseconds;
using namespace std::string_literals;

// ---- the adapter, against raw libvterm ------------------------------------------------------

struct Row {
  int row;
  std::string text;  // trimmed
};

struct RewriteCase {
  const char* name;
  std::string input;
  std::vector<Row> bbsRows;  // what a BBS terminal shows
  ScreenPos bbsCursor;
  std::vector<Row> rawRows;  // what libvterm alone shows: the reason for the rewrite
  ScreenPos rawCursor;
};

const std::vector<RewriteCase>& RewriteCases() {
  static const std::vector<RewriteCase> cases = {
      {"glyph in column 80 wraps at once",
       std::string(80, 'x') + "\r\nY",
       {{1, std::string(80, 'x')}, {2, ""}, {3, "Y"}},
       {3, 2},
       {{1, std::string(80, 'x')}, {2, "Y"}},
       {2, 2}},
      {"glyph in row 25 column 80 scrolls",
       "TOP\x1b[25;80HZ",
       {{1, ""}, {24, std::string(79, ' ') + "Z"}, {25, ""}},
       {25, 1},
       {{1, "TOP"}, {25, std::string(79, ' ') + "Z"}},
       {25, 80}},
      {"ESC [ 2 J homes the cursor", "\x1b[5;5Hab\x1b[2J", {{5, ""}}, {1, 1}, {{5, ""}}, {5, 7}},
      {"ESC [ s and ESC [ u save and restore the position",
       "\x1b[3;7H\x1b[s\x1b[10;1Hzz\x1b[uQ",
       {{3, "      Q"}, {10, "zz"}},
       {3, 8},
       {{3, ""}, {10, "zzQ"}},
       {10, 4}},
      {"ANSI music is swallowed",
       "A\x1b[MFT120L8CDE\x0e"
       "B",
       {{1, "AB"}},
       {1, 3},
       {{1, " FT120L8CDEB"}},
       {1, 13}},
      {"form feed clears and homes",
       "junk\x0cX",
       {{1, "X"}, {2, ""}},
       {1, 2},
       {{1, "junk"}, {2, "    X"}},
       {2, 6}},
  };
  return cases;
}

void ExpectRows(const ScreenOracle& screen, const std::vector<Row>& rows, ScreenPos cursor,
                const std::string& label) {
  for (const Row& r : rows) {
    EXPECT_EQ(screen.RowTextTrimmed(r.row), r.text) << label << ", row " << r.row;
  }
  EXPECT_EQ(screen.Cursor(), cursor) << label << ": cursor at " << screen.Cursor().row << ","
                                     << screen.Cursor().column;
}

void ExpectSameScreen(const ScreenOracle& a, const ScreenOracle& b, const std::string& label) {
  EXPECT_EQ(a.Cursor(), b.Cursor()) << label;
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      ASSERT_EQ(a.Cell(row, column), b.Cell(row, column)) << label << " at " << row << "," << column << "\n"
                                                          << a.Dump() << b.Dump();
    }
  }
}

// Fed whole, fed a byte at a time: the same screen.
void FeedBothWays(const std::string& input, ScreenOracle& whole, ScreenOracle& bytewise) {
  whole.FeedCaller(input);
  for (char c : input) bytewise.FeedCaller(std::string_view(&c, 1));
}

TEST(BbsAdapter, RewritesWhereLibvtermDiffersFromABbsTerminal) {
  for (const RewriteCase& c : RewriteCases()) {
    ScreenOracle bbs, bytewise, raw;
    FeedBothWays(c.input, bbs, bytewise);
    raw.FeedConsole(cp437::ControlsKeptUtf8(c.input));
    ExpectRows(bbs, c.bbsRows, c.bbsCursor, std::string(c.name) + " (adapted)");
    ExpectRows(raw, c.rawRows, c.rawCursor, std::string(c.name) + " (raw libvterm)");
    ExpectSameScreen(bbs, bytewise, std::string(c.name) + " byte by byte");
  }
}

TEST(BbsAdapter, RestoreKeepsThePenAndFormFeedSetsCyanOnlyOnAvatar) {
  ScreenOracle screen;
  screen.FeedCaller("\x1b[s\x1b[31mred\x1b[uQ");
  EXPECT_EQ(screen.Cell(1, 1), (ScreenCell{'Q', 0x04}));

  ScreenOracle avatar(CallerTerminal::kAvatar), ansi(CallerTerminal::kAnsi);
  for (ScreenOracle* s : {&avatar, &ansi}) s->FeedCaller("\x1b[1;32mjunk\x0cX");
  EXPECT_EQ(avatar.Cell(1, 1), (ScreenCell{'X', 0x03}));
  EXPECT_EQ(ansi.Cell(1, 1), (ScreenCell{'X', 0x0A}));
}

TEST(BbsAdapter, MusicEndsAtEscapeAndOtherwiseEscMIsDeleteLine) {
  ScreenOracle screen;
  screen.FeedCaller("\x1b[MFabc\x1b[1mX");
  EXPECT_EQ(screen.RowTextTrimmed(1), "X");
  EXPECT_EQ(screen.Cell(1, 1).attr, 0x0F);

  ScreenOracle lines;
  lines.FeedCaller("one\r\ntwo\x1b[1;1H\x1b[MZ");
  EXPECT_EQ(lines.RowTextTrimmed(1), "Zwo");
  EXPECT_EQ(lines.RowTextTrimmed(2), "");
}

struct CellCase {
  const char* name;
  CallerTerminal terminal;
  std::string input;
  std::vector<std::pair<ScreenPos, ScreenCell>> cells;
  ScreenPos cursor;
};

TEST(BbsAdapter, AvatarCommandsAndRepeats) {
  const std::vector<CellCase> cases = {
      {"^V^H goto", CallerTerminal::kAvatar, "\x16\x08\x05\x0aX", {{{5, 10}, {'X', 0x07}}}, {5, 11}},
      {"^V^A attribute, ^V^B blink",
       CallerTerminal::kAvatar,
       "\x16\x01\x1e"
       "A\x16\x02"
       "B",
       {{{1, 1}, {'A', 0x1E}}, {{1, 2}, {'B', 0x9E}}},
       {1, 3}},
      {"^V^G clears to the end of the line in the pen",
       CallerTerminal::kAvatar,
       "ABCDEF\r\x16\x01\x1f\x16\x07",
       {{{1, 1}, {' ', 0x1F}}, {{1, 80}, {' ', 0x1F}}},
       {1, 1}},
      {"^V^C up, ^V^E left",
       CallerTerminal::kAvatar,
       "\x1b[5;5H\x16\x03\x16\x05X",
       {{{4, 4}, {'X', 0x07}}},
       {4, 5}},
      {"^Y repeats a glyph and wraps at once",
       CallerTerminal::kAvatar,
       "\x1b[1;78H\x19\xb0\x05",
       {{{1, 78}, {0xB0, 0x07}}, {{1, 80}, {0xB0, 0x07}}, {{2, 2}, {0xB0, 0x07}}, {{2, 3}, {' ', 0x07}}},
       {2, 3}},
      {"^V^Y repeats a pattern",
       CallerTerminal::kAvatar,
       "\x16\x19\x02"
       "ab\x03"
       "!",
       {{{1, 1}, {'a', 0x07}}, {{1, 6}, {'b', 0x07}}, {{1, 7}, {'!', 0x07}}},
       {1, 8}},
      {"^V^M fills an area at the cursor, which stays",
       CallerTerminal::kAvatar,
       "\x1b[2;3H\x16\x0d\x1e#\x02\x03",
       {{{2, 3}, {'#', 0x1E}}, {{3, 5}, {'#', 0x1E}}, {{3, 6}, {' ', 0x07}}, {{4, 3}, {' ', 0x07}}},
       {2, 3}},
      {"^V^I inserts until the next command",
       CallerTerminal::kAvatar,
       "abc\r\x16\x09XY\x16\x06Z",
       {{{1, 1}, {'X', 0x07}}, {{1, 3}, {'a', 0x07}}, {{1, 4}, {'Z', 0x07}}, {{1, 5}, {'c', 0x07}}},
       {1, 5}},
      {"^V^J scrolls a full-width area up",
       CallerTerminal::kAvatar,
       "\x1b[2;1Ha\x1b[3;1Hb\x1b[4;1Hc\x1b[9;9H\x16\x0a\x01\x02\x01\x04\x50",
       {{{2, 1}, {'b', 0x07}}, {{3, 1}, {'c', 0x07}}, {{4, 1}, {' ', 0x07}}},
       {9, 9}},
      {"an unknown ^V command shows its byte",
       CallerTerminal::kAvatar,
       "\x16zQ",
       {{{1, 1}, {'z', 0x07}}, {{1, 2}, {'Q', 0x07}}},
       {1, 3}},
      {"an ANSI terminal shows ^V and ^Y as glyphs",
       CallerTerminal::kAnsi,
       "\x16\x01\x19X",
       {{{1, 1}, {0x16, 0x07}}, {{1, 2}, {0x01, 0x07}}, {{1, 3}, {0x19, 0x07}}},
       {1, 5}},
  };
  for (const CellCase& c : cases) {
    ScreenOracle whole(c.terminal), bytewise(c.terminal);
    FeedBothWays(c.input, whole, bytewise);
    for (const auto& [pos, cell] : c.cells) {
      EXPECT_EQ(whole.Cell(pos.row, pos.column), cell)
          << c.name << " at " << pos.row << "," << pos.column << "\n"
          << whole.Dump();
    }
    EXPECT_EQ(whole.Cursor(), c.cursor) << c.name;
    ExpectSameScreen(whole, bytewise, std::string(c.name) + " byte by byte");
  }
}

// ---- cells: glyphs and attributes ---------------------------------------------------------

TEST(ScreenOracle, FoldsColoursIntoPcAttributes) {
  const struct {
    const char* sgr;
    int attr;
  } cases[] = {
      {"\x1b[1;33;44m", 0x1E},    // bold yellow on blue
      {"\x1b[5;31m", 0x84},       // blink red
      {"\x1b[34;46m", 0x31},      // the colour order is turned: blue 4 → PC 1, cyan 6 → PC 3
      {"\x1b[0m", 0x07},          // default colours
      {"\x1b[7m", 0x70},          // reverse of the defaults
      {"\x1b[1;7;32;41m", 0x2C},  // reverse swaps the colour bits, bright stays in front
      {"\x1b[94m", 0x09},         // bright colour by index
  };
  for (const auto& c : cases) {
    ScreenOracle screen;
    screen.FeedCaller(std::string(c.sgr) + "X");
    EXPECT_EQ(screen.Cell(1, 1).attr, c.attr) << c.sgr + 1;
  }
  ScreenOracle console;  // as the sysop's console draws a blinking yellow on blue
  console.FeedConsole("\x1b[0;93;44;5mX");
  EXPECT_EQ(console.Cell(1, 1), (ScreenCell{'X', 0x9E}));
}

TEST(ScreenOracle, HighBytesAreGlyphsAndNeverControls) {
  ScreenOracle screen;
  // 0x9B would start a CSI as a C1 control; here it is the cent sign and "[31m" stays text.
  screen.FeedCaller("\x82\x9b[31mX\xb0\xff\x01\x7f\x00!"s);
  EXPECT_EQ(screen.RowTextTrimmed(1), "\x82\x9b[31mX\xb0\xff\x01\x7f!");
  EXPECT_EQ(screen.Cell(1, 3).attr, 0x07);
  EXPECT_TRUE(screen.Contains("\x9b[31m"));
  EXPECT_EQ(screen.Find("X\xb0"), (ScreenPos{1, 7}));
  EXPECT_FALSE(screen.Contains("\x1b"));

  ScreenOracle console;  // the console's UTF-8 glyphs come back as the same bytes
  console.FeedConsole(cp437::ToUtf8Glyphs("\x01\x1f\x7f\x9b\xa4\xff"));
  EXPECT_EQ(console.RowTextTrimmed(1), "\x01\x1f\x7f\x9b\xa4\xff");
  EXPECT_THROW(console.Cell(26, 1), std::out_of_range);
}

TEST(ScreenOracle, KeepsWhatTheTerminalAnswered) {
  ScreenOracle screen;
  screen.FeedCaller("\x1b[3;4H\x1b[6n");
  EXPECT_EQ(screen.TakeReplies(), "\x1b[3;4R");
  EXPECT_EQ(screen.Replies(), "");
}

TEST(TelnetClient, TakesOutCommandsSplitAnywhere) {
  const std::string wire =
      "a\xff\xff"
      "b\xff\xfb\x01"
      "c\xff\xfa\x18\x00xy\xff\xf0"
      "d\xff\xf1"
      "e"s;
  std::string whole;
  TelnetClient one;
  TelnetClientReceive(one, wire, whole);
  EXPECT_EQ(whole,
            "a\xff"
            "bcde");
  std::string bytewise;
  TelnetClient two;
  for (char c : wire) TelnetClientReceive(two, std::string_view(&c, 1), bytewise);
  EXPECT_EQ(bytewise, whole);
}

// ---- DoorProcess on stand-in programs ---------------------------------------------------------

DoorOptions Shell(const std::string& script, CallerKind caller = CallerKind::kSocketPair) {
  DoorOptions o;
  o.program = "/bin/sh";
  o.args = {"-c", script};
  o.caller = caller;
  return o;
}

TEST(DoorProcess, SocketPairCarriesBytesBothWaysAndTheExitStatus) {
  std::string dir;
  {
    DoorProcess door;
    dir = door.Dir().Path();
    door.Dir().WriteFile("data/in.txt", "dato");
    DoorOptions o = Shell(
        "printf 'hola\\r\\n'; readlink /proc/$$/exe; pwd; printf '%s|%s|%s\\r\\n' \"$TERM\" "
        "\"$DOORKIT_CONSOLE\" \"$EXTRA\"; cat \"${0%/*}/data/in.txt\"; echo oops >&2; read x; "
        "printf 'got:%s' \"$x\"; exit 3");
    o.env = {{"EXTRA", "1"}, {"TERM", "ansi"}};
    door.Start(o);
    // The program runs from its copy in the game directory, with that directory as its files,
    // and somewhere else as its current directory.
    const std::string expected =
        "hola\r\n" + dir + "/sh\n" + dir + "/run\n" + "ansi|" + door.ConsolePath() + "|1\r\ndato";
    ASSERT_TRUE(
        door.WaitUntil([&] { return door.CallerBytes() == expected; }, kDefaultTimeout, "the greeting"));
    EXPECT_TRUE(door.SendCaller("abc\n"));
    EXPECT_TRUE(door.WaitForCaller("got:abc"));
    const ExitStatus status = door.WaitExit();
    EXPECT_TRUE(status.exited);
    EXPECT_EQ(status.code, 3);
    EXPECT_EQ(door.Caller().RowTextTrimmed(1), "hola");
    EXPECT_EQ(door.Stderr(), "oops\n");
    EXPECT_FALSE(door.Caller().Contains("oops"));
    EXPECT_EQ(door.ConsoleBytes(), "");
  }
  EXPECT_FALSE(std::filesystem::exists(dir)) << "the game directory stays after a passing test";
}

TEST(DoorProcess, CallerHangUpIsEndOfFileOnASocketAndSighupOnAPty) {
  DoorProcess onSocket;
  onSocket.Start(Shell("printf ready; if read x; then exit 3; else exit 4; fi"));
  ASSERT_TRUE(onSocket.WaitForCaller("ready"));
  onSocket.CloseCaller();
  EXPECT_EQ(onSocket.WaitExit().code, 4);

  DoorProcess onPty;
  DoorOptions o = Shell("printf ready; read x; exit 1", CallerKind::kPty);
  o.console = false;
  onPty.Start(o);
  ASSERT_TRUE(onPty.WaitForCaller("ready"));
  onPty.CloseCaller();
  const ExitStatus status = onPty.WaitExit();
  EXPECT_EQ(status.signal, SIGHUP) << status.Describe();
}

TEST(DoorProcess, PtyCallerIsTheControllingTerminalAndEchoes) {
  DoorProcess door;
  DoorOptions o = Shell("stty size; if : </dev/tty; then echo ctty; fi; read x; exit $x", CallerKind::kPty);
  o.console = false;
  door.Start(o);
  ASSERT_TRUE(door.WaitForCaller("ctty"));
  EXPECT_EQ(door.Caller().RowTextTrimmed(1), "25 80");
  EXPECT_TRUE(door.SendCaller("7\n"));
  EXPECT_EQ(door.WaitExit().code, 7);
  EXPECT_EQ(door.Caller().RowTextTrimmed(3), "7");  // the cooked pty echoed the key
}

TEST(DoorProcess, LocalSessionHasTheConsoleAsItsTerminal) {
  DoorProcess door;
  DoorOptions o = Shell(
      "stty size; if : </dev/tty; then echo ctty; fi; printf '\\033[1;33;44mcolor'; read x; "
      "exit $x",
      CallerKind::kNone);
  door.Start(o);
  ASSERT_TRUE(door.WaitForConsole("color"));
  EXPECT_EQ(door.Console().RowTextTrimmed(1), "25 80");
  EXPECT_EQ(door.Console().RowTextTrimmed(2), "ctty");
  EXPECT_EQ(door.Console().Cell(3, 1), (ScreenCell{'c', 0x1E}));
  EXPECT_TRUE(door.SendConsole("5\r"));
  EXPECT_EQ(door.WaitExit().code, 5);
}

TEST(DoorProcess, TcpSocketIsHandedOverAtTheChosenDescriptor) {
  DoorProcess door;
  DoorOptions o =
      Shell("tty; printf 'net\\377\\377x\\377\\373\\001!' >&5; read y <&5; exit $y", CallerKind::kTcp);
  o.socketDescriptor = 5;
  door.Start(o);
  ASSERT_TRUE(door.WaitForCaller("!"));
  // Raw on the wire, a telnet client's view on the screen.
  EXPECT_EQ(door.CallerBytes(), "net\xff\xffx\xff\xfb\x01!");
  EXPECT_EQ(door.Caller().RowTextTrimmed(1), "net\xffx!");
  EXPECT_TRUE(door.WaitForConsole(door.ConsolePath()));  // standard output is the console
  EXPECT_TRUE(door.SendCaller("6\n"));
  EXPECT_EQ(door.WaitExit().code, 6);
}

TEST(DoorProcess, AnswersTheTerminalsQueriesOnlyWhenAsked) {
  // The program asks where the cursor is and shows the answer with ESC made printable.
  const std::string script = "printf '\\033[2;3H\\033[6n'; dd bs=1 count=6 2>/dev/null | tr '\\033' E";
  DoorProcess answered;
  DoorOptions o = Shell(script);
  o.answerCaller = true;
  answered.Start(o);
  EXPECT_TRUE(answered.WaitForCaller("E[2;3R"));

  DoorProcess silent;
  silent.Start(Shell(script));
  EXPECT_TRUE(silent.WaitForCaller(
      [](const ScreenOracle& s) {
        return s.Cursor() == ScreenPos{2, 3};
      },
      kDefaultTimeout, "the cursor at 2,3"));
  EXPECT_EQ(silent.Caller().Replies(), "\x1b[2;3R");
  silent.CloseCaller();
  EXPECT_EQ(silent.WaitExit().code, 0);
  EXPECT_EQ(silent.CallerBytes(), "\x1b[2;3H\x1b[6n");
}

TEST(DoorProcess, FakedTimeShiftsAndSpeedsTheClock) {
  DoorProcess shifted;
  DoorOptions o;
  o.program = "/bin/date";
  o.args = {"+%Y-%m-%d %H:%M"};
  o.fakeTime = "@1999-03-04 05:06:07";
  shifted.Start(o);
  EXPECT_EQ(shifted.WaitExit().code, 0);
  EXPECT_EQ(shifted.CallerBytes(), "1999-03-04 05:06\n") << shifted.Stderr();

  // Ten times as fast: poll() for 3 s returns after 0.3 s of real time, and both clocks of the
  // program say that 3 s have passed.
  DoorProcess fast;
  DoorOptions f;
  f.program = QV_CLOCK_PROBE_PATH;
  f.args = {"3000"};
  f.fakeTime = "@2026-12-22 23:58:30 x10";
  fast.Start(f);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(fast.WaitExit().code, 0);
  const auto real = std::chrono::steady_clock::now() - start;
  double wall0 = 0, mono0 = 0, wall1 = 0, mono1 = 0;
  ASSERT_EQ(std::sscanf(fast.CallerBytes().c_str(), "%lf %lf %lf %lf", &wall0, &mono0, &wall1, &mono1), 4)
      << fast.CallerBytes();
  EXPECT_NEAR(wall1 - wall0, 3.0, 0.5);
  EXPECT_NEAR(mono1 - mono0, 3.0, 0.5);
  EXPECT_LT(real, std::chrono::seconds(2));
}

TEST(DoorProcess, WaitsNeverHang) {
  DoorProcess stuck;
  stuck.Start(Shell("read x"));
  ExitStatus status;
  EXPECT_NONFATAL_FAILURE(status = stuck.WaitExit(milliseconds(200)), "did not end");
  EXPECT_TRUE(status.timedOut);
  EXPECT_EQ(status.signal, SIGKILL);

  // A program that has ended fails a wait at once, with its screen in the message.
  DoorProcess ended;
  ended.Start(Shell("printf bye"));
  const auto start = std::chrono::steady_clock::now();
  const ::testing::AssertionResult seen = ended.WaitForCaller("never");
  EXPECT_FALSE(seen);
  EXPECT_LT(std::chrono::steady_clock::now() - start, kDefaultTimeout / 2);
  EXPECT_NE(std::string(seen.message()).find("ended before"), std::string::npos);
  EXPECT_NE(std::string(seen.message()).find(" 1 |bye"), std::string::npos) << seen.message();
}

}  // namespace
}  // namespace qvtest
