// The top-ten bulletins on real files, byte for byte against hand-made expectations: ties, a
// player of 0 points, names of 25 characters and longer, a fresh score file, and the copies.
#include "game/bulletins.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/score_file.h"
#include "doorkit/platform/cp437.h"
#include "game_dir_fixture.h"

namespace {

using gamedirtest::GameDirTest;

const WaitStep kShortWait = [] { ::usleep(1000); };

std::string S(std::string_view v) { return std::string(v); }
std::string B(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

std::string Player(std::string_view name, int score) {
  return "\"" + std::string(name) + "\"," + std::to_string(score) + ",1,1,\"12-21-2026\"\r\n";
}

const std::string kName25 = "Maria Fernanda De La Cruz";       // exactly 25
const std::string kName30 = "Bartolome Esteban Murillo Sanz";  // 30

std::string TwelvePlayers() {
  return "\"Last Month\",0,1200,0,\"Eva Luna\"\r\n\"All Time\",0,2500,0,\"Gil Ruiz\"\r\n" +
         Player("Ana", 300) + Player("Bea", 500) + Player("Cid", 300) + Player("Dan", 0) +
         Player(kName25, 450) + Player(kName30, 120) + Player("Eli", 90) + Player("Fer", 500) +
         Player("Gus", 80) + Player("Hugo", 70) + Player("Ines", 60) + Player("Juan", 50) + "\"Rota\",x\r\n";
}

// The places of the twelve: Bea before Fer and Ana before Cid (ties go to the earlier line), Dan
// (0 points) and Juan (eleventh) out.
struct Place {
  std::string name;
  std::string points;
};
const std::vector<Place> kTwelvePlaces = {
    {"Bea", " 500"},   {"Fer", " 500"}, {kName25, " 450"}, {"Ana", " 300"}, {"Cid", " 300"},
    {kName30, " 120"}, {"Eli", " 90"},  {"Gus", " 80"},    {"Hugo", " 70"}, {"Ines", " 60"}};

std::string Ascii(const std::string& line5, const std::string& line6, const std::vector<Place>& places) {
  std::string s = "   \r\n" + B(29) + "Q U O R V E L  \r\n" +
                  "                                Los 10 mejores\r\n" + "   \r\n" + line5 + "\r\n" + line6 +
                  "\r\n" + "   \r\n   \r\n" + "                       Nombre                  Puntos\r\n" +
                  "                     ------------------------------------\r\n";
  for (std::size_t k = 0; k < 10; ++k) {
    const Place p = k < places.size() ? places[k] : Place{};
    const std::string number = k < 9 ? B(21) + std::to_string(k + 1) + ". " : B(20) + "10. ";
    const int pad = 25 - static_cast<int>(p.name.size());
    s += number + p.name + B(pad > 0 ? pad : 0) + p.points + "\r\n";
  }
  return s + "   \r\n";
}

// Lines 12 to 26 of the ANSI bulletin.
std::string AnsiPanel(const std::string& month, const std::string& best, const std::string& prev,
                      const std::vector<Place>& places) {
  std::string s = " \r\n\x1b[0;1m\x1b[18C\x1b[0;1;30m\xdc\x1b[41m\x1b[33m" + month + "\x1b[40m\r\n" +
                  "\x1b[18C\x1b[30m\xdb\x1b[44m\x1b[33m" + best + "\x1b[40m\r\n" +
                  "\x1b[18C\x1b[30m\xdb\x1b[44m\x1b[36m" + prev + "\x1b[40m\r\n";
  for (std::size_t k = 0; k < 10; ++k) {
    const Place p = k < places.size() ? places[k] : Place{};
    const int pad = 25 - static_cast<int>(p.name.size());
    const std::string number = k < 9 ? "  \x1b[33m" + std::to_string(k + 1) : " \x1b[33m10";
    s += "\x1b[18C\x1b[30m\xdb\x1b[44m" + number + "  \x1b[37m" + p.name + B(pad > 0 ? pad : 0) + p.points +
         B(11 - static_cast<int>(p.points.size())) + "\x1b[40m\r\n";
  }
  s += "\x1b[18C\x1b[30;44m\xdb";
  for (int i = 0; i < 39; ++i) s += "\xdc";
  return s + "\x1b[0;30;44m\xdc\xdc\x1b[40m\r\n";
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at) + "<no line end>");
      break;
    }
    lines.push_back(text.substr(at, end + 2 - at));
    at = end + 2;
  }
  return lines;
}

