// qorvibbs's command words as the sysop and the event schedule give them: which words start a
// dialog, the help screen, the missing-configuration messages, REMOVE; every run ends with 0.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "doorkit/platform/cp437.h"
#include "league_fixture.h"
#include "tests/support/door_process.h"

namespace {

using e2e::LeagueRun;

enum class Shows { kHelp, kNodeDialog, kHubMenu, kNoNodeConfig, kNoGameConfig };

struct CommandCase {
  const char* name;
  std::vector<std::string> args;
  bool nodeConfig;  // ibbs.cfg (and espqorv.cfg) in the game directory
  Shows shows;
  bool startUpRan;  // lstibbs.dat was made
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

constexpr std::string_view kHelpLine = "You must include a command line parameter to run qorvibbs.";
constexpr std::string_view kNoNodeConfig =
    "No se encontró el fichero de configuración. Ejecute QORVIBBS SETUP.";
constexpr std::string_view kNoGameConfig = "No se encontró la configuración de juego. ";

class CommandWords : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandWords, ShowWhatTheWordAsksFor) {
  const CommandCase& c = GetParam();
  qvtest::GameDir dir;
  dir.Install(QV_QORVIBBS_PATH);
  if (c.nodeConfig) e2e::LayOutNode(dir, e2e::NodeConfigFor(dir));
  if (c.shows == Shows::kNoGameConfig) std::remove(dir.PathOf("espqorv.cfg").c_str());

