// Today's callers at the menu: a UTF-8 terminal and a BBS terminal, the character-set probe, the
// key sequences of today's terminals, and the code page 437 caller's bytes as they always were.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "door_fixture.h"
#include "doorkit/platform/cp437.h"

namespace {

using qvtest::CallerKind;
using qvtest::CallerTerminal;
using qvtest::DoorOptions;
using qvtest::DoorProcess;
using namespace std::chrono_literals;

const std::string kTurns = "Tiene 3 turnos m\xa0s hoy";

std::string Config() { return "\"Test BBS\"\r\n\"\"\r\n0\r\n\"\"\r\n\"\"\r\n3\r\n5\r\n"; }

// A caller on a DOOR32.SYS telnet socket, on 12-10-2026, with the shipped game files.
void StartCaller(DoorProcess& door, CallerTerminal terminal, bool answers, const std::string& charset) {
  door.Dir().WriteFile("espqorv.cfg", Config());
  door.Dir().WriteFile("qqorv.lst", "\"12-01-2026\"\r\n");
  door.Dir().WriteFile("DOOR32.SYS", e2e::Door32Sys("Ana Garc\xc3\xad"
                                                    "a",
                                                    5));
  DoorOptions options{.args = {door.Dir().PathOf("DOOR32.SYS")},
                      .caller = CallerKind::kTcp,
                      .socketDescriptor = 5,
                      .fakeTime = "@2026-12-10 12:00:00",
                      .terminal = terminal,
                      .answerCaller = answers};
  if (!charset.empty()) options.env.push_back({"DOORKIT_CHARSET", charset});
  door.Start(options);
}

// Each byte from 0x80 on is part of a whole UTF-8 character: the line carries no code page 437.
bool AllUtf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<uint8_t>(bytes[i]);
    if (b == 0xFF && i + 2 < bytes.size() && static_cast<uint8_t>(bytes[i + 1]) >= 0xFB) {
      i += 3;  // a telnet negotiation: IAC WILL/WONT/DO/DONT option
      continue;
    }
    const std::size_t extra = b < 0x80 ? 0 : b >= 0xC2 && b <= 0xDF ? 1 : b >= 0xE0 && b <= 0xEF ? 2 : 9;
    if (extra == 9 || i + extra >= bytes.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      if ((static_cast<uint8_t>(bytes[i + k]) & 0xC0) != 0x80) return false;
    }
    i += extra + 1;
  }
  return true;
}

// The menu's screen on the caller's side and the sysop's (the code page 437 caller's view) agree,
// and the screen starts at the top: the first line of the menu is on row 1.
void ExpectTheMenuAsTheSysopSeesIt(DoorProcess& door) {
  ASSERT_TRUE(door.WaitForCaller(e2e::kMenuTitle));
  ASSERT_TRUE(door.WaitForConsole(e2e::kMenuTitle));
  ASSERT_TRUE(door.WaitForCaller([](const auto& s) { return s.Contains(kTurns) && s.Cell(12, 27).ch == '>'; },
                                 10s, "the whole menu"));
  EXPECT_TRUE(e2e::SameTextWindow(door.Caller(), door.Console()));
  EXPECT_EQ(door.Caller().Find("Con nuestro agradecimiento")->row, 1);
  EXPECT_EQ(door.Caller().Find(e2e::kMenuTitle)->row, 10);
}

TEST(Utf8Caller, SeesTheMenusBoxesAndLettersAsTheCp437CallerDoes) {
  DoorProcess door;
  StartCaller(door, CallerTerminal::kUtf8, false, "utf-8");
  ExpectTheMenuAsTheSysopSeesIt(door);
  EXPECT_TRUE(AllUtf8(door.CallerBytes())) << "every glyph went out as UTF-8";
  EXPECT_NE(door.CallerBytes().find("Men\xc3\xba principal"), std::string::npos);
  // The box's corner, as the sysop's screen has it, went out as its UTF-8 glyph.
  const std::string row = door.Console().RowText(10);
  const auto corner = static_cast<uint8_t>(row[row.find_first_not_of(' ')]);
  ASSERT_GE(corner, 0xB0);
  EXPECT_NE(door.CallerBytes().find(cp437::GlyphUtf8(corner)), std::string::npos);
  // The drop file's UTF-8 name is the game's code page 437 on the sysop's status row.
  EXPECT_TRUE(
      door.WaitForConsole("Ana Garc\xa1"
                          "a"));
  EXPECT_EQ(e2e::LeaveTheMenu(door).code, 0);
}

