// The door's start-up as a caller and a sysop meet it: the command-line forms, the drop files of
// every kind, the plain-text caller, a missing drop file, a local session and bad drop files.
#include <dirent.h>

#include <set>

#include <gtest/gtest.h>

#include "door_fixture.h"
#include "doorkit/platform/cp437.h"

namespace {

using qvtest::CallerKind;
using qvtest::DoorOptions;
using qvtest::DoorProcess;

constexpr std::string_view kPrompt = "Modo local detectado. Escriba su nombre completo ";

std::set<std::string> Listing(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

// Answers what the door asks until it ends, as a patient caller and sysop would: 6 at the menu
// (back to the BBS), Enter anywhere else (a prompt, a notice).
qvtest::ExitStatus PressOnUntilTheEnd(DoorProcess& door) {
  for (int i = 0; i < 20 && door.Running(); ++i) {
    door.Pump();
    const bool atMenu = door.Console().Contains(e2e::kMenuTitle) || door.Caller().Contains(e2e::kMenuTitle);
    // A name is asked until one is typed: an Enter alone would be asked again.
    const bool atName = door.Console().Contains(kPrompt) || door.Caller().Contains(kPrompt);
    const char* key = atMenu ? "6" : atName ? "Ana\r" : "\r";
    // One key a turn, from the side the door listens to: two would answer two questions.
    if (door.Console().RowText(25).find("Local Mode") != std::string::npos || door.CallerBytes().empty()) {
      door.SendConsole(key);
    } else {
      door.SendCaller(key);
    }
    (void)door.WaitUntil([&] { return !door.Running(); }, std::chrono::milliseconds(300), "the end");
  }
  return door.WaitExit();
}

std::string PcBoardSys(std::string_view name, uint16_t minutes) {
  std::string b(128, ' ');
  b[11] = 'Y';
  b.replace(18, 5, "14400");
  b.replace(84, name.size(), name);
  b[109] = static_cast<char>(minutes & 0xFF);
  b[110] = static_cast<char>(minutes >> 8);
  b[125] = '1';
  return b;
}

enum class Outcome { Identified, NamePrompt, Error, PlainRefused };

struct StartCase {
  const char* label;
  std::string file;  // drop file written in the game directory ("" for none)
  std::string content;
  std::string arg;  // the command line; "@" stands for the game directory
  Outcome outcome;
  std::string status;      // row 25 from column 2 (Identified), or the error's path part (Error)
  std::string connection;  // row 25 from column 55
  std::string minutes;     // row 25 from column 72
};

std::string Expand(const std::string& s, const std::string& dir) {
  std::string out;
  for (char c : s) {
    if (c == '@')
      out += dir;
    else
      out += c;
  }
  return out;
}

std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.label; }

class StartUp : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartUp, CommandLineAndDropFile) {
  const StartCase& c = GetParam();
  DoorProcess door;
  if (!c.file.empty()) door.Dir().WriteFile(c.file, c.content);
  const std::string dir = door.Dir().Path();
  DoorOptions options;
  if (!c.arg.empty()) options.args = {Expand(c.arg, dir)};
  door.Start(options);
  const auto before = Listing(dir);

