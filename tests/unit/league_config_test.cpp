// ibbs.cfg and ibbshub.cfg as the utility reads them, the dialogs' answers, the error texts and
// the log lines, and the error numbers of real file failures.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <sstream>
#include <string>

#include "doorkit/platform/cp437.h"
#include "league/error_log.h"
#include "league/local_screen.h"
#include "league/node_config.h"
#include "league/run_context.h"
#include "league/run_files.h"
#include "run_failure_of.h"
#include "tests/support/game_dir.h"

namespace {

using namespace league;

using leaguetest::FailureOf;

const NodeConfig kNode{"QORV002", "2:350/12", "QORV001",      "2:350/1",
                       "ACRASH",  "/srv/net", "/srv/inbound", std::string("San Sebastián   "_cp),
                       "N"};

TEST(NodeConfigFile, NineBareLinesReadBackWithTheLocationsBlanks) {
  const std::string text = NodeConfigText(kNode);
  EXPECT_EQ(text,
            "QORV002\r\n2:350/12\r\nQORV001\r\n2:350/1\r\nACRASH\r\n/srv/net\r\n/srv/inbound\r\n"
            "San Sebasti\xa0n   \r\nN\r\n");
  EXPECT_EQ(ParseNodeConfig(text), kNode);
  EXPECT_EQ(NodeCodeOf(kNode.gameId), "002");
  EXPECT_EQ(NodeCodeOf("01"), "01");
}

TEST(NodeConfigFile, TheFieldRulesAndTheUpperCasedNinthField) {
  // A sysop's editor: LF alone, blanks before a field, a quoted field, a lower-case answer.
  const NodeConfig c = ParseNodeConfig("  QORV001\n1:1/1\n\"000\"\n1:1/0\nAHOLD\n/n\n/i\nMadrid   \ny\n");
  EXPECT_EQ(c.gameId, "QORV001");
  EXPECT_EQ(c.hubGameId, "000");
  EXPECT_EQ(c.location, "Madrid   ");
  EXPECT_EQ(c.killFileSent, "Y");
  EXPECT_EQ(FailureOf([] { ParseNodeConfig("QORV002\r\n2:350/12\r\nQORV001\r\n2:350/1\r\nANORM\r\n"); }),
            kInputPastEnd);
}

TEST(HubList, EntriesOfFourQuotedTexts) {
  qvtest::GameDir dir;
  const DownlinkRecord a{"003", "2:350/13", "Sur BBS", "AHOLD"};
  const DownlinkRecord b{"004", "2:350/14", "Norte, el BBS", "ANORM"};
  EXPECT_EQ(DownlinkLine(a), "\"003\",\"2:350/13\",\"Sur BBS\",\"AHOLD\"\r\n");
  dir.WriteFile("ibbshub.cfg", DownlinkLine(a) + "\r\n" + DownlinkLine(b));
  EXPECT_EQ(ReadHubList(dir.PathOf("ibbshub.cfg")), (std::vector<DownlinkRecord>{a, b}));
  dir.WriteFile("empty.cfg", "");
  EXPECT_TRUE(ReadHubList(dir.PathOf("empty.cfg")).empty());
  dir.WriteFile("short.cfg", DownlinkLine(a) + "\"005\",\"2:350/15\"\r\n");
  EXPECT_EQ(FailureOf([&] { ReadHubList(dir.PathOf("short.cfg")); }), kInputPastEnd);
  EXPECT_EQ(FailureOf([&] { ReadHubList(dir.PathOf("none.cfg")); }), kFileNotFound);
}

TEST(DialogAnswers, OneFieldThatTheConfigurationFilesCanHold) {
  struct Case {
    std::string line;
    std::optional<std::string> answer;
  };
  const Case cases[] = {
      {"QORV002", "QORV002"},
      {"   2:350/12\r", "2:350/12"},
      {"Madrid  ", "Madrid  "},
      {"", ""},
      {"M\xc3\xa1laga", "M\xa0laga"},  // typed as UTF-8, stored in code page 437
      {"M\xa0laga", "M\xa0laga"},      // a script already in code page 437
      {"Sur, BBS", std::nullopt},
      {"\"Sur BBS\"", "Sur BBS"},
      {"  \"QORV001\" x", "QORV001"},      // as a quoted data-file item: to its closing quote
      {"\"M\xc3\xa1laga ", "M\xa0laga "},  // a quote never closed runs to the end
      {"\"Sur, BBS\"", std::nullopt},
      {"Sur \"BBS\"", std::nullopt},
      {"a\tb", std::nullopt},
      {"a\rb", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(AnswerOf(c.line), c.answer) << c.line;
  EXPECT_EQ(PacketStatusOf("h"), "AHOLD");
  EXPECT_EQ(PacketStatusOf("C"), "ACRASH");
  EXPECT_EQ(PacketStatusOf("n"), "ANORM");
  EXPECT_EQ(PacketStatusOf("hold"), "");
}

TEST(DialogAnswers, AnAnswerThatCannotBeStoredIsAskedAgain) {
  std::istringstream in("Sur, BBS\nSur \"BBS\"\nSur BBS\n");
  std::ostringstream out;
  LocalScreen s;
  s.in = &in;
  s.out = &out;
  s.echoAnswers = true;
  EXPECT_EQ(ScreenAsk(s, "Nombre> "), "Sur BBS");
  EXPECT_EQ(out.str(), "Nombre> Sur, BBS\nNombre> Sur \"BBS\"\nNombre> Sur BBS\n");
  EXPECT_EQ(ScreenAsk(s, "Otra> "), std::nullopt) << "the input has ended";
}

TEST(LocalScreenOutput, ColoursOnlyOnATerminalAndTabsToColumns) {
  std::ostringstream plain, tty;
  LocalScreen p, t;
  p.out = &plain;
  t.out = &tty;
  t.terminal = true;
  for (LocalScreen* s : {&p, &t}) {
    ScreenClear(*s);
    ScreenColor(*s, 14, 4);
    ScreenText(*s, "a");
    ScreenTab(*s, 6);
    ScreenText(*s, "003 and a long name beyond column forty-five");
    ScreenTab(*s, 45);
    ScreenLine(*s, "ñ"_cp);
  }
  EXPECT_EQ(plain.str(),
            "a    003 and a long name beyond column forty-five\n" + std::string(44, ' ') + "ñ\n");
  EXPECT_EQ(tty.str(), "\x1b[H\x1b[2J\x1b[0;1;33;41ma    003 and a long name beyond column forty-five\n" +
                           std::string(44, ' ') + "ñ\n");
}

TEST(LocalScreenOutput, ControlBytesInATextShowAsGlyphs) {
  std::ostringstream tty;
  LocalScreen t;
  t.out = &tty;
  t.terminal = true;
  ScreenText(t,
             "Sur\x1b]0;title\x07"
             "BBS");
  EXPECT_EQ(tty.str(), "Sur\u2190]0;title\u2022BBS")
      << "a BBS name from a file sends nothing to the terminal";
  EXPECT_EQ(t.column, 1 + 16);
}

TEST(ErrorLog, TextsAndTheThreeLines) {
  EXPECT_EQ(ErrorText(5), "Illegal function call");
  EXPECT_EQ(ErrorText(53), "File not found");
  EXPECT_EQ(ErrorText(76), "Path not found");
  EXPECT_EQ(ErrorText(15), "Unprintable error");
  EXPECT_EQ(ErrorText(0), "Unprintable error");
  RunContext run;
  run.loc = 12;
  run.nodeId = "003";
  run.fileAccessed = "/srv/q/ibbs/qorvibbs.dat";
  const platform::LocalDateTime when{2026, 3, 5, 9, 7, 3, 0};
  EXPECT_EQ(FailureLogText(run, 61, when),
            std::string(74, '-') +
                "\r\n03-05-2026 09:07:03 Disk full LOC:  12\r\n"
                "          Node ID: 003 File Accessed: /srv/q/ibbs/qorvibbs.dat\r\n");
  run.loc = 0;
  run.nodeId = "N/A";
  run.fileAccessed = "N/A";
  EXPECT_NE(FailureLogText(run, 99, when)
                .find("Unprintable error LOC:  0\r\n          Node ID: N/A File Accessed: N/A"),
            std::string::npos);
}

TEST(RunFiles, RealFailuresGetTheirErrorNumbers) {
  qvtest::GameDir dir;
  dir.WriteFile("ibbs.cfg", "x\r\n");
  EXPECT_EQ(FailureOf([&] { ReadWholeFile(dir.PathOf("missing.cfg")); }), kFileNotFound);
  EXPECT_EQ(FailureOf([&] { ReadWholeFile(dir.PathOf("nodir/ibbs.cfg")); }), kPathNotFound);
  EXPECT_EQ(FailureOf([&] { AppendToFile(dir.PathOf("nodir/qorvibbs.log"), "x"); }), kPathNotFound);
  EXPECT_EQ(FailureOf([&] { ReplaceWholeFile(dir.PathOf("nodir/ibbs.cfg"), "x"); }), kPathNotFound);
  EXPECT_EQ(FailureOf([] { AppendToFile("/dev/full", "a full disk"); }), kDiskFull);
  dir.WriteFile("ibbs/.keep", "");
  EXPECT_EQ(FailureOf([&] { ReadWholeFile(dir.PathOf("ibbs")); }), kPathFileAccess)
      << "a directory is no file";
  EXPECT_EQ(FailureOf([&] { AppendToFile(dir.PathOf("ibbs"), "x"); }), kPathFileAccess);
  EXPECT_EQ(FailureOf([&] { ReadWholeFile(dir.PathOf("IBBS.CFG")); }), 0) << "names are found in any case";
  if (geteuid() != 0) {
    chmod(dir.PathOf("ibbs.cfg").c_str(), 0);
    EXPECT_EQ(FailureOf([&] { ReadWholeFile(dir.PathOf("ibbs.cfg")); }), kPermissionDenied);
    chmod(dir.PathOf("ibbs.cfg").c_str(), 0644);
  }
}

}  // namespace