// The notice and the banner are ours to draw, but their frame is fixed: the screen set up on line
// 1, and five rows of two pieces, the second one line up and moved right by its skip.
void ExpectBannerFrame(const std::vector<std::string>& lines) {
  ASSERT_GE(lines.size(), 11u);
  EXPECT_EQ(lines[0].rfind("\x1b[?7h\x1b[40m\x1b[2J\x1b[7C\x1b[0;33m", 0), 0u);
  const char* skips[5] = {"71", "51", "53", "57", "58"};
  for (int row = 0; row < 5; ++row) {
    const std::string& first = lines[static_cast<std::size_t>(1 + 2 * row)];
    const std::string& second = lines[static_cast<std::size_t>(2 + 2 * row)];
    EXPECT_EQ(first.rfind("\x1b[1A", 0), std::string::npos) << "row " << row + 1;
    EXPECT_EQ(second.rfind("\x1b[1A\x1b[" + std::string(skips[row]) + "C", 0), 0u) << "row " << row + 1;
    const std::string end = row == 4 ? "\x1b[0m\x1b[40m\r\n" : "\x1b[40m\r\n";
    EXPECT_EQ(first.substr(first.size() - 7), "\x1b[40m\r\n");
    EXPECT_EQ(second.substr(second.size() - end.size()), end) << "row " << row + 1;
  }
}

using BulletinsTest = GameDirTest;

TEST_F(BulletinsTest, TwelvePlayersWithTiesGiveBothBulletinsByteForByte) {
  Write("qqorv.sco", TwelvePlayers());
  const game::BulletinResult r = game::WriteBulletins(files, common::GameConfig{}, "12-22-2026", kShortWait);
  ASSERT_TRUE(r.ok()) << r.reason();
  EXPECT_TRUE(r->failedCopies.empty());

  EXPECT_EQ(Lines(Contents("ESPQQ1.ASC")),
            Lines(Ascii(B(20) + "Ganador previo Eva Luna con  1200 puntos",
                        B(18) + S("Cuenta más grande Gil Ruiz con  2500 puntos"_cp), kTwelvePlaces)));

  const std::vector<std::string> ansi = Lines(Contents("ESPQQ1.ANS"));
  ASSERT_EQ(ansi.size(), 26u);
  ExpectBannerFrame(ansi);
  const std::vector<std::string> panel = Lines(AnsiPanel(
      B(4) + "Jete diez jugadores por Diciembre" + B(4), B(7) + S("Cuenta más grande: Gil Ruiz"_cp) + B(7),
      B(8) + "Ganador previo: Eva Luna" + B(9), kTwelvePlaces));
  EXPECT_EQ(std::vector<std::string>(ansi.begin() + 11, ansi.end()), panel);
}

TEST_F(BulletinsTest, AFreshScoreFileNamesNobodyWithZeroAndLeavesEveryPlaceEmpty) {
  Write("qqorv.sco", S("\"Last Month\",0,0,0,\"Nadie aún\"\r\n\"All Time\",0,0,0,\"Nadie aún\"\r\n"_cp));
  ASSERT_TRUE(game::WriteBulletins(files, common::GameConfig{}, "03-01-2027", kShortWait).ok());
  EXPECT_EQ(Lines(Contents("ESPQQ1.ASC")),
            Lines(Ascii(B(20) + S("Ganador previo Nadie aún con  0 puntos"_cp),
                        B(19) + S("Cuenta más grande Nadie aún con  0 puntos"_cp), {})));
  const std::vector<std::string> ansi = Lines(Contents("ESPQQ1.ANS"));
  ASSERT_EQ(ansi.size(), 26u);
  EXPECT_EQ(std::vector<std::string>(ansi.begin() + 11, ansi.end()),
            Lines(AnsiPanel(B(6) + "Jete diez jugadores por Marzo" + B(6),
                            B(6) + S("Cuenta más grande: Nadie aún"_cp) + B(7),
                            B(8) + S("Ganador previo: Nadie aún"_cp) + B(8), {})));
}

TEST_F(BulletinsTest, ANamesBestLineDecidesItsPlaceAndItsOtherLinesArePassedOver) {
  Write("qqorv.sco", "\"Last Month\",0,0,0,\"X\"\r\n\"All Time\",0,0,0,\"Y\"\r\n" + Player("Ana", 100) +
                         Player("Bea", 300) + Player("Ana", 300) + Player("Cid", 200) + Player("Ana", 50));
  ASSERT_TRUE(game::WriteBulletins(files, common::GameConfig{}, "12-22-2026", kShortWait).ok());
  const std::vector<std::string> ascii = Lines(Contents("ESPQQ1.ASC"));
  ASSERT_EQ(ascii.size(), 21u);
  EXPECT_EQ(ascii[10], B(21) + "1. Bea" + B(22) + " 300\r\n");
  EXPECT_EQ(ascii[11], B(21) + "2. Ana" + B(22) + " 300\r\n");
  EXPECT_EQ(ascii[12], B(21) + "3. Cid" + B(22) + " 200\r\n");
  EXPECT_EQ(ascii[13], B(21) + "4. " + B(25) + "\r\n");
}