  switch (c.outcome) {
    case Outcome::Error: {
      const std::string line =
          "ERROR: " + Upper(Expand(c.status, dir)) + " not found or BBS type not recognized.";
      // The line is longer than a row: look for it in what the console received.
      EXPECT_TRUE(door.WaitUntil([&] { return door.ConsoleBytes().find(line) != std::string::npos; },
                                 qvtest::kDefaultTimeout, line));
      const auto status = door.WaitExit();
      EXPECT_TRUE(status.exited && status.code == 0) << status.Describe();
      EXPECT_EQ(door.CallerBytes(), "") << "nothing reaches the caller";
      auto after = Listing(dir);
      after.erase("stderr.txt");
      auto expected = before;
      expected.erase("stderr.txt");
      // Nothing but the sysop's log, which says why.
      expected.insert("espqorv.log");
      EXPECT_EQ(after, expected) << "no file written";
      EXPECT_NE(door.Dir().ReadFile("espqorv.log").find("] fault: drop file "), std::string::npos)
          << door.Dir().ReadFile("espqorv.log");
      return;
    }
    case Outcome::PlainRefused: {
      EXPECT_TRUE(door.WaitForCaller("Lo lamento, necesita gráficos ANSI para usar este programa."_cp));
      EXPECT_EQ(door.Caller().Cursor().row, 1);
      door.SendCaller("x y\x1b");
      EXPECT_FALSE(
          door.WaitUntil([&] { return !door.Running(); }, std::chrono::milliseconds(300), "the end"));
      door.SendCaller("\r");
      const auto status = door.WaitExit();
      EXPECT_TRUE(status.exited && status.code == 0) << status.Describe();
      EXPECT_EQ(door.CallerBytes().find("\x1b["), std::string::npos) << "a plain-text caller gets no ANSI";
      return;
    }
    case Outcome::NamePrompt:
      ASSERT_TRUE(door.WaitForConsole(kPrompt));
      EXPECT_TRUE(door.WaitForConsole(c.connection.substr(0, 17)));
      break;
    case Outcome::Identified:
      EXPECT_TRUE(door.WaitForConsole(e2e::kMenuTitle));
      // The connection text has 17 columns before the minutes at column 72 write over it.
      EXPECT_TRUE(door.WaitForConsole([&](const qvtest::ScreenOracle& s) {
        const std::string shown = c.connection.substr(0, 17);
        return s.RowText(25).substr(1, c.status.size()) == c.status &&
               s.RowText(25).substr(54, shown.size()) == shown &&
               s.RowText(25).substr(71, c.minutes.size()) == c.minutes;
      }));
      EXPECT_FALSE(door.Console().Contains(kPrompt));
      break;
  }
  const auto status = PressOnUntilTheEnd(door);
  EXPECT_TRUE(status.exited && status.code == 0) << status.Describe();
}

std::string DorInfo(std::string_view port, std::string_view graphics) {
  return "Test BBS\r\nSy\r\nSop\r\n" + std::string(port) +
         "\r\n19200 BAUD,N,8,1\r\n0\r\nANA\r\nLOPEZ\r\nMadrid\r\n" + std::string(graphics) +
         "\r\n100\r\n45\r\n";
}

std::string ChainTxt(std::string_view seconds) {
  std::string out;
  for (int line = 1; line <= 29; ++line) {
    if (line == 3)
      out += "PEDRO GIL";
    else if (line == 14)
      out += "1";
    else if (line == 16)
      out += seconds;
    else if (line == 20)
      out += "2400";
    else if (line == 21)
      out += "2";
    else
      out += "x";
    out += "\r\n";
  }
  return out;
}

std::string CallInfo(std::string_view speedCode, std::string_view where) {
  std::string out;
  for (int line = 1; line <= 29; ++line) {
    if (line == 1)
      out += "LUIS REY";
    else if (line == 2)
      out += speedCode;
    else if (line == 5)
      out += "20";
    else if (line == 6)
      out += "COLOR";
    else if (line == 28)
      out += where;
    else if (line == 29)
      out += "COM2";
    else
      out += "x";
    out += "\r\n";
  }
  return out;
}

