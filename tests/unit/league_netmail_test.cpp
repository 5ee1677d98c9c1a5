// Stored netmail messages as the league writes them: every header field and the kludge lines,
// the message numbers, the refusals (a path that does not fit, no free number, a message already
// there, no NET directory), and a message carried by a real tosser and mailer to its destination.
#include <gtest/gtest.h>

#include <dirent.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "doorkit/platform/bios_clock.h"
#include "doorkit/platform/log_file.h"
#include "league/error_log.h"
#include "league/netmail.h"
#include "league/run_context.h"
#include "league/run_failure.h"
#include "run_failure_of.h"
#include "tests/support/ftn_chain.h"
#include "tests/support/game_dir.h"

namespace {

using namespace league;
using namespace std::string_literals;

using leaguetest::FailureOf;

uint16_t WordAt(const std::string& m, std::size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(m[at]) | (static_cast<uint8_t>(m[at + 1]) << 8));
}

std::string FieldAt(const std::string& m, std::size_t at, std::size_t width) { return m.substr(at, width); }

std::string Padded(std::string text, std::size_t width) {
  text.resize(width, '\0');
  return text;
}

std::set<std::string> Listing(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] != '.' || (std::string(e->d_name) != "." && std::string(e->d_name) != "..")) {
        names.insert(e->d_name);
      }
    }
    closedir(d);
  }
  return names;
}

const platform::LocalDateTime kFifthOfMarch{1997, 3, 5, 9, 7, 3, 0};

Netmail ScoresToHub(std::string path, std::string status = "ANORM") {
  return Netmail{"Quorvel IBBS", "Quorvel IBBS", std::move(path),
                 {2, 350, 1},    {2, 350, 12},   std::move(status)};
}

TEST(NetmailBytes, EveryHeaderFieldAndTheKludgeLines) {
  const std::string m = NetmailBytes(ScoresToHub("/srv/q/QORV42.002"), kFifthOfMarch);
  ASSERT_EQ(m.size(), kHeaderSize + 34);
  EXPECT_EQ(FieldAt(m, 0, 36), Padded("Quorvel IBBS", 36));
  EXPECT_EQ(FieldAt(m, 36, 36), Padded("Quorvel IBBS", 36));
  EXPECT_EQ(FieldAt(m, 72, 72), Padded("/srv/q/QORV42.002", 72));
  EXPECT_EQ(FieldAt(m, 144, 20), std::string("05 Mar 97  09:07:03\0", 20));
  EXPECT_EQ(WordAt(m, 164), 0) << "times read";
  EXPECT_EQ(WordAt(m, 166), 12) << "destination node";
  EXPECT_EQ(WordAt(m, 168), 1) << "origin node";
  EXPECT_EQ(WordAt(m, 170), 0) << "cost";
  EXPECT_EQ(WordAt(m, 172), 350) << "origin net";
  EXPECT_EQ(WordAt(m, 174), 350) << "destination net";
  EXPECT_EQ(FieldAt(m, 176, 8), std::string(8, '\0')) << "zones travel in the INTL line";
  EXPECT_EQ(WordAt(m, 184), 0);
  EXPECT_EQ(WordAt(m, 186), 0x0191);
  EXPECT_EQ(WordAt(m, 188), 0);
  EXPECT_EQ(m.substr(kHeaderSize), std::string("\x01INTL 2:350/12 2:350/1\r\x01"
                                               "FLAGS KFS\0",
                                               34));
}

TEST(NetmailBytes, AttributesByPacketStatusAndTheDateOfEachMonth) {
  EXPECT_EQ(WordAt(NetmailBytes(ScoresToHub("/a", "AHOLD"), kFifthOfMarch), 186), 0x0391);
  EXPECT_EQ(WordAt(NetmailBytes(ScoresToHub("/a", "ACRASH"), kFifthOfMarch), 186), 0x0193);
  EXPECT_EQ(WordAt(NetmailBytes(ScoresToHub("/a", "ahold"), kFifthOfMarch), 186), 0x0191)
      << "exact comparison";
  EXPECT_EQ(WordAt(NetmailBytes(ScoresToHub("/a", ""), kFifthOfMarch), 186), 0x0191);
  const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int month = 1; month <= 12; ++month) {
    EXPECT_EQ(NetmailDateText({2026, month, 22, 23, 0, 59, 0}),
              std::string("22 ") + months[month - 1] + " 26  23:00:59");
  }
  EXPECT_EQ(NetmailDateText({2000, 1, 1, 0, 0, 0, 0}), "01 Jan 00  00:00:00");
}