  const LeagueRun run = e2e::RunLeague(dir, c.args);
  ASSERT_FALSE(run.timedOut);
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(e2e::Printed(run, kHelpLine), c.shows == Shows::kHelp) << run.out;
  EXPECT_EQ(e2e::Printed(run, "Configuración"), c.shows == Shows::kNodeDialog) << run.out;
  EXPECT_EQ(e2e::Printed(run, "InterBBS HUB Set-UP"), c.shows == Shows::kHubMenu) << run.out;
  EXPECT_EQ(e2e::Printed(run, kNoNodeConfig), c.shows == Shows::kNoNodeConfig) << run.out;
  EXPECT_EQ(e2e::Printed(run, kNoGameConfig), c.shows == Shows::kNoGameConfig) << run.out;
  EXPECT_EQ(dir.Exists("lstibbs.dat"), c.startUpRan);
  EXPECT_FALSE(dir.Exists("qorvibbs.log")) << dir.ReadFile("qorvibbs.log");
  EXPECT_EQ(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Qorvibbs, CommandWords,
    ::testing::Values(
        CommandCase{"Setup", {"SETUP"}, false, Shows::kNodeDialog, false},
        CommandCase{"LowerCaseSetup", {"setup"}, false, Shows::kNodeDialog, false},
        CommandCase{"SetupWithBlanks", {"  SeTuP  "}, true, Shows::kNodeDialog, false},
        CommandCase{"SetupAndAnotherWord", {"setup", "now"}, true, Shows::kHelp, true},
        CommandCase{"SetupHub", {"setuphub"}, false, Shows::kHubMenu, false},
        CommandCase{"Nothing", {}, false, Shows::kHelp, false},
        CommandCase{"OneCharacter", {"x"}, false, Shows::kHelp, false},
        CommandCase{"OneCharacterAfterBlanks", {"   x"}, true, Shows::kHelp, false},
        // The trailing blank counts here: two characters, so the start-up runs first.
        CommandCase{"OneCharacterAndABlank", {"x "}, false, Shows::kNoNodeConfig, false},
        CommandCase{"UnknownWithoutConfiguration", {"status"}, false, Shows::kNoNodeConfig, false},
        CommandCase{"UnknownWithConfiguration", {"status"}, true, Shows::kHelp, true},
        CommandCase{"OutboundWithoutGameConfiguration", {"OUTBOUND"}, true, Shows::kNoGameConfig, false},
        CommandCase{"InboundWithoutConfiguration", {"inbound"}, false, Shows::kNoNodeConfig, false},
        CommandCase{"RemoveWithoutConfiguration", {"REMOVE"}, false, Shows::kNoNodeConfig, false}),
    [](const ::testing::TestParamInfo<CommandCase>& p) { return std::string(p.param.name); });

TEST(HelpScreen, EveryLineInItsOrder) {
  qvtest::GameDir dir;
  dir.Install(QV_QORVIBBS_PATH);
  const LeagueRun run = e2e::RunLeague(dir, {});
  const std::string expected =
      "\n"
      "                      Quorvel InterBBS Utility v2.2\n"
      "          Liga entre BBS de Quorvel por correo FidoNet - programa para Linux\n"
      "         You must include a command line parameter to run qorvibbs.\n"
      "       Following is the list of valid commands and their description\n"
      "\n"
      "BOTH        Runs OUTBOUND and then INBOUND. This is the recommended\n"
      "            setting in most cases.\n"
      "SETUP       Use to create or edit your InterBBS config file. Must\n"
      "            run before you can use qorvibbs\n"
      "OUTBOUND    Creates the interbbs score files you will send to your\n"
      "            hub and creates the message headers. \n"
      "INBOUND     Takes score files you recieved from your hub and creates\n"
      "            the score bulletins your game will use. Run this after\n"
      "            you poll your hub.\n"
      "REMOVE      Run this to delete interbbs files if you wish to \n"
      "            discontinue interbbs play.\n"
      "SETUPHUB    Use to create the config files needed to act as a hub.\n"
      "                        Sample usage:      qorvibbs SETUP\n";
  EXPECT_EQ(run.out, expected) << "plain lines, no colours, when the output is no terminal";
  EXPECT_EQ(run.status, 0);
}

TEST(HelpScreen, ColoursOnTheSysopsTerminal) {
  qvtest::DoorProcess process;
  qvtest::DoorOptions options;
  options.program = QV_QORVIBBS_PATH;
  options.gameFiles = "";
  options.caller = qvtest::CallerKind::kNone;
  options.args = {"?"};
  process.Start(options);
  EXPECT_EQ(process.WaitExit().code, 0);
  const qvtest::ScreenOracle& screen = process.Console();
  EXPECT_EQ(screen.RowTextTrimmed(2), "                      Quorvel InterBBS Utility v2.2") << screen.Dump();
  EXPECT_EQ(screen.Cell(2, 23).attr, 0x0E);
  EXPECT_EQ(screen.Cell(3, 11).attr, 0x04);
  EXPECT_EQ(screen.Cell(4, 10).attr, 0x09);
  EXPECT_EQ(screen.Cell(5, 8).attr, 0x09);
  EXPECT_EQ(screen.RowTextTrimmed(7), "BOTH        Runs OUTBOUND and then INBOUND. This is the recommended");
  EXPECT_EQ(screen.Cell(7, 1).attr, 0x07);
  EXPECT_EQ(screen.Cell(18, 1).attr, 0x07);
  EXPECT_EQ(screen.RowTextTrimmed(19), "                        Sample usage:      qorvibbs SETUP");
  EXPECT_EQ(screen.Cell(19, 25).attr, 0x0E);
}

class Remove : public ::testing::TestWithParam<const char*> {};

TEST_P(Remove, DeletesTheConfigurationAndTheScoreBulletinOnlyOnYes) {
  const bool yes = std::string_view(GetParam()) == "s" || std::string_view(GetParam()) == "S";
  qvtest::GameDir dir;
  e2e::LayOutNode(dir, e2e::NodeConfigFor(dir));
  dir.WriteFile("ibbshub.cfg", "\"003\",\"2:350/13\",\"Sur BBS\",\"AHOLD\"\r\n");
  dir.WriteFile("QORVIBBS.ANS", "scores");
  dir.WriteFile("IBBSHOF.ANS", "hall of fame");
  dir.WriteFile("ibbs/qorvibbs.dat", "list");
  const LeagueRun run = e2e::RunLeague(dir, {"remove"}, std::string(GetParam()) + "\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(
      e2e::Printed(run, "¿Está suguro de querer borrar todos ficheros de datos de interbbs? (S)i (N)o"));
  EXPECT_EQ(dir.Exists("ibbs.cfg"), !yes);
  EXPECT_EQ(dir.Exists("ibbshub.cfg"), !yes);
  EXPECT_EQ(dir.Exists("QORVIBBS.ANS"), !yes) << "found in any letter case";
  EXPECT_TRUE(dir.Exists("IBBSHOF.ANS"));
  EXPECT_TRUE(dir.Exists("ibbs/qorvibbs.dat"));
  EXPECT_TRUE(dir.Exists("lstibbs.dat"));
  EXPECT_TRUE(dir.Exists("espqorv.cfg"));
}

INSTANTIATE_TEST_SUITE_P(Qorvibbs, Remove, ::testing::Values("s", "S", "n", "si", ""));

}  // namespace