const StartCase kCases[] = {
    {"Setup", "", "", "setup", Outcome::Identified, "Sysop de Here", "Local Mode", " 60 Min."},
    {"EmptyCommandLine", "", "", "", Outcome::NamePrompt, "", "Local Mode", ""},
    {"OnlyAnIrq", "", "", "/3", Outcome::NamePrompt, "", "Local Mode", ""},
    {"SetupWithIrqIsAPath", "", "", "SETUP/2", Outcome::Error, "SETUP", "", ""},
    {"DoorSys", "door.sys", e2e::DoorSys("JOHN o'brien-smith", "Madrid", "30"), "@/door.sys",
     Outcome::Identified, "John O'Brien-Smith de Madrid", "38400 Baud (Fossil)", " 30 Min."},
    {"DoorSysWithIrq", "node1/DOOR.SYS", e2e::DoorSys("Eva", "Cuenca", "20"), "@/node1/door.sys/5",
     Outcome::Identified, "Eva de Cuenca", "38400 Baud (Fossil)", " 20 Min."},
    {"DoorSysRipIsAnsi", "DOOR.SYS", e2e::DoorSys("Eva", "Cuenca", "20", "RIP"), "@/DOOR.SYS",
     Outcome::Identified, "Eva de Cuenca", "38400 Baud", " 20 Min."},
    {"DoorSysPlainText", "DOOR.SYS", e2e::DoorSys("Eva", "Cuenca", "20", "NG"), "@/DOOR.SYS",
     Outcome::PlainRefused, "", "", ""},
    {"DoorSysUnknownAsksTheName", "DOOR.SYS", e2e::DoorSys("UNKNOWN"), "@/DOOR.SYS", Outcome::NamePrompt, "",
     "38400 Baud (Fossil)", ""},
    // Port 0 in a drop file: the caller is on standard input/output, the terminal the BBS gave.
    {"DorInfoPortZero", "dorinfo1.def", DorInfo("COM0", "1"), "@/DORINFO1.DEF", Outcome::Identified,
     "Ana Lopez de ", "19200 BAUD,N,8,1 (Fossil)", " 45 Min."},
    {"DorInfoAvatar", "DORINFO2.DEF", DorInfo("COM2", "2"), "@/DORINFO2.DEF", Outcome::Identified,
     "Ana Lopez de ", "19200 BAUD,N,8,1 (Fossil)", " 45 Min."},
    {"ChainTxt", "CHAIN.TXT", ChainTxt("3600"), "@/CHAIN.TXT", Outcome::Identified, "Pedro Gil de ",
     "2400 (Fossil)", " 60 Min."},
    {"CallInfo", "CALLINFO.BBS", CallInfo("3", "REMOTE"), "@/CALLINFO.BBS", Outcome::Identified,
     "Luis Rey de ", "9600 Baud (Fossil)", " 20 Min."},
    {"CallInfoLocal", "CALLINFO.BBS", CallInfo("4", "LOCAL"), "@/CALLINFO.BBS", Outcome::Identified,
     "Luis Rey de ", "2400 Baud (Fossil)", " 20 Min."},
    {"PcBoardSys", "PCBOARD.SYS", PcBoardSys("MARTA DIEZ", 300), "@/PCBOARD.SYS", Outcome::Identified,
     "Marta Diez de ", "14400 (Fossil)", " 300 Min"},
    // Only the file's name tells its kind, not a directory's.
    {"DoorSysInADirectoryNamedPcBoard", "PCBOARD/DOOR.SYS", e2e::DoorSys("Eva", "Cuenca", "20"),
     "@/PCBOARD/DOOR.SYS", Outcome::Identified, "Eva de Cuenca", "38400 Baud (Fossil)", " 20 Min."},
    {"SfDoors", "SFDOORS.DAT", "1\r\nROSA MAR\r\npw\r\nRosa\r\n14400\r\n1\r\n25\r\nx\r\nx\r\nTRUE\r\nx\r\n",
     "@/SFDOORS.DAT", Outcome::Identified, "Rosa Mar de ", "14400 Baud (Fossil)", " 25 Min."},
    {"InfoBbs", "INFO.BBS", "JUAN SOL\r\n9600\r\n1\r\n10\r\nFALSE\r\nx\r\n15\r\nTRUE\r\nx\r\n", "@/INFO.BBS",
     Outcome::Identified, "Juan Sol de ", "9600 (Fossil)", " 15 Min."},
    {"InfoBbsWithABlankBeforeTheIrq", "INFO.BBS",
     "JUAN SOL\r\n9600\r\n1\r\n10\r\nFALSE\r\nx\r\n15\r\nTRUE\r\nx\r\n", "@/INFO.BBS /5", Outcome::Error,
     "@/INFO.BBS ", "", ""},
    {"DoBbsBatAsksTheName", "DOBBS.BAT", "DOOR.EXE 2400 1\r\n", "@/DOBBS.BAT", Outcome::NamePrompt, "",
     "2400 (Fossil)", ""},
    {"Door32OnStdio", "door32.sys", e2e::Door32Sys("Nora Paz", -1, "33", "1", 0), "@/DOOR32.SYS",
     Outcome::Identified, "Nora Paz de ", "38400 Baud (Fossil)", " 33 Min."},
    {"MissingDropFile", "", "", "@/DOOR.SYS", Outcome::Error, "@/DOOR.SYS", "", ""},
    {"UnknownKindOfFile", "CALLER.TXT", "hola\r\n", "@/CALLER.TXT", Outcome::Error, "@/CALLER.TXT", "", ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, StartUp, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.label); });