TEST_F(BulletinsTest, CopiesGoWhereValuesFiveAndFourSayWhenTheyAreLongerThanTwoCharacters) {
  Write("qqorv.sco", TwelvePlayers());
  std::filesystem::create_directory(dir + "bbs");
  struct Case {
    std::string ascii, ansi;
    bool asciiCopy, ansiCopy;
  };
  const std::vector<Case> cases = {
      {dir + "bbs/top.asc", dir + "bbs/top.ans", true, true},
      {"C:", dir + "bbs/top.ans", false, true},
      {dir + "bbs/top.asc", "", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ascii + " / " + c.ansi);
    std::filesystem::remove(dir + "bbs/top.asc");
    std::filesystem::remove(dir + "bbs/top.ans");
    common::GameConfig config;
    config.asciiCopyPath = c.ascii;
    config.ansiCopyPath = c.ansi;
    ASSERT_TRUE(game::WriteBulletins(files, config, "12-22-2026", kShortWait).ok());
    EXPECT_EQ(Exists("bbs/top.asc"), c.asciiCopy);
    EXPECT_EQ(Exists("bbs/top.ans"), c.ansiCopy);
    if (c.asciiCopy) {
      EXPECT_EQ(Contents("bbs/top.asc"), Contents("ESPQQ1.ASC"));
    }
    if (c.ansiCopy) {
      EXPECT_EQ(Contents("bbs/top.ans"), Contents("ESPQQ1.ANS"));
    }
  }
}

TEST_F(BulletinsTest, ACopyThatCannotBeWrittenIsReportedAndTheRestAreStillWritten) {
  Write("qqorv.sco", TwelvePlayers());
  common::GameConfig config;
  config.asciiCopyPath = dir + "no/such/dir/top.asc";
  config.ansiCopyPath = dir + "top.ans";
  const game::BulletinResult r = game::WriteBulletins(files, config, "12-22-2026", kShortWait);
  ASSERT_TRUE(r.ok()) << r.reason();
  ASSERT_EQ(r->failedCopies.size(), 1u);
  EXPECT_NE(r->failedCopies[0].find("top.asc"), std::string::npos) << r->failedCopies[0];
  EXPECT_TRUE(Exists("ESPQQ1.ASC"));
  EXPECT_EQ(Contents("top.ans"), Contents("ESPQQ1.ANS"));
}

TEST_F(BulletinsTest, OldBulletinsAreReplacedWhole) {
  Write("ESPQQ1.ASC", std::string(5000, 'x'));
  Write("ESPQQ1.ANS", std::string(5000, 'x'));
  Write("qqorv.sco", TwelvePlayers());
  ASSERT_TRUE(game::WriteBulletins(files, common::GameConfig{}, "12-22-2026", kShortWait).ok());
  EXPECT_EQ(Contents("ESPQQ1.ASC").find('x'), std::string::npos);
  EXPECT_EQ(Lines(Contents("ESPQQ1.ANS")).size(), 26u);
}

}  // namespace

namespace {

// The ranking as the eleven passes over the file find it: place k goes to the first line of
// highest score above 0 whose name is not placed yet.
std::vector<std::pair<std::string, int32_t>> ElevenPasses(const std::vector<common::PlayerRecord>& lines) {
  std::vector<std::pair<std::string, int32_t>> places;
  for (int k = 0; k < 10; ++k) {
    std::pair<std::string, int32_t> best{"", 0};
    for (const common::PlayerRecord& r : lines) {
      const bool placed =
          std::any_of(places.begin(), places.end(), [&](const auto& p) { return p.first == r.name; });
      if (!placed && r.monthScore > best.second) best = {r.name, r.monthScore};
    }
    places.push_back(best);
  }
  return places;
}

TEST(TopTenRanking, TheBoundedRankingPlacesAsTheElevenPassesDoWhateverTheRepeatsAndTies) {
  std::mt19937 random(20261222);
  for (int file = 0; file < 500; ++file) {
    // Few names over many lines, small scores: names fall out of the ten and come back, and
    // ties are everywhere.
    std::vector<common::PlayerRecord> lines = {common::FreshHeader(1), common::FreshHeader(2)};
    const int count = 5 + static_cast<int>(random() % 60);
    for (int i = 0; i < count; ++i) {
      lines.push_back(
          {"N" + std::to_string(random() % 16), static_cast<int32_t>(random() % 14) - 2, 1, 1, "12-22-2026"});
    }
    common::TopTenRanker ranker;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const common::ScoreView view{lines[i].name, lines[i].monthScore, lines[i].todayTurns,
                                   lines[i].monthTurns, lines[i].lastDate};
      common::RankScoreLine(ranker, static_cast<int>(i + 1), &view);
    }
    const game::TopTen top = game::RankedTopTen(ranker);
    const auto expected = ElevenPasses(lines);
    for (std::size_t k = 0; k < 10; ++k) {
      ASSERT_EQ(top.placeName[k], expected[k].first) << "file " << file << " place " << k + 1;
      ASSERT_EQ(top.placeScore[k], expected[k].second) << "file " << file << " place " << k + 1;
    }
  }
}

}  // namespace
