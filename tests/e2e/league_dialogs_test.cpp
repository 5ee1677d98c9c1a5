// The SETUP and SETUPHUB dialogs as a sysop answers them: typed on a terminal (a pseudo-terminal
// read back through libvterm) and fed from a script through a pipe. Each scenario runs both ways
// and must leave the same files.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "doorkit/platform/cp437.h"
#include "league_fixture.h"
#include "tests/support/door_process.h"

namespace {

using namespace std::chrono_literals;

// Prompts as the sysop's terminal shows them (UTF-8).
constexpr const char* kGameId = "Su indentificativo de juego (ej. QORV002. Recíbala de su hub)..> ";
constexpr const char* kOwnAddress = "Su dirección net ( ej. 1:2468/13 )..........> ";
constexpr const char* kHubId = "Indentificativo de juego de su hub ( ej. QORV001 )...> ";
constexpr const char* kHubAddress = "Dirección net de su hub ( ej. 1:357/864 )............> ";
constexpr const char* kStatus = "Estado de paquetes  (N)ormal, (H)old or (C)rash......> ";
constexpr const char* kNetDir = "Directorio NET de su mailer ( ej. c:\\fd\\net )............> ";
constexpr const char* kInbound = "Directorio de recepción de ficheros ( ej. c:\\fd\\files )..> ";
constexpr const char* kCity = "Su cidudad  ( ej. Madrid )...............................> ";
constexpr const char* kKillFileSent = "Si no está seguro, elija si, pero lea el IBBS_ESP.DOC..(S)i o (N)o ";
constexpr const char* kConfirm = "¿Es correcta la información de arriba? (S)i, (N)o > ";
constexpr const char* kChoice = "Your Choice ? ";
constexpr const char* kCode = "Asignar un código de 3 digitos para este sistema. ";
constexpr const char* kBbsName = "¿Cuál es el nombre del BBS? ";
constexpr const char* kDownlinkAddress = "¿Cuál es la dirección net de este sistema? ( ej. 1:357/864 ) ";
constexpr const char* kDownlinkStatus = "¿Estatus del packet para este sistema (N)ormal, (H)old, (C)rash  ";
constexpr const char* kPressAKey = "                        Press any key to continue";
constexpr const char* kDeleteCode = "Escriba el código de 3 dígitos del sistema a borra. X sale ";

struct Step {
  std::string prompt;
  std::string answer;
};

struct Scenario {
  const char* name;
  std::string command;
  std::vector<Step> steps;
  std::map<std::string, std::string> before;                // files in the game directory
  std::map<std::string, std::optional<std::string>> after;  // nullopt: must not exist
  std::vector<std::string> neverAsked;
  std::vector<std::pair<std::string, std::size_t>> shown = {};  // lines printed, and how often
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

std::string Cfg(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string Downlink(const std::string& code, const std::string& address, const std::string& name,
                     const std::string& status) {
  return "\"" + code + "\",\"" + address + "\",\"" + name + "\",\"" + status + "\"\r\n";
}

std::vector<Step> NodeAnswers(const std::string& gameId, const std::string& killFileSent,
                              const std::string& confirm) {
  return {{kGameId, gameId},
          {kOwnAddress, "2:350/12"},
          {kHubId, "QORV001"},
          {kHubAddress, "2:350/1"},
          {kStatus, "n"},
          {kNetDir, "/srv/ftn/net"},
          {kInbound, "/srv/ftn/in"},
          {kCity, "madrid"},
          {kKillFileSent, killFileSent},
          {kConfirm, confirm}};
}

std::vector<Step> AddFive() {
  std::vector<Step> steps;
  const char* names[] = {"Uno BBS", "Dos BBS", "Tres BBS", "Cuatro BBS", "Cinco BBS"};
  for (int i = 0; i < 5; ++i) {
    steps.push_back({kChoice, "a"});
    steps.push_back({kCode, "00" + std::to_string(i + 1)});
    steps.push_back({kBbsName, names[i]});
    steps.push_back({kDownlinkAddress, "2:350/" + std::to_string(i + 1)});
    steps.push_back({kDownlinkStatus, i == 2 ? "x" : "h"});
    if (i == 2) steps.push_back({kDownlinkStatus, "C"});
  }
  return steps;
}

std::string FiveDownlinks() {
  return Downlink("001", "2:350/1", "Uno BBS", "AHOLD") + Downlink("002", "2:350/2", "Dos BBS", "AHOLD") +
         Downlink("003", "2:350/3", "Tres BBS", "ACRASH") +
         Downlink("004", "2:350/4", "Cuatro BBS", "AHOLD") + Downlink("005", "2:350/5", "Cinco BBS", "AHOLD");
}

std::vector<Step> Then(std::vector<Step> a, const std::vector<Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::string kOld =
    "QORV009\r\n9:9/9\r\nQORV001\r\n9:9/1\r\nANORM\r\n/old/net\r\n/old/in\r\nLugo   \r\nY\r\n";
const std::string kThree = Downlink("003", "2:350/3", "Tres BBS", "AHOLD") +
                           Downlink("004", "2:350/4", "Cuatro BBS", "ANORM") +
                           Downlink("003", "2:350/33", "Tres otra vez", "ACRASH");

const Scenario kScenarios[] = {
    {"CoordinatorSkipsTheHubQuestions",
     "SETUP",
     {{kGameId, "QORV001"},
      {kOwnAddress, "1:1/1"},
      {kNetDir, "/srv/ftn/net"},
      {kInbound, "/srv/ftn/in"},
      {kCity, "mADRID"},
      {kKillFileSent, ""},
      {kConfirm, "s"}},
     {},
     {{"ibbs.cfg",
       Cfg({"QORV001", "1:1/1", "000", "1:1/0", "AHOLD", "/srv/ftn/net", "/srv/ftn/in", "Madrid   ", "Y"})},
      {"ibbs/", ""}},
     {kHubId, kHubAddress, kStatus}},
    {"HubAsksThePacketStatusUntilValid",
     "setup",
     {{kGameId, "QORV002"},
      {kOwnAddress, "2:350/12"},
      {kHubId, "QORV001"},
      {kHubAddress, "2:350/1"},
      {kStatus, "x"},
      {kStatus, "hold"},
      {kStatus, ""},
      {kStatus, "C"},
      {kNetDir, "/srv/ftn/net"},
      {kInbound, "/srv/ftn/in"},
      {kCity, "san sebastián"},
      {kKillFileSent, "n"},
      {kConfirm, "S"}},
     {{"ibbs.cfg", kOld}},
     {{"ibbs.cfg", Cfg({"QORV002", "2:350/12", "QORV001", "2:350/1", "ACRASH", "/srv/ftn/net", "/srv/ftn/in",
                        std::string("San Sebastián   "_cp), "N"})}},
     {}},
    {"DeclinedConfirmationLeavesTheFile",
     "SETUP",
     NodeAnswers("QORV002", "N", "n"),
     {{"ibbs.cfg", kOld}},
     {{"ibbs.cfg", kOld}, {"ibbs/", std::nullopt}},
     {}},
    {"QuotedAnswersAreTakenAsTheDataFilesTakeThemAndCommasAskedAgain",
     "SETUP",
     {{kGameId, "\"QORV002\""},
      {kOwnAddress, "2:350\"/12"},
      {kOwnAddress, "  \"2:350/12\" and the rest"},
      {kHubId, "\"QORV001"},
      {kHubAddress, "2:350/1"},
      {kStatus, "h"},
      {kNetDir, "/srv/ftn/net"},
      {kInbound, "/srv/ftn/in"},
      {kCity, "Madrid, España"},
      {kCity, "\"Madrid, España\""},
      {kCity, "  madrid"},
      {kKillFileSent, "S"},
      {kConfirm, "s"}},
     {},
     {{"ibbs.cfg", Cfg({"QORV002", "2:350/12", "QORV001", "2:350/1", "AHOLD", "/srv/ftn/net", "/srv/ftn/in",
                        "Madrid   ", "Y"})}},
     {}},
    {"HubListAddFiveAndView",
     "SETUPHUB",
     Then(AddFive(), {{kChoice, "v"}, {kPressAKey, ""}, {kChoice, "s"}}),
     {},
     {{"ibbshub.cfg", FiveDownlinks()}},
     {}},
    {"HubListAsksAgainForACodeOrAnAddressNoRunCouldUse",
     "SETUPHUB",
     {{kChoice, "a"},
      {kCode, "0 4"},
      {kCode, "04"},
      {kCode, "0/4"},
      {kCode, "\"004\""},
      {kBbsName, "Cuatro BBS"},
      {kDownlinkAddress, "1:100"},
      {kDownlinkAddress, "1/100:4"},
      {kDownlinkAddress, "1:100/99999"},
      {kDownlinkAddress, "1:100/4"},
      {kDownlinkStatus, "n"},
      {kChoice, "s"}},
     {},
     {{"ibbshub.cfg", Downlink("004", "1:100/4", "Cuatro BBS", "ANORM")}},
     {},
     {{"El código ha de ser de 3 cifras o letras, sin blancos: da nombre a los ficheros del sistema.", 3},
      {"La dirección net ha de tener la forma zona:red/nodo, cada número de 0 a 32767 ( ej. 1:357/864 ).",
       3}}},
    {"HubListDeleteTwiceAbsentAndLeave",
     "SETUPHUB",
     {{kChoice, "b"},
      {kDeleteCode, "003"},
      {kChoice, "B"},
      {kDeleteCode, "009"},
      {kChoice, "b"},
      {kDeleteCode, "X"},
      {kChoice, "S"}},
     {{"ibbshub.cfg", kThree}},
     {{"ibbshub.cfg", Downlink("004", "2:350/4", "Cuatro BBS", "ANORM")}},
     {}},
    {"HubListDeleteTheOnlyEntry",
     "SETUPHUB",
     {{kChoice, "b"}, {kDeleteCode, "004"}, {kChoice, "v"}, {kPressAKey, ""}, {kChoice, "x"}},
     {{"ibbshub.cfg", Downlink("004", "2:350/4", "Cuatro BBS", "ANORM")}},
     {{"ibbshub.cfg", ""}},
     {}},
};

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

void LayOut(qvtest::GameDir& dir, const Scenario& s) {
  for (const auto& [name, bytes] : s.before) dir.WriteFile(name, bytes);
}

void CheckFiles(const qvtest::GameDir& dir, const Scenario& s) {
  for (const auto& [name, bytes] : s.after) {
    if (name.back() == '/') {
      EXPECT_EQ(dir.Exists(name.substr(0, name.size() - 1)), bytes.has_value()) << name;
      continue;
    }
    if (!bytes) {
      EXPECT_FALSE(dir.Exists(name)) << name;
      continue;
    }
    EXPECT_TRUE(dir.Exists(name)) << name;
    EXPECT_EQ(dir.ReadFile(name), *bytes) << name;
  }
}

class Dialog : public ::testing::TestWithParam<Scenario> {};

TEST_P(Dialog, FedFromAScriptThroughAPipe) {
  const Scenario& s = GetParam();
  qvtest::GameDir dir;
  dir.Install(QV_QORVIBBS_PATH);
  LayOut(dir, s);
  std::string input;
  std::map<std::string, std::size_t> asked;
  for (const Step& step : s.steps) {
    input += step.answer + "\n";
    ++asked[step.prompt];
  }
  const e2e::LeagueRun run = e2e::RunLeague(dir, {s.command}, input);
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, 0);
  for (const auto& [prompt, times] : asked) {
    EXPECT_EQ(Count(run.out, prompt), times) << "\"" << prompt << "\" in\n" << run.out;
  }
  for (const std::string& prompt : s.neverAsked) EXPECT_EQ(Count(run.out, prompt), 0u) << prompt;
  for (const auto& [line, times] : s.shown) EXPECT_EQ(Count(run.out, line + "\n"), times) << line;
  EXPECT_EQ(run.out.find("\x1b"), std::string::npos) << "no colours into a pipe";
  CheckFiles(dir, s);
  EXPECT_FALSE(dir.Exists("lstibbs.dat")) << "the dialogs run before the start-up";
}

TEST_P(Dialog, TypedOnTheSysopsTerminal) {
  const Scenario& s = GetParam();
  qvtest::DoorProcess process;
  LayOut(process.Dir(), s);
  qvtest::DoorOptions options;
  options.program = QV_QORVIBBS_PATH;
  options.gameFiles = "";
  options.caller = qvtest::CallerKind::kNone;
  options.args = {s.command};
  process.Start(options);
  std::map<std::string, std::size_t> seen;
  for (const Step& step : s.steps) {
    const std::size_t n = ++seen[step.prompt];
    ASSERT_TRUE(process.WaitUntil([&] { return Count(process.ConsoleBytes(), step.prompt) >= n; }, 10s,
                                  "prompt " + step.prompt))
        << process.Console().Dump();
    process.SendConsole(step.answer + "\r");
  }
  EXPECT_EQ(process.WaitExit().code, 0);
  for (const auto& [prompt, times] : seen) {
    EXPECT_EQ(Count(process.ConsoleBytes(), prompt), times) << prompt;
  }
  for (const std::string& prompt : s.neverAsked)
    EXPECT_EQ(Count(process.ConsoleBytes(), prompt), 0u) << prompt;
  for (const auto& [line, times] : s.shown) EXPECT_EQ(Count(process.ConsoleBytes(), line), times) << line;
  CheckFiles(process.Dir(), s);
}

INSTANTIATE_TEST_SUITE_P(Qorvibbs, Dialog, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& p) {
                           return std::string(p.param.name);
                         });

TEST(NodeDialog, KillFileSentIsNOnlyForN) {
  for (const char* answer : {"n", "N", "", "s", "x", "no"}) {
    qvtest::GameDir dir;
    dir.Install(QV_QORVIBBS_PATH);
    std::string input;
    for (const Step& step : NodeAnswers("QORV002", answer, "s")) input += step.answer + "\n";
    ASSERT_EQ(e2e::RunLeague(dir, {"SETUP"}, input).status, 0);
    const std::string cfg = dir.ReadFile("ibbs.cfg");
    const bool no = std::string_view(answer) == "n" || std::string_view(answer) == "N";
    EXPECT_EQ(cfg.substr(cfg.size() - 3), no ? "N\r\n" : "Y\r\n") << "answer \"" << answer << "\"";
  }
}

TEST(NodeDialog, TheInputEndingMidwayWritesNothing) {
  qvtest::GameDir dir;
  dir.Install(QV_QORVIBBS_PATH);
  dir.WriteFile("ibbs.cfg", kOld);
  const e2e::LeagueRun run = e2e::RunLeague(dir, {"SETUP"}, "QORV002\n2:350/12\nQORV001\n2:350/1\nx\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_FALSE(run.timedOut) << "an invalid answer at the end of the input is not asked for ever";
  EXPECT_EQ(dir.ReadFile("ibbs.cfg"), kOld);
}

TEST(NodeDialog, TheScreenInItsColours) {
  qvtest::DoorProcess process;
  qvtest::DoorOptions options;
  options.program = QV_QORVIBBS_PATH;
  options.gameFiles = "";
  options.caller = qvtest::CallerKind::kNone;
  options.args = {"SETUP"};
  process.Start(options);
  ASSERT_TRUE(process.WaitForConsole("Su indentificativo de juego"));
  const qvtest::ScreenOracle& screen = process.Console();
  EXPECT_EQ(screen.RowTextTrimmed(2), "                         Quorvel InterBBS Utility v2.2")
      << screen.Dump();
  EXPECT_EQ(screen.Cell(2, 26).attr, 0x0E);
  EXPECT_EQ(screen.Cell(3, 11).attr, 0x04);
  EXPECT_EQ(screen.RowTextTrimmed(4), "                                 " + std::string("Configuración"_cp));
  EXPECT_EQ(screen.Cell(4, 34).attr, 0x0F);
  EXPECT_EQ(screen.RowText(5).substr(0, 1), " ");
  EXPECT_EQ(screen.Cell(6, 1).attr, 0x09) << "the prompts in light blue";
  process.CloseCaller();
  process.Kill(SIGTERM);
}

// SETUPHUB's list: two entries a row, codes at columns 6 and 45, names at 12 and 51.
TEST(HubList, FiveEntriesInTwoColumns) {
  qvtest::DoorProcess process;
  process.Dir().WriteFile("ibbshub.cfg", FiveDownlinks());
  qvtest::DoorOptions options;
  options.program = QV_QORVIBBS_PATH;
  options.gameFiles = "";
  options.caller = qvtest::CallerKind::kNone;
  options.args = {"SETUPHUB"};
  process.Start(options);
  ASSERT_TRUE(process.WaitForConsole("Your Choice ? "));
  process.SendConsole("v\r");
  ASSERT_TRUE(process.WaitForConsole("Press any key to continue"));
  const qvtest::ScreenOracle& screen = process.Console();
  auto at = [&](int row, int column, std::string_view text) {
    return screen.RowText(row).substr(static_cast<std::size_t>(column - 1), text.size()) == text;
  };
  EXPECT_TRUE(at(1, 6, "001") && at(1, 12, "Uno BBS") && at(1, 45, "002") && at(1, 51, "Dos BBS"))
      << screen.Dump();
  EXPECT_TRUE(at(2, 6, "003") && at(2, 12, "Tres BBS") && at(2, 45, "004") && at(2, 51, "Cuatro BBS"));
  EXPECT_TRUE(at(3, 6, "005") && at(3, 12, "Cinco BBS"));
  EXPECT_EQ(screen.RowTextTrimmed(3).size(), 11u + 9u) << "an odd last entry stands alone";
  EXPECT_EQ(screen.RowTextTrimmed(4), "");
  EXPECT_EQ(screen.Cell(5, 25).attr, 0x0E);
  process.SendConsole("\r");
  ASSERT_TRUE(
      process.WaitUntil([&] { return Count(process.ConsoleBytes(), kChoice) >= 2; }, 10s, "the menu"));
  process.SendConsole("s\r");
  EXPECT_EQ(process.WaitExit().code, 0);

  // The same list through a pipe.
  qvtest::GameDir dir;
  dir.Install(QV_QORVIBBS_PATH);
  dir.WriteFile("ibbshub.cfg", FiveDownlinks());
  const e2e::LeagueRun run = e2e::RunLeague(dir, {"SETUPHUB"}, "v\n\ns\n");
  auto row = [](std::string a, std::string b, std::string c = {}, std::string d = {}) {
    std::string line = std::string(5, ' ') + a + std::string(3, ' ') + b;
    if (!c.empty()) line += std::string(44 - line.size(), ' ') + c + std::string(3, ' ') + d;
    return line + "\n";
  };
  EXPECT_NE(run.out.find(row("001", "Uno BBS", "002", "Dos BBS") +
                         row("003", "Tres BBS", "004", "Cuatro BBS") + row("005", "Cinco BBS") + "\n"),
            std::string::npos)
      << run.out;
}

TEST(HubList, ViewAndDeleteWithoutAListSayThereIsNone) {
  qvtest::GameDir dir;
  dir.Install(QV_QORVIBBS_PATH);
  const e2e::LeagueRun run = e2e::RunLeague(dir, {"SETUPHUB"}, "v\nb\ns\n");
  EXPECT_EQ(Count(run.out, "                 No hay sistemas configurados como sus nodos"), 2u) << run.out;
  EXPECT_EQ(Count(run.out, kChoice), 3u);
  EXPECT_FALSE(dir.Exists("ibbshub.cfg"));
}

}  // namespace