// auto: the probe's answers choose; silence is code page 437. Either way the menu is what the
// sysop sees, and the probe's answers never reach the menu as keys.
TEST(CharsetProbe, AUtf8AnswerChoosesUtf8AndACp437AnswerOrSilenceCp437) {
  struct Case {
    const char* label;
    CallerTerminal terminal;
    bool answers;
    bool utf8;
  } cases[] = {
      {"UTF-8 terminal", CallerTerminal::kUtf8, true, true},
      {"BBS terminal", CallerTerminal::kAnsi, true, false},
      {"a terminal that never answers", CallerTerminal::kAnsi, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    DoorProcess door;
    StartCaller(door, c.terminal, c.answers, "");
    ExpectTheMenuAsTheSysopSeesIt(door);
    const std::string& bytes = door.CallerBytes();
    const std::size_t probe = bytes.find("\x1b[H\x1b[6n\xe2\x95\x90\x1b[6n\x1b[H   \x1b[H");
    EXPECT_NE(probe, std::string::npos) << "the probe, then its erase";
    EXPECT_LT(probe, bytes.find("\x1b[2J")) << "before the first screen";
    const std::string after = bytes.substr(probe + 20);
    EXPECT_EQ(after.find("Men\xc3\xba") != std::string::npos, c.utf8);
    EXPECT_EQ(after.find("Men\xa3") != std::string::npos, !c.utf8);
    EXPECT_EQ(door.Caller().Cell(12, 27).ch, '>') << "the answers chose nothing";
    EXPECT_EQ(e2e::LeaveTheMenu(door).code, 0);
  }
}

// ---- a terminal whose own background is white ------------------------------------------------

// A general-purpose terminal's reset is its own colours, black on white on an xterm: the door gives
// a UTF-8 caller the PC's colours outright, so every cell of the menu, the scores and the puzzle's
// board is as the sysop sees it.
TEST(LightTerminal, EveryCellTheDoorDrewHasThePcsColours) {
  DoorProcess door;
  door.Dir().WriteFile("espqorv.cfg", Config());
  door.Dir().WriteFile("qqorv.lst", "\"12-01-2026\"\r\n");
  door.Dir().WriteFile("DOOR.SYS", e2e::DoorSys("Eva Sanz", "Lugo", "45"));
  door.Start({.args = {door.Dir().PathOf("DOOR.SYS")},
              .fakeTime = "@2026-12-10 12:00:00",
              .terminal = CallerTerminal::kUtf8,
              .answerCaller = true});
  auto sameOnALightTerminal = [&](const char* screen) {
    SCOPED_TRACE(screen);
    qvtest::ScreenOracle light(CallerTerminal::kUtf8, true);
    light.FeedCaller(door.CallerBytes());
    EXPECT_TRUE(e2e::SameTextWindow(light, door.Console()));
  };
  ExpectTheMenuAsTheSysopSeesIt(door);
  sameOnALightTerminal("the menu");
  door.SendCaller("5");
  ASSERT_TRUE(door.WaitForCaller("D\x82le a cualquier tecla para sequir"));
  ASSERT_TRUE(door.WaitForConsole("D\x82le a cualquier tecla para sequir"));
  sameOnALightTerminal("the scores");
  door.SendCaller("x");
  ASSERT_TRUE(
      door.WaitForCaller([](const auto& s) { return s.Cell(12, 27).ch == '>'; }, 5s, "the menu again"));
  door.SendCaller("1");
  ASSERT_TRUE(door.WaitForCaller(" Presione C para empezar partida ", 20s));
  door.SendCaller("c");
  ASSERT_TRUE(door.WaitForCaller(" Escriba una palabra > "));
  ASSERT_TRUE(door.WaitForConsole(" Escriba una palabra > "));
  sameOnALightTerminal("the board");
  door.CloseCaller();
  EXPECT_EQ(door.WaitExit().code, 0);
}

// ---- keys in the other character set ---------------------------------------------------------

// A BBS that converts the door's output for its caller passes the caller's keys on as typed: with
// its output set to code page 437 the probe comes out code page 437 while a UTF-8 caller types
// UTF-8, and the other way round. The Spanish letters are typed into the name prompt and the word
// field, and the sysop's screen shows them as the game's code page 437.
TEST(OtherCharsetKeys, TheSpanishLettersReachTheNamePromptAndTheWordField) {
  const std::string letters = "\xa4\xa0\x82\xa1\xa2\xa3\x81";  // ñáéíóúü
  struct Case {
    const char* label;
    CallerTerminal probeAnswer;  // what the BBS's conversion makes of the probe
    std::string typed;
  } cases[] = {
      {"UTF-8 keys on a code page 437 line", CallerTerminal::kAnsi, "ñáéíóúü"},
      {"code page 437 keys on a UTF-8 line", CallerTerminal::kUtf8, letters},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    DoorProcess door;
    door.Dir().WriteFile("espqorv.cfg", Config());
    door.Dir().WriteFile("qqorv.lst", "\"12-01-2026\"\r\n");
    door.Dir().WriteFile("DOOR32.SYS", e2e::Door32Sys("UNKNOWN", 5));
    door.Start({.args = {door.Dir().PathOf("DOOR32.SYS")},
                .caller = CallerKind::kTcp,
                .socketDescriptor = 5,
                .fakeTime = "@2026-12-10 12:00:00",
                .terminal = c.probeAnswer,
                .answerCaller = true});
    ASSERT_TRUE(door.WaitForConsole("Escriba su nombre completo"));
    // One key at a time, as a caller types them.
    for (std::size_t i = 0; i < c.typed.size();) {
      const std::size_t n =
          static_cast<uint8_t>(c.typed[i]) >= 0xC2 && c.probeAnswer == CallerTerminal::kAnsi ? 2 : 1;
      door.SendCaller(c.typed.substr(i, n));
      i += n;
    }
    ASSERT_TRUE(door.WaitForConsole("completo " + letters));
    door.SendCaller("\r");
    ASSERT_TRUE(door.WaitForConsole(e2e::kMenuTitle));
    EXPECT_TRUE(door.WaitForConsole(letters + " de aqu\xa1"));
    ASSERT_TRUE(door.WaitForCaller([](const auto& s) { return s.Cell(12, 27).ch == '>'; }, 10s, "the bar"));
    door.SendCaller("1");
    ASSERT_TRUE(door.WaitForCaller(" Presione C para empezar partida ", 20s));
    door.SendCaller("c");
    ASSERT_TRUE(door.WaitForCaller(" Escriba una palabra > "));
    door.SendCaller(c.typed);
    EXPECT_TRUE(door.WaitForConsole(" Escriba una palabra > " + letters));
    door.CloseCaller();
    EXPECT_EQ(door.WaitExit().code, 0);
  }
}

// ---- the caller's key sequences at the menu --------------------------------------------------

struct Sequence {
  const char* label;
  std::string bytes;
};

const std::vector<Sequence>& TodaysKeys() {
  static const std::vector<Sequence> keys = {
      {"F1-F4 xterm", "\x1bOP\x1bOQ\x1bOR\x1bOS"},
      {"F5-F12 xterm", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~"},
      {"F1-F4 VT220", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~"},
      {"F1-F12 SCO", "\x1b[M\x1b[N\x1b[O\x1b[P\x1b[Q\x1b[R\x1b[S\x1b[T\x1b[U\x1b[V\x1b[W\x1b[X"},
      {"F1-F5 Linux console", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E"},
      {"Ctrl+F1 and Shift+F5", "\x1b[1;5P\x1b[15;2~"},
      {"Alt keys",
       "\x1b"
       "1\x1b"
       "5\x1bj\x1bs"},
      {"Insert, Delete, Page Up, Page Down", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~"},
      {"Home and End", "\x1b[1~\x1b[4~\x1b[H\x1b[F\x1bOH\x1bOF"},
  };
  return keys;
}

TEST(CallerKeys, SequencesAtTheMenuChooseNothingAndTheCursorKeysMoveTheBar) {
  DoorProcess door;
  StartCaller(door, CallerTerminal::kAnsi, true, "");
  ExpectTheMenuAsTheSysopSeesIt(door);
  auto barOn = [&](int item) {
    return [item](const qvtest::ScreenOracle& s) { return s.Cell(11 + item, 27).ch == '>'; };
  };
  for (const Sequence& k : TodaysKeys()) {
    SCOPED_TRACE(k.label);
    // Home, End and their kin move the bar; bring it back to 1 after each.
    door.SendCaller(k.bytes + "\x1b[H");
    EXPECT_FALSE(door.WaitForCaller([](const auto& s) { return !s.Contains(e2e::kMenuTitle); }, 400ms,
                                    "the menu left"));
    EXPECT_TRUE(door.WaitForCaller(barOn(1), 2s, "the bar on 1"));
    EXPECT_TRUE(door.Caller().Contains(kTurns)) << "no turn spent";
  }
  // The cursor keys in both forms move the bar.
  door.SendCaller("\x1bOB\x1b[B");
  EXPECT_TRUE(door.WaitForCaller(barOn(3), 5s, "the bar on 3"));
  door.SendCaller("\x1bOA");
  EXPECT_TRUE(door.WaitForCaller(barOn(2), 5s, "the bar on 2"));
  door.SendCaller("\x1b[F");
  EXPECT_TRUE(door.WaitForCaller(barOn(6), 5s, "the bar on 6 (End)"));
  door.SendCaller("\x1bOH");
  EXPECT_TRUE(door.WaitForCaller(barOn(1), 5s, "the bar on 1 (Home)"));
  EXPECT_EQ(e2e::LeaveTheMenu(door).code, 0);
}

// ---- the code page 437 caller's bytes --------------------------------------------------------

// data/cp437_menu_session.bin is what the door sent a code page 437 caller in MenuSession before
// the caller's character set, the key sequences and the homes after each clear came in. A change
// to these screens that is meant records it anew: MenuSession's bytes with DOORKIT_CHARSET=cp437,
// each "\x1b[H" right after "\x1b[0m\x1b[2J" taken out.
std::string ReadGolden() {
  std::ifstream in(std::string(QV_E2E_DATA_DIR) + "/cp437_menu_session.bin", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The menu, the scores (the any-key screen of an empty month) and the way out, on stdio.
std::string MenuSession(const std::vector<std::pair<std::string, std::string>>& env, bool answers) {
  DoorProcess door;
  door.Dir().WriteFile("espqorv.cfg", Config());
  door.Dir().WriteFile("qqorv.lst", "\"12-01-2026\"\r\n");
  door.Dir().WriteFile("DOOR.SYS", e2e::DoorSys("Eva Sanz", "Lugo", "45"));
  DoorOptions options{.args = {door.Dir().PathOf("DOOR.SYS")},
                      .env = env,
                      .fakeTime = "@2026-12-10 12:00:00",
                      .terminal = CallerTerminal::kAnsi,
                      .answerCaller = answers};
  door.Start(options);
  EXPECT_TRUE(door.WaitForCaller(kTurns));
  EXPECT_TRUE(door.WaitForCaller([](const auto& s) { return s.Cell(12, 27).ch == '>'; }, 5s, "the bar"));
  door.SendCaller("5");
  EXPECT_TRUE(door.WaitForCaller("D\x82le a cualquier tecla para sequir"));
  door.SendCaller("x");
  EXPECT_TRUE(
      door.WaitForCaller([](const auto& s) { return s.Cell(12, 27).ch == '>'; }, 5s, "the menu again"));
  door.SendCaller("6");
  EXPECT_EQ(door.WaitExit().code, 0);
  return door.CallerBytes();
}

// What today's door sent, with the home that now follows every clear.
std::string WithHomes(std::string bytes) {
  const std::string clear = "\x1b[0m\x1b[2J";
  for (std::size_t at = bytes.find(clear); at != std::string::npos; at = bytes.find(clear, at + 1)) {
    bytes.insert(at + clear.size(), "\x1b[H");
  }
  return bytes;
}

TEST(Cp437Caller, GetsTheBytesItAlwaysGotWithAHomeAfterEachClear) {
  const std::string golden = ReadGolden();
  ASSERT_FALSE(golden.empty());
  const std::string expected = WithHomes(golden);
  EXPECT_EQ(MenuSession({{"DOORKIT_CHARSET", "cp437"}}, false), expected);
  // auto with a BBS terminal: the same, after the probe and its erase.
  const std::string probed = MenuSession({}, true);
  const std::string probe = "\x1b[H\x1b[6n\xe2\x95\x90\x1b[6n\x1b[H   \x1b[H";
  ASSERT_EQ(probed.rfind(probe, 0), 0u);
  EXPECT_EQ(probed.substr(probe.size()), expected);
}

}  // namespace
