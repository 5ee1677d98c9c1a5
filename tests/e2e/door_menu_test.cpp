// The game's home as a caller meets it: the turns the menu offers from a fixture score file on a
// fixed date, the answers of choices 1 to 3, the light-bar menu over the caller's line, the exit
// with the bulletins, the month's roll-over, several nodes at once, and a score file held by
// another node.
#include <sys/file.h>

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "door_fixture.h"
#include "doorkit/platform/cp437.h"

namespace {

using qvtest::DoorOptions;
using qvtest::DoorProcess;
using namespace std::chrono_literals;

const std::string kAnyKey = std::string("Déle a cualquier tecla para sequir"_cp);
const std::string kPlayTodayFirst =
    std::string("Debe jugar los turnos de hoy antes de poder adelantar o compensar turnos."_cp);
const std::string kNothingToMakeUp = "No tiene turnos para comensar.";
const std::string kNoTurnsToday = "Lo lamento, ya ha jugado todos sus turnos por hoy.";

std::string Config(int turnsPerDay) {
  return "\"Test BBS\"\r\n\"\"\r\n0\r\n\"\"\r\n\"\"\r\n" + std::to_string(turnsPerDay) + "\r\n5\r\n";
}

struct Line {
  std::string name;
  int score, today, month;
  std::string date;
};

std::string ScoreFile(const std::vector<Line>& players, const std::string& lastName = "Nadie aún",
                      int lastBest = 0) {
  const std::string nobody = std::string("Nadie aún"_cp);
  const std::string holder = lastName == "Nadie aún" ? nobody : lastName;
  std::string s = "\"Last Month\",0," + std::to_string(lastBest) + ",0,\"" + holder + "\"\r\n";
  s += "\"All Time\",0," + std::to_string(lastBest) + ",0,\"" + holder + "\"\r\n";
  for (const auto& p : players) {
    s += "\"" + p.name + "\"," + std::to_string(p.score) + "," + std::to_string(p.today) + "," +
         std::to_string(p.month) + ",\"" + p.date + "\"\r\n";
  }
  return s;
}

// A door for the caller Eva Sanz on date (MM-DD-YYYY), at its menu.
void StartAtTheMenu(DoorProcess& door, const std::string& date, int turnsPerDay,
                    const std::vector<Line>& players) {
  door.Dir().WriteFile("espqorv.cfg", Config(turnsPerDay));
  door.Dir().WriteFile("qqorv.lst", "\"" + date.substr(0, 2) + "-01-" + date.substr(6) + "\"\r\n");
  door.Dir().WriteFile("qqorv.sco", ScoreFile(players));
  door.Dir().WriteFile("DOOR.SYS", e2e::DoorSys("Eva Sanz", "Lugo", "60"));
  const std::string fake =
      "@" + date.substr(6) + "-" + date.substr(0, 2) + "-" + date.substr(3, 2) + " 12:00:00";
  door.Start({.args = {door.Dir().PathOf("DOOR.SYS")}, .fakeTime = fake});
  ASSERT_TRUE(door.WaitForCaller(e2e::kMenuTitle));
}

struct Answer {
  std::string key;       // the menu choice
  std::string expected;  // a text of its answer screen
  std::string second;    // a second text that must be there ("" for none)
  std::string leave;     // the key that goes back to the menu
};

struct TurnCase {
  const char* label;
  std::string date;
  int turnsPerDay;
  std::vector<Line> players;
  std::string today;   // row 20 text
  std::string missed;  // row 21 text, "" when the row must be empty
  std::vector<Answer> answers;
};

void PrintTo(const TurnCase& c, std::ostream* os) { *os << c.label; }

class Turns : public ::testing::TestWithParam<TurnCase> {};

TEST_P(Turns, MenuAndAnswers) {
  const TurnCase& c = GetParam();
  DoorProcess door;
  StartAtTheMenu(door, c.date, c.turnsPerDay, c.players);
  auto menuShows = [&](const qvtest::ScreenOracle& s) {
    const bool missedRight =
        c.missed.empty() ? s.RowTextTrimmed(21).empty() : s.RowText(21).find(c.missed) != std::string::npos;
    return s.RowText(20).find(c.today) != std::string::npos && missedRight;
  };
  EXPECT_TRUE(door.WaitForCaller(menuShows, 10s, "the menu's turns"));
  for (const Answer& a : c.answers) {
    door.SendCaller(a.key);
    EXPECT_TRUE(door.WaitForCaller(a.expected)) << "choice " << a.key;
    if (!a.second.empty()) {
      EXPECT_TRUE(door.WaitForCaller(a.second)) << "choice " << a.key;
    }
    door.SendCaller(a.leave);
    EXPECT_TRUE(door.WaitForCaller([&](const auto& s) { return s.Contains(e2e::kMenuTitle) && menuShows(s); },
                                   10s, "back at the menu"));
  }
  door.SendCaller("6");
  const auto status = door.WaitExit();
  EXPECT_TRUE(status.exited && status.code == 0) << status.Describe();
}

const std::string kAskAdvance = std::string("¿Quire jugar uno ahora? (S)í o (N)o"_cp);
const std::string kAskMakeUp = std::string("¿Le gustaría compensar uno ahora? (S)í o (N)o"_cp);
const std::string kMore = std::string(" turnos más hoy"_cp);

const TurnCase kTurnCases[] = {
    {"NewCallerOnTheTenth",
     "12-10-2026",
     3,
     {},
     "Tiene 3" + kMore,
     "Tiene 27 turnos perdidos para compensar",
     {{"2", kPlayTodayFirst, kAnyKey, "x"}, {"3", kPlayTodayFirst, "", "x"}}},
    {"TwoOfThreePlayedWithMissedTurns",
     "12-10-2026",
     3,
     {{"Eva Sanz", 500, 2, 20, "12-10-2026"}},
     "Tiene 1" + kMore,
     "Tiene 9 turnos perdidos",
     {{"2", kPlayTodayFirst, "", "x"}, {"3", kPlayTodayFirst, "", "x"}}},
    {"TwoOfThreePlayedNoMissedTurns",
     "12-10-2026",
     3,
     {{"Eva Sanz", 500, 2, 29, "12-10-2026"}},
     "Tiene 1" + kMore,
     "",
     {{"2", kNothingToMakeUp, "", "x"}, {"3", kPlayTodayFirst, "", "x"}}},
    {"AllOfTodayNoMissedTurns",
     "12-10-2026",
     3,
     {{"Eva Sanz", 900, 3, 30, "12-10-2026"}},
     "Tiene 0" + kMore,
     "",
     {{"1", kNoTurnsToday,
       "Por favor, vuelva a intentarlo ma\xa4"
       "ana.",
       "x"},
      {"2", kNothingToMakeUp, "", "x"},
      {"3", "Le quedan 63 turnos este mes.", kAskAdvance, "n"}}},
    {"AllOfTodayWithMissedTurns",
     "12-10-2026",
     3,
     {{"Eva Sanz", 900, 3, 24, "12-10-2026"}},
     "Tiene 0" + kMore,
     "Tiene 6 turnos perdidos",
     {{"2", "Le quedan  6 turnos por compensar este mes.", kAskMakeUp, "\r"},
      {"3", "Debe jugar todos los turnos de hoy y los perdidos antes de adelantar turnos.", "", "x"}}},
    {"QuotaNearlyUsed", "12-30-2026", 3, {{"Eva Sanz", 900, 0, 92, "12-29-2026"}}, "Tiene 1" + kMore, "", {}},
    {"FebruaryCountsTwentyNineDaysInACommonYear",
     "02-28-2027",
     3,
     {{"Eva Sanz", 0, 3, 84, "02-28-2027"}},
     "Tiene 0" + kMore,
     "",
     {{"3", "Le quedan 3 turnos este mes.", kAskAdvance, "N"}}},
    {"OnlyTheFirstOfTwoLinesCounts",
     "12-10-2026",
     3,
     {{"Eva Sanz", 100, 3, 30, "12-10-2026"}, {"Eva Sanz", 0, 0, 0, "01-01-2026"}},
     "Tiene 0" + kMore,
     "",
     {{"1", kNoTurnsToday, "", "x"}}},
    {"AdvancedTurnsHideTheMissedRow",
     "12-10-2026",
     3,
     {{"Eva Sanz", 0, 3, 40, "12-10-2026"}},
     "Tiene 0" + kMore,
     "",
     {{"3", "Le quedan 53 turnos este mes.", kAskAdvance, "x"}}},
    {"AGrantedTurnComesBackToTheMenu", "12-10-2026", 3, {}, "Tiene 3" + kMore, "Tiene 27", {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, Turns, ::testing::ValuesIn(kTurnCases),
                         [](const auto& p) { return std::string(p.param.label); });

TEST(MainMenu, TheCallersCursorKeysDriveTheBarAndChoiceSixShowsTheBulletinsBeforeTheEnd) {
  DoorProcess door;
  door.Dir().WriteFile("ESPQQ1.ANS", "\x1b[1;33mLOS DIEZ MEJORES\x1b[0m\r\n");
  door.Dir().WriteFile("ESPQQ1.ASC", "LOS DIEZ MEJORES (texto)\r\n");
  door.Dir().WriteFile("qorvibbs.ANS", "LIGA: PUNTUACIONES\r\n");
  door.Dir().WriteFile("ibbshof.ans", "LIGA: CUADRO DE HONOR\r\n");
  StartAtTheMenu(door, "12-10-2026", 3, {});
  // The bar: down five times from 1 reaches 6, up once comes back to 5, down again to 6.
  auto barOn = [&](int item) {
    return [item](const qvtest::ScreenOracle& s) { return s.Cell(11 + item, 27).ch == '>'; };
  };
  ASSERT_TRUE(door.WaitForCaller(barOn(1), 5s, "the bar on 1"));
  door.SendCaller("\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B");
  EXPECT_TRUE(door.WaitForCaller(barOn(6), 5s, "the bar on 6"));
  door.SendCaller("\x1b[A");
  EXPECT_TRUE(door.WaitForCaller(barOn(5), 5s, "the bar on 5"));
  door.SendCaller("\x1b[B");
  EXPECT_TRUE(door.WaitForCaller(barOn(6), 5s, "the bar on 6 again"));
  door.SendCaller("\r");
  EXPECT_TRUE(door.WaitForCaller("LOS DIEZ MEJORES"));
  EXPECT_FALSE(door.Caller().Contains("(texto)")) << "an ANSI caller gets the ANSI form";
  EXPECT_TRUE(door.WaitForCaller(kAnyKey));
  door.SendCaller("x");
  // A key that arrives while a bulletin is still being sent is the display's (it swallows what is
  // not its pause or stop key): let each one finish before the key that goes on.
  auto settle = [&] { (void)door.WaitUntil([] { return false; }, 300ms, "the display to finish"); };
  EXPECT_TRUE(door.WaitForCaller("LIGA: PUNTUACIONES"));
  settle();
  door.SendCaller("x");
  EXPECT_TRUE(door.WaitForCaller("LIGA: CUADRO DE HONOR"));
  settle();
  door.SendCaller("x");
  const auto status = door.WaitExit();
  EXPECT_TRUE(status.exited && status.code == 0) << status.Describe();
  EXPECT_EQ(e2e::Utf8OnTheLine(door.CallerBytes()), std::string::npos) << "the menu is code page 437";
}

TEST(MainMenu, HotKeyFourShowsTheShippedInstructions) {
  DoorProcess door;
  StartAtTheMenu(door, "12-10-2026", 3, {});
  door.SendCaller("4");
  EXPECT_TRUE(door.WaitForCaller("Instrucciones del juego"));
  EXPECT_TRUE(door.WaitForCaller("More Y/n? "));
  door.SendCaller("n");
  EXPECT_TRUE(door.WaitForCaller(kAnyKey));
  door.SendCaller("x");
  EXPECT_TRUE(door.WaitForCaller(e2e::kMenuTitle));
  door.SendCaller("6");
  EXPECT_EQ(door.WaitExit().code, 0);
}

// Every line of the shipped instructions reaches the caller's screen: each page, the last one
// too, stands whole when its prompt ("More", then the prompt for a key) comes, and no prompt is
// drawn over it.
TEST(MainMenu, EveryLineOfTheInstructionsReachesTheCallersScreen) {
  DoorProcess door;
  StartAtTheMenu(door, "12-10-2026", 3, {});
  const std::string text = door.Dir().ReadFile("qqorvesp.ins");
  std::set<std::string> seen;
  auto trimmed = [](std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
    return s;
  };
  auto look = [&] {
    for (int row = 1; row <= 25; ++row) seen.insert(trimmed(door.Caller().RowText(row)));
  };
  auto count = [&](const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = door.CallerBytes().find(what); at != std::string::npos;
         at = door.CallerBytes().find(what, at + 1)) {
      ++n;
    }
    return n;
  };
  const std::string more = "More Y/n? ";
  const std::size_t before = count(more);
  door.SendCaller("4");
  for (std::size_t page = 1;; ++page) {
    ASSERT_TRUE(door.WaitUntil([&] { return count(more) == before + page || count(kAnyKey) > 0; },
                               qvtest::kDefaultTimeout, "the page's prompt"));
    look();
    if (count(kAnyKey) > 0) break;
    ASSERT_LT(page, 10u);
    door.SendCaller("\r");
  }
  std::size_t lines = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = trimmed(text.substr(start, end - start));
    start = end + 1;
    if (line.empty()) continue;
    ++lines;
    EXPECT_TRUE(seen.count(line)) << "never on the caller's screen whole: \"" << line << "\"\n"
                                  << door.Caller().Dump();
  }
  EXPECT_GT(lines, 40u);
  door.SendCaller("x");
  EXPECT_TRUE(door.WaitForCaller(e2e::kMenuTitle));
  door.SendCaller("6");
  EXPECT_EQ(door.WaitExit().code, 0);
}

// ---- the month's roll-over -----------------------------------------------------------------

// A game directory at the end of November with two players.
void GameDirFor(DoorProcess& door) {
  door.Dir().WriteFile("espqorv.cfg", Config(3));
  door.Dir().WriteFile("qqorv.lst", "\"11-30-2026\"\r\n");
  door.Dir().WriteFile("qqorv.sco", ScoreFile({{"Eva Sanz", 900, 1, 20, "11-30-2026"},
                                               {"Juan Sol", 400, 1, 10, "11-29-2026"}}));
}

std::string Read(DoorProcess& door, const char* name) { return door.Dir().ReadFile(name); }

TEST(MonthRollOver, ANewMonthClosesTheOldOneOnce) {
  DoorProcess door;
  door.Dir().WriteFile("espqorv.cfg", Config(3));
  door.Dir().WriteFile("qqorv.lst", "\"11-29-2026\"\r\n");
  door.Dir().WriteFile("ibbs.cfg", "node\r\n");
  door.Dir().WriteFile("qqorv.sco",
                       "\"Last Month\",0,700,0,\"Luis Rey\"\r\n\"All Time\",0,1500,0,\"Ana Paz\"\r\n"
                       "\"Eva Sanz\",1200,1,20,\"11-28-2026\"\r\n\"Juan Sol\",1600,2,22,\"11-29-2026\"\r\n"
                       "\"Rosa Mar\",1600,1,9,\"11-27-2026\"\r\n");
  door.Dir().WriteFile("DOOR.SYS", e2e::DoorSys("Eva Sanz", "Lugo", "60"));
  door.Start({.args = {door.Dir().PathOf("DOOR.SYS")}, .fakeTime = "@2026-12-01 09:00:00"});
  EXPECT_TRUE(door.WaitForCaller("Parece que es el primero en jugar este mes. Reseteando ficheros...."));
  ASSERT_TRUE(door.WaitForCaller(e2e::kMenuTitle));
  door.SendCaller("6");
  EXPECT_EQ(door.WaitExit().code, 0);
  // The first of the tied best totals wins; the all-time best moves only when beaten.
  EXPECT_EQ(Read(door, "qqorv.sco"),
            "\"Last Month\",0,1600,0,\"Juan Sol\"\r\n\"All Time\",0,1600,0,\"Juan Sol\"\r\n");
  EXPECT_EQ(Read(door, "qqorv.lst"), "\"12-01-2026\"\r\n");
  EXPECT_EQ(Read(door, "lasthigh.net"), "\"Last Month\",0,1600,0,\"Juan Sol\"\r\n");
}

TEST(MonthRollOver, WithoutALeagueNoLastHighAndTheSameMonthAYearLaterNoReset) {
  DoorProcess door;
  door.Dir().WriteFile("espqorv.cfg", Config(3));
  door.Dir().WriteFile("qqorv.lst", "\"12-05-2025\"\r\n");
  const std::string scores = ScoreFile({{"Eva Sanz", 300, 1, 3, "12-05-2025"}});
  door.Dir().WriteFile("qqorv.sco", scores);
  door.Dir().WriteFile("DOOR.SYS", e2e::DoorSys("Eva Sanz", "Lugo", "60"));
  door.Start({.args = {door.Dir().PathOf("DOOR.SYS")}, .fakeTime = "@2026-12-10 09:00:00"});
  ASSERT_TRUE(door.WaitForCaller(e2e::kMenuTitle));
  EXPECT_FALSE(door.Caller().Contains("Reseteando"));
  door.SendCaller("6");
  EXPECT_EQ(door.WaitExit().code, 0);
  EXPECT_EQ(Read(door, "qqorv.sco"), scores);
  EXPECT_FALSE(door.Dir().Exists("lasthigh.net"));
}

TEST(MonthRollOver, EightNodesStartingTogetherResetOnce) {
  // Eight doors on one game directory, started together on the first of a new month. The first
  // node's directory is the game's; the others run its program through a shell, so that the door
  // finds its files there too.
  std::vector<std::unique_ptr<DoorProcess>> doors;
  for (int node = 1; node <= 8; ++node) doors.push_back(std::make_unique<DoorProcess>());
  GameDirFor(*doors[0]);
  const std::string dir = doors[0]->Dir().Path();
  for (int node = 1; node <= 8; ++node) {
    const std::string drop = dir + "/node" + std::to_string(node) + "/DOOR.SYS";
    doors[0]->Dir().WriteFile("node" + std::to_string(node) + "/DOOR.SYS",
                              e2e::DoorSys("Caller " + std::to_string(node), "Lugo", "60"));
    DoorOptions options{.args = {drop}, .fakeTime = "@2026-12-01 08:00:00"};
    if (node > 1) {
      options.program = "/bin/sh";
      options.args = {"-c", "exec \"$0\" \"$1\"", dir + "/espqorv", drop};
      options.gameFiles = "";
    }
    doors[static_cast<std::size_t>(node - 1)]->Start(options);
  }
  for (auto& door : doors) ASSERT_TRUE(door->WaitForCaller(e2e::kMenuTitle, 20s));
  for (auto& door : doors) door->SendCaller("6");
  for (auto& door : doors) EXPECT_EQ(door->WaitExit(20s).code, 0);
  // A second reset would have closed an empty month over the first one's result.
  EXPECT_EQ(doors[0]->Dir().ReadFile("qqorv.sco"),
            "\"Last Month\",0,900,0,\"Eva Sanz\"\r\n\"All Time\",0,900,0,\"Eva Sanz\"\r\n");
  EXPECT_EQ(doors[0]->Dir().ReadFile("qqorv.lst"), "\"12-01-2026\"\r\n");
}

TEST(Nodes, AScoreFileHeldByAnotherNodeIsWaitedForAndThenRead) {
  DoorProcess door;
  door.Dir().WriteFile("espqorv.cfg", Config(3));
  door.Dir().WriteFile("qqorv.lst", "\"12-01-2026\"\r\n");
  door.Dir().WriteFile("qqorv.sco", ScoreFile({{"Eva Sanz", 900, 3, 30, "12-10-2026"}}));
  door.Dir().WriteFile("DOOR.SYS", e2e::DoorSys("Eva Sanz", "Lugo", "60"));
  const int held = open(door.Dir().PathOf("qqorv.sco").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  door.Start({.args = {door.Dir().PathOf("DOOR.SYS")}, .fakeTime = "@2026-12-10 12:00:00"});
  // The door waits at its look-up: no menu while the other node holds the file.
  EXPECT_FALSE(door.WaitForCaller(e2e::kMenuTitle, 1500ms));
  EXPECT_TRUE(door.Running());
  close(held);
  EXPECT_TRUE(
      door.WaitForCaller([](const auto& s) { return s.Contains("Tiene 0"); }, 10s, "the menu from the file"));
  door.SendCaller("6");
  EXPECT_EQ(door.WaitExit().code, 0);
}

TEST(Nodes, ACallerWhoHangsUpWhileTheNodeWaitsForAHeldFileEndsThatNodeAtOnce) {
  // The score file (at the look-up) and the data lock (at the month's check on a new day) held by
  // another node: the caller hangs up meanwhile, and the node ends while the other still holds it.
  for (const char* heldFile : {"qqorv.sco", "qqorv.lck"}) {
    SCOPED_TRACE(heldFile);
    DoorProcess door;
    door.Dir().WriteFile("espqorv.cfg", Config(3));
    door.Dir().WriteFile("qqorv.lst", "\"12-01-2026\"\r\n");
    door.Dir().WriteFile("qqorv.sco", ScoreFile({{"Eva Sanz", 900, 3, 30, "12-10-2026"}}));
    door.Dir().WriteFile("qqorv.lck", "");
    door.Dir().WriteFile("DOOR.SYS", e2e::DoorSys("Eva Sanz", "Lugo", "60"));
    const int held = open(door.Dir().PathOf(heldFile).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    door.Start({.args = {door.Dir().PathOf("DOOR.SYS")}, .fakeTime = "@2026-12-10 12:00:00"});
    EXPECT_FALSE(door.WaitForCaller(e2e::kMenuTitle, 1000ms));
    ASSERT_TRUE(door.Running());
    door.CloseCaller();
    EXPECT_TRUE(door.WaitForConsole("No Carrier, Communication Lost.", 5s));
    const auto status = door.WaitExit(5s);
    EXPECT_TRUE(status.exited && status.code == 0) << status.Describe();
    close(held);
  }
}

}  // namespace