TEST(StartUpErrors, AMissingDropFileIsShownOnTheProgramsOwnTerminal) {
  DoorProcess door;
  door.Start({.args = {door.Dir().PathOf("nowhere/DOOR.SYS")}, .caller = CallerKind::kNone});
  const std::string line =
      "ERROR: " + Upper(door.Dir().PathOf("nowhere/DOOR.SYS")) + " not found or BBS type not recognized.";
  EXPECT_TRUE(door.WaitUntil([&] { return door.ConsoleBytes().find(line) != std::string::npos; },
                             qvtest::kDefaultTimeout, line));
  const auto status = door.WaitExit();
  EXPECT_TRUE(status.exited && status.code == 0) << status.Describe();
}

// Where the caller's line is known without the drop file, the caller hears that the door cannot
// start instead of waiting on a silent line, and the BBS gets the error and a status to log.
TEST(StartUpErrors, ACallerOnAKnownLineIsToldTheDoorCannotStart) {
  struct Case {
    const char* label;
    const char* drop;
    CallerKind caller;
    std::vector<std::pair<std::string, std::string>> env;
  } cases[] = {
      {"a socket named by the setting",
       "nowhere/DOOR.SYS",
       CallerKind::kTcp,
       {{"DOORKIT_CONNECTION", "socket:5"}}},
      {"a DOOR32.SYS BBS's standard input and output", "nowhere/door32.sys", CallerKind::kSocketPair, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    DoorProcess door;
    door.Start(
        {.args = {door.Dir().PathOf(c.drop)}, .env = c.env, .caller = c.caller, .socketDescriptor = 5});
    EXPECT_TRUE(door.WaitForCaller("Lo lamento, Quorvel no puede empezar ahora. Avise al sysop."));
    const auto status = door.WaitExit();
    EXPECT_TRUE(status.exited && status.code == 1) << status.Describe();
    EXPECT_EQ(door.Stderr(),
              "ERROR: " + Upper(door.Dir().PathOf(c.drop)) + " not found or BBS type not recognized.\n");
  }
}

TEST(LocalSession, TheNameIsAskedInItsFieldTitleCasedAndShownOnTheStatusRows) {
  DoorProcess door;
  door.Start({.caller = CallerKind::kNone});
  ASSERT_TRUE(door.WaitForConsole(kPrompt));
  const auto at = door.Console().Find(kPrompt);
  ASSERT_TRUE(at);
  EXPECT_EQ(at->row, 12);
  EXPECT_TRUE(e2e::RunHasAttribute(door.Console(), kPrompt, 0x0E));
  for (int c = 0; c < 17; ++c) EXPECT_EQ(door.Console().Cell(12, 50 + c).attr, 0x4E) << c;
  // A name of nothing, or of blanks only, is asked again.
  for (const char* nothing : {"\r", "   \r"}) {
    door.SendConsole(nothing);
    EXPECT_FALSE(door.WaitForConsole(e2e::kMenuTitle, std::chrono::milliseconds(500)));
    EXPECT_TRUE(door.Console().Contains(kPrompt));
    EXPECT_FALSE(door.Console().Contains(" de aquí"_cp));
  }
  door.SendConsole("jOHN o'brien-smith");  // 18 characters: the field takes 17
  ASSERT_TRUE(door.WaitForConsole("jOHN o'brien-smit"));
  door.SendConsole("\r");
  ASSERT_TRUE(door.WaitForConsole("John O'Brien-Smit de aquí"_cp));
  EXPECT_TRUE(e2e::RunHasAttribute(door.Console(), "John O'Brien-Smit de aquí"_cp, 48));
  EXPECT_EQ(door.Console().Find("John O'Brien-Smit")->row, 25);
  EXPECT_TRUE(e2e::RunHasAttribute(door.Console(), "Local Mode", 48));
  EXPECT_TRUE(e2e::RunHasAttribute(
      door.Console(), " Quorvel 2.2 Edicíon Español  [F1]=Salir [F2]=Colgar [F10]=Hablar     (DOS)"_cp, 48));
  EXPECT_EQ(door.Console().Find(" Quorvel 2.2")->row, 24);
  ASSERT_TRUE(door.WaitForConsole(e2e::kMenuTitle));
  door.SendConsole("6");
  const auto status = door.WaitExit();
  EXPECT_TRUE(status.exited && status.code == 0) << status.Describe();
}

struct BadFile {
  const char* label;
  const char* name;
  std::string content;
};

std::string Binary(std::size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (auto& c : s) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 16);
  }
  return s;
}