TEST(NetmailBytes, NamesAreCutAndTheSubjectMustHoldThePathWhole) {
  Netmail m = ScoresToHub(std::string(71, 'p'));
  m.fromName = std::string(40, 'f');
  const std::string bytes = NetmailBytes(m, kFifthOfMarch);
  EXPECT_EQ(FieldAt(bytes, 0, 36), std::string(36, 'f'));
  EXPECT_EQ(FieldAt(bytes, 72, 72), std::string(71, 'p') + '\0') << "71 bytes and the NUL";
  EXPECT_EQ(FailureOf([] { NetmailBytes(ScoresToHub(std::string(72, 'p')), kFifthOfMarch); }),
            kIllegalFunctionCall);
  EXPECT_EQ(FailureOf([] { NetmailBytes(ScoresToHub("/srv/my games/QORV1.002"), kFifthOfMarch); }),
            kBadFileName);
  EXPECT_EQ(FailureOf([] { NetmailBytes(ScoresToHub("/srv/a,b/QORV1.002"), kFifthOfMarch); }), kBadFileName);
}

TEST(NetAddresses, PartsAreNumericValues) {
  struct Case {
    std::string text;
    NetAddress address;
  };
  const Case cases[] = {
      {"2:350/12", {2, 350, 12}},
      {" 1: 357/ 864", {1, 357, 864}},
      {"2:350/12.0", {2, 350, 12}},
      {"2:350/12.5", {2, 350, 12}},
      {"2:350/13.5", {2, 350, 14}},
      {"2.6:x/3z", {3, 0, 3}},
      {":/", {0, 0, 0}},
      {"1:2/3/4", {1, 2, 3}},
      {"1:32767/0", {1, 32767, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseAddress(c.text), c.address) << c.text;
  EXPECT_EQ(AddressText({2, 350, 12}), "2:350/12");
  EXPECT_EQ(FailureOf([] { ParseAddress("2350/12"); }), kIllegalFunctionCall);
  EXPECT_EQ(FailureOf([] { ParseAddress("2:350-12"); }), kIllegalFunctionCall);
  EXPECT_EQ(FailureOf([] { ParseAddress("2/350:12"); }), kIllegalFunctionCall) << "the / must follow the :";
  EXPECT_EQ(FailureOf([] { ParseAddress("1:32768/0"); }), kOverflow);
  EXPECT_EQ(FailureOf([] { ParseAddress("1:-3/0"); }), kIllegalFunctionCall);
}

class NetDirectory : public ::testing::Test {
 protected:
  qvtest::GameDir dir;
  std::string net = dir.PathOf("net");
  std::unique_ptr<platform::BiosClock> clock = platform::MakeSystemClock();
  void SetUp() override { dir.WriteFile("net/.keep", ""); }

  // A node's run at LOC 23 on its score file, its screen kept in out.
  std::ostringstream out;
  platform::DrivenClock driven{{2026, 12, 7, 10, 0, 0, 0}};
  LocalScreen screen;
  RunContext run;
  void StartNodeRun() {
    screen.out = &out;
    screen.clock = &driven;
    run.paths = MakeLeaguePaths(dir.Path() + "/", 3, "002");
    run.clock = &driven;
    run.screen = &screen;
    run.loc = 23;
    run.fileAccessed = run.paths.nodeScoreFile;
  }
};

TEST_F(NetDirectory, NumbersSkipOneAndTakeTheLowestFree) {
  EXPECT_EQ(NextMessagePath(net), net + "/2.msg") << "1.msg is a tosser's high-water mark";
  dir.WriteFile("net/1.msg", "");
  dir.WriteFile("net/2.msg", "");
  dir.WriteFile("net/4.msg", "");
  EXPECT_EQ(NextMessagePath(net), net + "/3.msg");
  dir.WriteFile("net/3.MSG", "");
  EXPECT_EQ(NextMessagePath(net), net + "/5.msg") << "a name in other letters is taken too";
}

// A run reads the directory once and numbers its messages from that reading: the numbers a look
// before each message would give, a number another program takes meanwhile passed over.
TEST_F(NetDirectory, ARunsMessagesAreNumberedFromOneReading) {
  for (const char* name : {"1.msg", "2.msg", "4.msg", "5.MSG", "03.msg", "x3.msg", "6.msg.part"})
    dir.WriteFile("net/"s + name, "");
  MessageNumbering numbering;
  EXPECT_EQ(FreeMessageNumbers(numbering, net), 9999 - 1 - 3) << "2, 4 and 5 taken; 03 is not 3";
  EXPECT_EQ(SendNetmail(numbering, net, ScoresToHub("/a"), *clock), net + "/3.msg");
  dir.WriteFile("net/6.msg", "the mailer's own message");
  EXPECT_EQ(SendNetmail(numbering, net, ScoresToHub("/a"), *clock), net + "/7.msg");
  EXPECT_EQ(dir.ReadFile("net/6.msg"), "the mailer's own message");
  EXPECT_EQ(SendNetmail(numbering, net, ScoresToHub("/a"), *clock), net + "/8.msg");
  EXPECT_EQ(FreeMessageNumbers(numbering, net), 9999 - 1 - 7);
  EXPECT_EQ(NextMessagePath(net), net + "/9.msg") << "the same as a look at each number";
}

TEST_F(NetDirectory, WhenEveryNumberIsTakenNothingIsOverwritten) {
  for (int n = 2; n <= 9999; ++n) std::ofstream(net + "/" + std::to_string(n) + ".msg");
  EXPECT_EQ(FailureOf([&] { NextMessagePath(net); }), kTooManyFiles);
  EXPECT_EQ(FailureOf([&] { SendNetmail(net, ScoresToHub("/a"), *clock); }), kTooManyFiles);
  MessageNumbering numbering;
  EXPECT_EQ(FreeMessageNumbers(numbering, net), 0);
  EXPECT_EQ(FailureOf([&] { SendNetmail(numbering, net, ScoresToHub("/a"), *clock); }), kTooManyFiles);
  EXPECT_EQ(dir.ReadFile("net/9999.msg"), "");
}

TEST_F(NetDirectory, AMessageAppearsWholeAndNeverOverAnother) {
  const std::string path = SendNetmail(net, ScoresToHub("/srv/q/QORV1.002"), *clock);
  EXPECT_EQ(path, net + "/2.msg");
  const std::string bytes = dir.ReadFile("net/2.msg");
  ASSERT_EQ(bytes.size(), kHeaderSize + 34);
  EXPECT_EQ(FieldAt(bytes, 72, 17), "/srv/q/QORV1.002\0"s.substr(0, 17));
  EXPECT_EQ(Listing(net), (std::set<std::string>{".keep", "2.msg"})) << "no temporary file is left";

  dir.WriteFile("net/3.msg", "the mailer's own message");
  EXPECT_EQ(FailureOf([&] { WriteNetmail(ScoresToHub("/a"), net + "/3.msg", *clock); }), kFileAlreadyExists);
  EXPECT_EQ(dir.ReadFile("net/3.msg"), "the mailer's own message");
  EXPECT_EQ(SendNetmail(net, ScoresToHub("/a"), *clock), net + "/4.msg");
}

TEST_F(NetDirectory, AMissingNetDirectoryIsPathNotFound) {
  EXPECT_EQ(FailureOf([&] { SendNetmail(dir.PathOf("nonet"), ScoresToHub("/a"), *clock); }), kPathNotFound);
  EXPECT_EQ(FailureOf([&] { WriteNetmail(ScoresToHub("/a"), dir.PathOf("nonet/2.msg"), *clock); }),
            kPathNotFound);
}

TEST_F(NetDirectory, AMissingNetDirectoryIsLoggedAsPathNotFound) {
  StartNodeRun();
  try {
    SendNetmail(dir.PathOf("nonet"), ScoresToHub(run.paths.nodeScoreFile), driven);
    ADD_FAILURE() << "the message was written";
  } catch (const RunFailure& failure) {
    HandleFailure(run, failure);
  }
  EXPECT_EQ(out.str(), "****************  ERROR ********************\n");
  EXPECT_EQ(dir.ReadFile("qorvibbs.log"), std::string(74, '-') +
                                              "\r\n12-07-2026 10:00:00 Path not found LOC:  23\r\n"
                                              "          Node ID: N/A File Accessed: " +
                                              run.paths.nodeScoreFile + "\r\n");
}

TEST_F(NetDirectory, AFailureFindingTheLogFullMovesItAsideFirst) {
  StartNodeRun();
  const std::string full(static_cast<std::size_t>(platform::kLogFileBytes), '-');
  dir.WriteFile("qorvibbs.log", full);
  HandleFailure(run, RunFailure{76, ""});
  EXPECT_EQ(dir.ReadFile("qorvibbs.log.1"), full);
  EXPECT_EQ(dir.ReadFile("qorvibbs.log"), std::string(74, '-') +
                                              "\r\n12-07-2026 10:00:00 Path not found LOC:  23\r\n"
                                              "          Node ID: N/A File Accessed: " +
                                              run.paths.nodeScoreFile + "\r\n");
}

TEST(NetmailThroughAMailer, AWrittenMessageReachesItsDestinationWithItsFile) {
  if (!qvtest::FtnChain::Available()) GTEST_SKIP() << "crashmail and binkd are not installed";
  qvtest::GameDir root;
  qvtest::FtnChain chain(root.Path());
  chain.AddSystem("1:100/2");
  chain.AddSystem("1:100/3");
  chain.AddSystem("1:101/3");
  chain.Link("1:100/2", "1:100/3");
  chain.Link("1:100/3", "1:101/3");
  chain.WriteConfigs();
  root.WriteFile("node/QORV7.003", "\"3\"\r\n\"5\"\r\n\"Ana\",120,\"Sur BBS\",\"Sevilla   \"\r\n");
  const std::string attached = root.PathOf("node/QORV7.003");
  ASSERT_LE(attached.size(), kLongestSubject);

  const Netmail m{"Quorvel IBBS", "Quorvel IBBS", attached, {1, 100, 3}, {1, 100, 2}, "ACRASH"};
  const std::unique_ptr<platform::BiosClock> clock = platform::MakeSystemClock();
  const std::string written = SendNetmail(chain.System("1:100/3").netDir, m, *clock);
  EXPECT_EQ(written, chain.System("1:100/3").netDir + "/2.msg");

  std::string why;
  ASSERT_TRUE(chain.Carry("1:100/3", "1:100/2", &why)) << why;
  EXPECT_EQ(root.ReadFile(chain.System("1:100/2").dir.substr(root.Path().size() + 1) + "/in/QORV7.003"),
            "\"3\"\r\n\"5\"\r\n\"Ana\",120,\"Sur BBS\",\"Sevilla   \"\r\n");
  EXPECT_TRUE(Listing(chain.System("1:101/3").inbound).empty()) << "nothing went to the other link";

  // The tossed copy on the destination names it and the origin as written.
  std::string tossed;
  for (const auto& e : std::filesystem::directory_iterator(chain.System("1:100/2").netDir)) {
    if (e.path().extension() != ".msg") continue;
    std::ifstream in(e.path(), std::ios::binary);
    tossed.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_GE(tossed.size(), kHeaderSize);
  EXPECT_EQ(WordAt(tossed, 166), 2);
  EXPECT_EQ(WordAt(tossed, 174), 100);
  EXPECT_EQ(WordAt(tossed, 168), 3);
  EXPECT_NE(tossed.find("INTL 1:100/2 1:100/3"), std::string::npos);
  EXPECT_NE(FieldAt(tossed, 72, 72).find("QORV7.003"), std::string::npos);
}

}  // namespace
