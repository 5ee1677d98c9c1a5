// The door against a hostile caller, a hostile neighbour on the machine and a failing disk: each
// attack or fault is the fixture, the whole program runs against it.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "door_fixture.h"
#include "doorkit/platform/cp437.h"

namespace {

using qvtest::CallerKind;
using qvtest::DoorProcess;
using namespace std::chrono_literals;

const std::string kToday = "12-10-2026";
const std::string kFakeNow = "@2026-12-10 12:00:00";

std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

std::string Headers() {
  return Lines({"\"Last Month\",0,0,0,\"Nadie a\xA3n\"", "\"All Time\",0,0,0,\"Nadie a\xA3n\""});
}

using e2e::PlayOneGame;

// A session in a fixed month (no roll-over clears the score file's players) with this drop file.
void StartOn(DoorProcess& door, const std::string& dropName, const std::string& drop,
             qvtest::DoorOptions options = {}) {
  door.Dir().WriteFile("qqorv.lst", "\"12-01-2026\"\r\n");
  door.Dir().WriteFile(dropName, drop);
  options.args = {door.Dir().PathOf(dropName)};
  options.fakeTime = kFakeNow;
  door.Start(options);
}

bool IsSymlink(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool IsRegular(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// ---- No sysop's console for a caller --------------------------------------------------------------

std::string PcBoardPortZero() {
  std::string b(128, ' ');
  b[11] = 'Y';
  b.replace(18, 5, "14400");
  b.replace(84, 10, "MARTA DIEZ");
  b[109] = 30;
  b[110] = 0;
  b[125] = '0';
  return b;
}

std::string Numbered(int count, const std::vector<std::pair<int, std::string>>& set) {
  std::vector<std::string> lines(static_cast<std::size_t>(count), "x");
  for (const auto& [n, text] : set) lines[static_cast<std::size_t>(n - 1)] = text;
  return Lines(lines);
}

struct PortZero {
  const char* label;
  const char* name;
  std::string content;
  bool asksName;  // the format names nobody: the caller types a name first
};

void PrintTo(const PortZero& c, std::ostream* os) { *os << c.label; }

const PortZero kPortZero[] = {
    {"DoorSysCom0", "DOOR.SYS", e2e::DoorSys("Eva Sanz", "Lugo", "30", "GR", "COM0:"), false},
    {"DoorSysEmptyPort", "DOOR.SYS", e2e::DoorSys("Eva Sanz", "Lugo", "30", "GR", ""), false},
    {"DorInfoCom0", "DORINFO1.DEF",
     Lines({"BBS", "Sy", "Sop", "COM0", "19200 BAUD,N,8,1", "0", "ANA", "LOPEZ", "Madrid", "1", "100", "45"}),
     false},
    {"InfoBbsLocal", "INFO.BBS", Lines({"JUAN SOL", "9600", "1", "10", "TRUE", "x", "15", "TRUE", "x"}),
     false},
    {"CallInfoLocal", "CALLINFO.BBS",
     Numbered(29, {{1, "LUIS REY"}, {2, "4"}, {5, "20"}, {6, "COLOR"}, {28, "LOCAL"}, {29, "COM2"}}), false},
    {"SfDoorsPort0", "SFDOORS.DAT",
     Lines({"1", "ROSA MAR", "pw", "Rosa", "14400", "0", "25", "x", "x", "TRUE", "x"}), false},
    {"ChainTxtPort0", "CHAIN.TXT",
     Numbered(29, {{3, "PEDRO GIL"}, {14, "1"}, {16, "3600"}, {20, "2400"}, {21, "0"}}), false},
    {"PcBoardPort0", "PCBOARD.SYS", PcBoardPortZero(), false},
    {"DoBbsNoPort", "DOBBS.BAT", "DOOR.EXE 2400\r\n", true},
};

class PortZeroSession : public ::testing::TestWithParam<PortZero> {
 protected:
  // The caller on the pseudo-terminal that the BBS gave the door as its standard input/output; no
  // console of the sysop's named. Returns once the caller is at the menu.
  void Start(DoorProcess& door, std::vector<std::pair<std::string, std::string>> env = {}) {
    qvtest::DoorOptions o;
    o.caller = CallerKind::kPty;
    o.console = false;
    o.env = std::move(env);
    StartOn(door, GetParam().name, GetParam().content, o);
  }
  // ESC j is Alt+J on a sysop's terminal; the command would leave its mark in the game directory.
  void TryTheShell(DoorProcess& door) {
    door.SendCaller("\x1bj");
    (void)door.WaitUntil([] { return false; }, 500ms, "a shell to start");
    door.SendCaller("touch ../shell-ran\n");
    (void)door.WaitUntil([&] { return door.Dir().Exists("shell-ran"); }, 1500ms, "the command");
  }
};

TEST_P(PortZeroSession, TheCallersAltJOpensNoShell) {
  DoorProcess door;
  Start(door);
  if (GetParam().asksName) {
    ASSERT_TRUE(door.WaitForCaller("Modo local detectado. Escriba su nombre completo "));
    door.SendCaller("Ana Gil\r");
  }
  // The menu on the terminal, drawn as the caller's screen or (were it the console) as the sysop's.
  ASSERT_TRUE(door.WaitUntil(
      [&] { return door.CallerBytes().find("Volver a Quorvel BBS") != std::string::npos; }, 10s, "the menu"));
  TryTheShell(door);
  EXPECT_FALSE(door.Dir().Exists("shell-ran")) << "a shell ran the caller's command";
  EXPECT_TRUE(door.Caller().Contains(e2e::kMenuTitle))
      << "the terminal is the caller's: the menu is sent there";
  EXPECT_EQ(door.CallerBytes().find("The Sysop has shelled to DOS"), std::string::npos);
  door.CloseCaller();
  const auto status = door.WaitExit();
  EXPECT_TRUE(status.exited && status.code == 0) << status.Describe();
}

INSTANTIATE_TEST_SUITE_P(DropFiles, PortZeroSession, ::testing::ValuesIn(kPortZero),
                         [](const auto& p) { return std::string(p.param.label); });

// The same attack where the sysop has said the terminal is the console: then it is the sysop's
// Alt+J, and the shell runs. This is what shows that the test above would see a shell.
TEST(PortZeroSessionNamedConsole, TheSysopsAltJOpensTheShell) {
  DoorProcess door;
  qvtest::DoorOptions o;
  o.caller = CallerKind::kPty;
  o.console = false;
  o.env = {{"DOORKIT_CONSOLE", "stdio"}};
  StartOn(door, "DOOR.SYS", e2e::DoorSys("Eva Sanz", "Lugo", "30", "GR", "COM0:"), o);
  // The console's drawing of the menu (as UTF-8): keys typed before it would be flushed by it.
  ASSERT_TRUE(
      door.WaitUntil([&] { return door.CallerBytes().find("Volver a Quorvel BBS") != std::string::npos; },
                     10s, "the console drawn on the terminal"));
  EXPECT_NE(door.CallerBytes().find("Local Mode"), std::string::npos);
  door.SendCaller("\x1bj");
  (void)door.WaitUntil([] { return false; }, 500ms, "the shell to start");
  door.SendCaller("touch ../shell-ran\r");
  EXPECT_TRUE(door.WaitUntil([&] { return door.Dir().Exists("shell-ran"); }, 5s, "the command"));
  door.SendCaller("exit\r");
  door.Kill(SIGTERM);
  const auto status = door.WaitExit();
  EXPECT_TRUE(status.exited && status.code == 0) << status.Describe();
}

// ---- Temporary files that cannot be aimed ---------------------------------------------------------

TEST(Temporaries, PlantedLinksAreNeverFollowedAndDeadWritersFilesAreSwept) {
  DoorProcess door;
  qvtest::GameDir outside;  // another directory of the machine, not the game's
  const std::string victim = outside.PathOf("victim");
  outside.WriteFile("victim", "precious\n");
  // Temporaries of nodes killed mid-write: nobody's lock on the one, the process of the other (of
  // the older, unlocked form) gone; a process id above the kernel's largest is nobody's.
  const std::vector<std::string> stale = {".qqorv.sco.tmp.999999.0123456789abcdef",
                                          ".ESPQQ1.ASC.tmp.4194305"};
  for (const std::string& name : stale) door.Dir().WriteFile(name, "half a file");
  // A live writer's temporary (its lock held here) is never taken.
  const std::string live = ".ESPQQ1.ANS.tmp.424242.fedcba9876543210";
  door.Dir().WriteFile(live, "being written");
  const int liveFd = ::open(door.Dir().PathOf(live).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(liveFd, 0);
  ASSERT_EQ(::flock(liveFd, LOCK_EX), 0);

  StartOn(door, "DOOR.SYS", e2e::DoorSys("Eva Sanz"));
  ASSERT_TRUE(door.WaitForCaller(e2e::kMenuTitle));
  // Links at every name the door's temporaries had and might have, planted while it runs.
  const std::string pid = std::to_string(door.Pid());
  std::vector<std::string> planted;
  for (const char* target : {"qqorv.sco", "ESPQQ1.ASC", "ESPQQ1.ANS", "qqorv.lst"}) {
    for (const std::string& suffix : {pid, pid + ".0000000000000000", std::to_string(door.Pid() + 1)}) {
      const std::string name = "." + std::string(target) + ".tmp." + suffix;
      ASSERT_EQ(::symlink(victim.c_str(), door.Dir().PathOf(name).c_str()), 0) << name;
      planted.push_back(name);
    }
  }
  ASSERT_TRUE(PlayOneGame(door));
  EXPECT_TRUE(e2e::LeaveTheMenu(door).exited);

  EXPECT_EQ(outside.ReadFile("victim"), "precious\n") << "a file outside the game directory changed";
  for (const char* name : {"qqorv.sco", "ESPQQ1.ASC", "ESPQQ1.ANS"}) {
    EXPECT_TRUE(IsRegular(door.Dir().PathOf(name))) << name << " is no plain file";
  }
  EXPECT_NE(door.Dir().ReadFile("qqorv.sco").find("\"Eva Sanz\",0,1,1,\"" + kToday + "\""),
            std::string::npos);
  for (const std::string& name : planted)
    EXPECT_TRUE(IsSymlink(door.Dir().PathOf(name))) << name << " was taken";
  for (const std::string& name : stale) EXPECT_FALSE(door.Dir().Exists(name)) << name << " was left";
  EXPECT_TRUE(door.Dir().Exists(live)) << "a live writer's temporary was removed";
  ::close(liveFd);
  // Nothing else of the door's own is left behind.
  for (const auto& e : std::filesystem::directory_iterator(door.Dir().Path())) {
    const std::string name = e.path().filename().string();
    if (name.find(".tmp.") == std::string::npos || name == live) continue;
    EXPECT_TRUE(IsSymlink(e.path().string())) << name << " left behind";
  }
}

// ---- Names are text -------------------------------------------------------------------------------

// No byte below 32 but CR and LF, and no DEL.
::testing::AssertionResult OnlyText(const std::string& bytes, std::string_view what) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if ((b < 32 && b != '\r' && b != '\n') || b == 127) {
      return ::testing::AssertionFailure() << what << " holds byte " << int(b) << " at " << i;
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(Names, ControlBytesReachNeitherTheScoreFileNorTheBulletins) {
  // The BBS wrote what the caller chose as a name: a cursor-report request and AVATAR codes. The
  // caller has played before (under the name as it is stored); a line of an older version still
  // holds such a name.
  const std::string hostile = "eva\x1b[6n\x16\x01\x0e sanz\x7f\x07";
  const std::string older = "\"Viejo\x1b[5mNombre\x16\x02\",300,1,1,\"12-09-2026\"";
  DoorProcess door;
  door.Dir().WriteFile("qqorv.sco", Headers() + Lines({"\"Eva[6n Sanz\",500,1,1,\"12-09-2026\"", older}));
  StartOn(door, "DOOR.SYS", e2e::DoorSys(hostile));
  ASSERT_TRUE(door.WaitForCaller(e2e::kMenuTitle));
  // The door's own questions to the caller's terminal come before its menu.
  const std::size_t atMenu = door.CallerBytes().size();
  ASSERT_TRUE(PlayOneGame(door));
  door.SendCaller("5");  // the top ten, as every caller may view it
  EXPECT_TRUE(door.WaitForCaller("Eva[6n Sanz"));
  door.SendCaller("x");
  ASSERT_TRUE(door.WaitForCaller(e2e::kMenuTitle));
  EXPECT_TRUE(e2e::LeaveTheMenu(door).exited);

  const std::string scores = door.Dir().ReadFile("qqorv.sco");
  EXPECT_EQ(scores, Headers() + Lines({"\"Eva[6n Sanz\",500,1,2,\"" + kToday + "\"", older}));
  const std::string ascii = door.Dir().ReadFile("ESPQQ1.ASC");
  EXPECT_TRUE(OnlyText(ascii, "ESPQQ1.ASC"));
  EXPECT_NE(ascii.find("Eva[6n Sanz"), std::string::npos) << ascii;
  EXPECT_NE(ascii.find("Viejo[5mNombre"), std::string::npos) << ascii;
  const std::string ansi = door.Dir().ReadFile("ESPQQ1.ANS");
  for (const char* sequence : {"\x1b[6n", "\x1b[5m", "\x16"})
    EXPECT_EQ(ansi.find(sequence), std::string::npos);
  EXPECT_NE(ansi.find("Eva[6n Sanz"), std::string::npos);
  EXPECT_NE(ansi.find("Viejo[5mNombre"), std::string::npos);
  EXPECT_EQ(door.CallerBytes().find("\x1b[6n", atMenu), std::string::npos)
      << "the caller's terminal was asked";
}

TEST(Names, ATypedNameKeepsOnlyItsText) {
  DoorProcess door;
  StartOn(door, "DOBBS.BAT", "DOOR.EXE 2400 1\r\n");
  ASSERT_TRUE(door.WaitForCaller("Modo local detectado. Escriba su nombre completo "));
  door.SendCaller("ana\x16\x01 gil\x0e\r");
  ASSERT_TRUE(door.WaitForCaller(e2e::kMenuTitle));
  ASSERT_TRUE(PlayOneGame(door));
  EXPECT_TRUE(e2e::LeaveTheMenu(door).exited);
  const std::string scores = door.Dir().ReadFile("qqorv.sco");
  EXPECT_TRUE(OnlyText(scores, "qqorv.sco"));
  EXPECT_NE(scores.find("\"Ana Gil\",0,1,1,"), std::string::npos) << scores;
}

// ---- Numbers that fit -----------------------------------------------------------------------------

TEST(Numbers, TenMillionMinutesLeftPlay) {
  DoorProcess door;
  StartOn(door, "DOOR.SYS", e2e::DoorSys("Eva Sanz", "Lugo", "9999999"));
  ASSERT_TRUE(door.WaitForCaller(e2e::kMenuTitle));
  EXPECT_TRUE(door.WaitForCaller("Tiempo que le queda en línea: 32767"_cp));
  ASSERT_TRUE(PlayOneGame(door));
  EXPECT_EQ(door.CallerBytes().find("Time Limit Exceeded"), std::string::npos);
  EXPECT_TRUE(e2e::LeaveTheMenu(door).exited);
  EXPECT_NE(door.Dir().ReadFile("qqorv.sco").find("\"Eva Sanz\",0,1,1,"), std::string::npos);
}

TEST(Numbers, TheLowestNumbersInAScoreLineCountAsZero) {
  DoorProcess door;
  door.Dir().WriteFile("qqorv.sco", Headers() + Lines({"\"Eva Sanz\",-2147483648,-2147483648,-2147483648,\"" +
                                                       kToday + "\""}));
  StartOn(door, "DOOR.SYS", e2e::DoorSys("Eva Sanz"));
  ASSERT_TRUE(door.WaitForCaller(e2e::kMenuTitle));
  EXPECT_TRUE(door.WaitForCaller("    Tiene 3 turnos más hoy   "_cp)) << "no turn used today";
  ASSERT_TRUE(PlayOneGame(door));
  EXPECT_TRUE(door.WaitForCaller("    Tiene 2 turnos más hoy   "_cp));
  EXPECT_TRUE(e2e::LeaveTheMenu(door).exited);
  EXPECT_EQ(door.Dir().ReadFile("qqorv.sco"), Headers() + Lines({"\"Eva Sanz\",0,1,1,\"" + kToday + "\""}));
}

// ---- One bound ------------------------------------------------------------------------------------

TEST(OneBound, ALineOfTheLimitIsTheCallersAndALongerOneIsNobodys) {
  // Padded with a sixth item to exactly 4096 bytes (and one more), line ends not counted.
  auto padded = [](std::size_t length, int score) {
    std::string line = "\"Eva Sanz\"," + std::to_string(score) + ",1,1,\"12-09-2026\",\"";
    line += std::string(length - line.size() - 1, 'p') + "\"";
    return line;
  };
  const std::string tooLong = padded(4097, 900), atLimit = padded(4096, 40);
  ASSERT_EQ(atLimit.size(), 4096u);
  DoorProcess door;
  door.Dir().WriteFile("qqorv.sco", Headers() + Lines({tooLong, atLimit}));
  StartOn(door, "DOOR.SYS", e2e::DoorSys("Eva Sanz"));
  ASSERT_TRUE(door.WaitForCaller(e2e::kMenuTitle));
  ASSERT_TRUE(PlayOneGame(door));
  EXPECT_TRUE(e2e::LeaveTheMenu(door).exited);
  EXPECT_EQ(door.Dir().ReadFile("qqorv.sco"),
            Headers() + Lines({tooLong, "\"Eva Sanz\",40,1,2,\"" + kToday + "\""}));
  EXPECT_EQ(door.Dir().ReadFile("ESPQQ1.ASC").find(" 900"), std::string::npos) << "the long line ranked";
}

// ---- Failures that speak --------------------------------------------------------------------------

TEST(Failures, AFileSizeLimitEndsTheSessionWithTheMessageAndTheOldScoreFileWhole) {
  std::vector<std::string> players;
  for (int i = 0; i < 200; ++i)
    players.push_back("\"Jugador " + std::to_string(i) + "\",10,1,1,\"12-09-2026\"");
  const std::string scores = Headers() + Lines(players);
  ASSERT_GT(scores.size(), 4096u);
  DoorProcess door;
  door.Dir().WriteFile("qqorv.sco", scores);
  qvtest::DoorOptions o;
  o.fileSizeLimit = 4096;
  StartOn(door, "DOOR.SYS", e2e::DoorSys("Eva Sanz"), o);
  ASSERT_TRUE(door.WaitForCaller(e2e::kMenuTitle));
  ASSERT_TRUE(e2e::GiveUpAPuzzle(door));
  EXPECT_TRUE(door.WaitForCaller("Quorvel no puede usar sus ficheros:"_cp));
  EXPECT_TRUE(door.WaitUntil([&] { return door.CallerBytes().find("File too large") != std::string::npos; },
                             10s, "the reason"));
  door.SendCaller("x");
  const auto status = door.WaitExit();
  EXPECT_TRUE(status.exited && status.code == 0) << status.Describe();
  EXPECT_EQ(door.Dir().ReadFile("qqorv.sco"), scores);
  for (const auto& e : std::filesystem::directory_iterator(door.Dir().Path())) {
    EXPECT_EQ(e.path().filename().string().find(".tmp."), std::string::npos) << e.path() << " left behind";
  }
}

// ---- The drop file named is the one read ----------------------------------------------------------

TEST(DropFilePath, OfTwoNamesThatDifferInCaseTheOneNamedIsRead) {
  for (const auto& [given, name] :
       {std::pair<std::string, std::string>{"node1/door.sys", "Eva Sanz"}, {"NODE1/DOOR.SYS", "Otro Nodo"}}) {
    SCOPED_TRACE(given);
    DoorProcess door;
    door.Dir().WriteFile("node1/door.sys", e2e::DoorSys("Eva Sanz"));
    door.Dir().WriteFile("NODE1/DOOR.SYS", e2e::DoorSys("Otro Nodo"));
    door.Dir().WriteFile("qqorv.lst", "\"12-01-2026\"\r\n");
    door.Start({.args = {door.Dir().PathOf(given)}, .fakeTime = kFakeNow});
    ASSERT_TRUE(door.WaitForCaller(e2e::kMenuTitle));
    EXPECT_TRUE(door.WaitForConsole(name + " de Madrid"));
    ASSERT_TRUE(PlayOneGame(door));
    EXPECT_TRUE(e2e::LeaveTheMenu(door).exited);
    EXPECT_NE(door.Dir().ReadFile("qqorv.sco").find("\"" + name + "\",0,1,1,"), std::string::npos);
  }
}

TEST(DropFilePath, ADoorSysInADirectoryNamedPcBoardPlays) {
  DoorProcess door;
  StartOn(door, "pcboard/DOOR.SYS", e2e::DoorSys("Eva Sanz"));
  ASSERT_TRUE(door.WaitForCaller(e2e::kMenuTitle));
  ASSERT_TRUE(PlayOneGame(door));
  EXPECT_TRUE(e2e::LeaveTheMenu(door).exited);
  EXPECT_NE(door.Dir().ReadFile("qqorv.sco").find("\"Eva Sanz\",0,1,1,\"" + kToday + "\""),
            std::string::npos);
}

}  // namespace