std::string HugeLines(int lines) {
  std::string s;
  for (int i = 0; i < lines; ++i) s += std::string(100 * 1024, static_cast<char>('A' + i % 26)) + "\r\n";
  return s;
}

void PrintTo(const BadFile& c, std::ostream* os) { *os << c.label; }

class BadDropFile : public ::testing::TestWithParam<BadFile> {};

TEST_P(BadDropFile, NeitherCrashesNorHangs) {
  DoorProcess door;
  door.Dir().WriteFile(GetParam().name, GetParam().content);
  door.Start({.args = {door.Dir().PathOf(GetParam().name)}});
  const auto status = PressOnUntilTheEnd(door);
  EXPECT_TRUE(status.exited && status.code == 0) << status.Describe() << "\n" << door.Stderr();
}

const BadFile kBadFiles[] = {
    {"EmptyDoorSys", "DOOR.SYS", ""},
    {"EmptyPcBoard", "PCBOARD.SYS", ""},
    {"EmptyDoor32", "DOOR32.SYS", ""},
    {"TruncatedDoorSys", "DOOR.SYS", "COM1:\r\n38400\r\n8\r\n"},
    {"TruncatedDorInfo", "DORINFO1.DEF", "BBS\r\nA\r\nB\r\nCOM1\r\n"},
    {"TruncatedPcBoard", "PCBOARD.SYS", std::string(90, 'Y')},
    {"BinaryDoorSys", "DOOR.SYS", Binary(4096, 1)},
    {"BinaryChainTxt", "CHAIN.TXT", Binary(4096, 2)},
    {"BinaryPcBoard", "PCBOARD.SYS", Binary(127, 3)},
    {"BinaryDoor32", "DOOR32.SYS", Binary(4096, 4)},
    {"HugeLinesDoorSys", "DOOR.SYS", HugeLines(20)},
    {"HugeLinesCallInfo", "CALLINFO.BBS", HugeLines(29)},
    {"HugeLineDoBbs", "DOBBS.BAT", HugeLines(1)},
};

INSTANTIATE_TEST_SUITE_P(Files, BadDropFile, ::testing::ValuesIn(kBadFiles),
                         [](const auto& p) { return std::string(p.param.label); });

}  // namespace
