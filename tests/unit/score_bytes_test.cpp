// The score file and the bulletins after a run of games on a month of 10,000 players: the bytes
// are pinned by a digest taken of what the game wrote for the same games before its score file
// was read and written in one pass, and the game's one-pass finish must agree byte for byte with
// the separate update and bulletins on every game.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/score_file.h"
#include "game/bulletins.h"
#include "game/score_update.h"
#include "game_dir_fixture.h"

namespace {

using gamedirtest::GameDirTest;

const WaitStep kShortWait = [] { ::usleep(1000); };

// 10,000 players in the order they first played, with what a real month holds: ties, players of
// 0 and below, names with code page 437 letters and commas, a name that appears twice, lines a
// sysop's editor left loose and a damaged line.
std::string MonthOf10000() {
  std::string out = "\"Last Month\",0,4980,0,\"Eva Luna\"\r\n\"All Time\",0,4990,0,\"Gil Ruiz\"\r\n";
  for (int i = 0; i < 10000; ++i) {
    const int score = i % 97 == 0 ? 0 : i % 89 == 0 ? -5 : (i * 7919) % 5000;
    std::string name = "Jugador " + std::to_string(i);
    if (i % 13 == 0)
      name =
          "Nu\xa4"
          "ez, " +
          std::to_string(i);             // "Nuñez, N"
    if (i == 7000) name = "Jugador 42";  // a second line of one name
    const std::string date = i % 3 == 0 ? "12-22-2026" : "12-2" + std::to_string(i % 3) + "-2026";
    if (i == 500) {
      out += "  \"" + name + "\" , " + std::to_string(score) + " ,1,3,\"" + date + "\"\r\n";  // loose
    } else if (i == 501) {
      out += "\"" + name + "\",cinco,1\r\n";  // damaged
    } else {
      out += "\"" + name + "\"," + std::to_string(score) + "," + std::to_string(1 + i % 3) + "," +
             std::to_string(1 + i % 40) + ",\"" + date + "\"\n";
      out.insert(out.size() - 1, i % 1000 == 999 ? "" : "\r");  // now and then a line end of LF alone
    }
  }
  return out;
}

struct Game {
  std::string key;
  int32_t total;
  std::string today;
};

// First, middle and last players, a name of two lines, the loose and the damaged line's names,
// newcomers (one of them twice), games of 0, another day, and a score that takes the first place.
const std::vector<Game> kGames = {
    {"Jugador 1", 120, "12-22-2026"},
    {"Jugador 9999", 40, "12-22-2026"},
    {"Jugador 42", 300, "12-22-2026"},
    {"Jugador 500", 15, "12-22-2026"},
    {"Jugador 501", 60, "12-22-2026"},
    {"Nueva Jugadora", 0, "12-22-2026"},
    {"Nu\xa4"
     "ez, 13",
     5000, "12-23-2026"},
    {"Jugador 5000", 0, "12-23-2026"},
    {"Nueva Jugadora", 75, "12-23-2026"},
    {"Jugador 9998", 4999, "12-23-2026"},
    {"Jugador 97", 1, "12-23-2026"},
    {"Jugador 1", 9000, "12-23-2026"},
};

uint64_t Fnv(uint64_t h, std::string_view bytes) {
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

class ScoreBytesTest : public GameDirTest {
 protected:
  uint64_t Digest(uint64_t h) const {
    for (const char* name : {"qqorv.sco", "ESPQQ1.ASC", "ESPQQ1.ANS"}) h = Fnv(h, Contents(name));
    return h;
  }
};

// What the game wrote for these games before the one-pass finish: score file and both bulletins
// after every game, folded into one digest.
constexpr uint64_t kDigestBefore = 8776273563123673308ull;

TEST_F(ScoreBytesTest, TheGamesOfAMonthOf10000PlayersWriteTheBytesTheyAlwaysWrote) {
  for (const bool onePass : {true, false}) {
    SCOPED_TRACE(onePass ? "the game's one pass" : "update, then bulletins");
    Write("qqorv.sco", MonthOf10000());
    uint64_t digest = 14695981039346656037ull;
    for (const Game& g : kGames) {
      SCOPED_TRACE(g.key);
      if (onePass) {
        const game::GameScores r =
            game::UpdateScoreAndBulletins(files, common::GameConfig{}, g.key, g.total, g.today, kShortWait);
        ASSERT_TRUE(r.update.ok() && r.bulletins.ok());
      } else {
        ASSERT_TRUE(game::UpdateScore(files, g.key, g.total, g.today, kShortWait).ok());
        ASSERT_TRUE(game::WriteBulletins(files, common::GameConfig{}, g.today, kShortWait).ok());
      }
      digest = Digest(digest);
    }
    EXPECT_EQ(digest, kDigestBefore);
  }
}

// Ten places filled at once, then lines that a ranking which reads most lines only as far as
// their score could get wrong: ties at the tenth, scores just above it, signs, leading zeros,
// numbers longer than the strict form's, blanks, quotes and commas in names, a CR alone and an
// end-of-file mark inside a line, and lines damaged after a high score. The games move the tenth
// place up and change tricky lines themselves; the one pass must rank as the bulletins' own pass,
// which reads every line whole.
std::string TrickyMonth() {
  std::string out = "\"Last Month\",0,700,0,\"Eva\"\r\n\"All Time\",0,900,0,\"Gil\"\r\n";
  for (int i = 1; i <= 10; ++i) {
    out += "\"Diez " + std::to_string(i) + "\"," + std::to_string(i * 100) + ",1,1,\"12-21-2026\"\r\n";
  }
  for (const char* line : {
           "\"Empate\",100,1,1,\"12-21-2026\"",           // ties the tenth: the earlier line wins
           "\"Encima\",101,1,1,\"12-21-2026\"",           // just above it
           "\"Ceros\",000150,1,1,\"12-21-2026\"",         // leading zeros
           "\"Largo\",0000000000250,1,1,\"12-21-2026\"",  // more digits than the strict form's
           "\"Enorme\",2147483648,1,1,\"12-21-2026\"",    // past 32 bits: damaged
           "\"Signo\",+350,1,1,\"12-21-2026\"",
           "\"Negativo\",-950,1,1,\"12-21-2026\"",
           "\"Blanco\", 420 ,1,1,\"12-21-2026\"",
           "  \"Suelto\" , 460 ,1,1,\"12-21-2026\"",
           "\"Coma, Ana\",480,1,1,\"12-21-2026\"",
           "\"Co\"\"mi\"lla\",490,1,1,\"12-21-2026\"",
           "\"Roto\",5000,x,1,\"12-21-2026\"",  // damaged after a high score
           "\"Corto\",5000,1",
           "\"Roto bajo\",50,x,1,\"12-21-2026\"",
           "\"Cr\rSolo\",510,1,1,\"12-21-2026\"",   // a CR alone ends a line
           "\"Ctrl\x1aZ\",520,1,1,\"12-21-2026\"",  // an end-of-file mark inside
           "\"Ctrl\x1a bajo\",20,1,1,\"12-21-2026\"",
           "\"Diez 3\",650,1,1,\"12-21-2026\"",  // a placed name's better second line
           "\"Diez 9\",100,1,1,\"12-21-2026\"",  // and a worse one
           "\"Empate 2\",300,1,1,\"12-21-2026\"",
       }) {
    out += std::string(line) + "\r\n";
  }
  return out;
}

TEST_F(ScoreBytesTest, LinesReadOnlyAsFarAsTheirScoreRankAsLinesReadWhole) {
  const std::vector<Game> games = {
      {"Empate", 0, "12-22-2026"},    // the tied line gets a game of 0: still a tie
      {"Blanco", 100, "12-22-2026"},  // a loose line is the caller's own
      {"Coma, Ana", 200, "12-22-2026"}, {"Nadie", 700, "12-22-2026"},  // a newcomer moves the tenth up
      {"Largo", 260, "12-22-2026"},     {"Empate 2", 1, "12-22-2026"},
      {"Ceros", 0, "12-23-2026"},       {"Encima", 5000, "12-23-2026"},
  };
  std::vector<std::string> seen[2];
  for (const bool onePass : {true, false}) {
    Write("qqorv.sco", TrickyMonth());
    for (const Game& g : games) {
      if (onePass) {
        const game::GameScores r =
            game::UpdateScoreAndBulletins(files, common::GameConfig{}, g.key, g.total, g.today, kShortWait);
        ASSERT_TRUE(r.update.ok() && r.bulletins.ok()) << g.key;
      } else {
        ASSERT_TRUE(game::UpdateScore(files, g.key, g.total, g.today, kShortWait).ok()) << g.key;
        ASSERT_TRUE(game::WriteBulletins(files, common::GameConfig{}, g.today, kShortWait).ok()) << g.key;
      }
      for (const char* name : {"qqorv.sco", "ESPQQ1.ASC", "ESPQQ1.ANS"})
        seen[onePass].push_back(Contents(name));
    }
  }
  ASSERT_EQ(seen[0].size(), seen[1].size());
  for (std::size_t i = 0; i < seen[0].size(); ++i) {
    EXPECT_EQ(seen[1][i], seen[0][i]) << games[i / 3].key << ", file " << i % 3;
  }
  // What the ranking must make of the last file, by hand: a tie goes to the earlier line, and
  // neither the damaged lines (one with the tenth's score) nor the lines below the tenth take a
  // place.
  const std::string& ascii = seen[1][seen[1].size() - 2];
  std::size_t at = 0;
  for (const char* placed : {"Encima ", "Diez 10 ", "Diez 9 ", "Diez 8 ", "Diez 7 ", "Nadie ", "Coma, Ana ",
                             "Diez 3 ", "Diez 6 ", "Blanco "}) {
    const std::size_t found = ascii.find(placed, at);
    EXPECT_NE(found, std::string::npos) << placed;
    if (found != std::string::npos) at = found;
  }
  for (const char* out :
       {"Empate", "Roto", "Corto", "Ctrl", "Enorme", "Negativo", "Largo", "Suelto", "Solo"}) {
    EXPECT_EQ(ascii.find(out), std::string::npos) << out;
  }
}

// Where two large files first differ, and a little of each there; empty when they are equal.
std::string DifferenceAt(std::string_view got, std::string_view want) {
  if (got == want) return {};
  std::size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  const std::size_t from = at < 40 ? 0 : at - 40;
  return "at byte " + std::to_string(at) + ": got ..." + std::string(got.substr(from, 80)) + " want ..." +
         std::string(want.substr(from, 80));
}

// Lines around the edges of the blocks the file is read in (64 KB), where the rewrite's run of
// lines copied whole stops and single lines are read, and the shapes that run must leave to the
// whole-line path. Each file has ten high scores first, so that most lines are below the tenth
// and are copied unread; the rewrite must change the caller's line alone (or add one), and the
// one pass's bulletins must be those of the bulletins' own pass over the file it wrote.
TEST_F(ScoreBytesTest, LinesAtTheReadBlocksEdgesAndOddLinesAreCopiedOrFoundAsLineByLine) {
  constexpr std::size_t kBlock = 64 * 1024;
  const std::string ana = "\"Ana\",50,1,3,\"12-21-2026\"\r\n";
  const std::string anaAfter = "\"Ana\",60,1,4,\"12-22-2026\"\r\n";
  const std::string anaNew = "\"Ana\",10,1,1,\"12-22-2026\"\r\n";
  auto filler = [](std::size_t i, std::size_t pad = 0) {
    return "\"Relleno " + std::to_string(i) + std::string(pad, 'r') + "\",1,1,1,\"12-20-2026\"\r\n";
  };
  // Low lines up to exactly offset (none of them shorter than a filler).
  auto fillTo = [&](std::string& text, std::size_t offset) {
    for (std::size_t i = 0; text.size() < offset; ++i) {
      const std::size_t left = offset - text.size();
      text += left < 2 * filler(i).size() ? filler(i, left - filler(i).size()) : filler(i);
    }
  };
  struct Case {
    const char* what;
    std::size_t at;         // where special starts in the file
    std::string special;    // the lines there
    std::string after;      // what they are after the caller's game
    std::string tail = {};  // the file's last bytes, after more low lines
    std::string tailAfter = {};
    std::string key = "Ana";
  };
  const std::string longLine = "\"Ana\",50,1,3,\"" + std::string(common::kMaxScoreLine, 'x') + "\"\r\n";
  const std::string crAlone = "\"Bea\",1,1,1,\"12-20-2026\"\r";
  const std::string lfAlone = "\"Bea\",1,1,1,\"12-20-2026\"\n";
  const std::string high = "\"Alto\",4500,1,1,\"12-21-2026\"\r\n";
  const std::string lastMonthNew = "\"Last Month\",10,1,1,\"12-22-2026\"\r\n";
  const std::string allTimeNew = "\"All Time\",10,1,1,\"12-22-2026\"\r\n";
  const std::string ctrlZ = "\"Ana\x1a\",1,1,3,\"12-21-2026\"\r\n\"Ctrl\x1aZ\",4400,1,1,\"12-21-2026\"\r\n";
  const std::vector<Case> cases = {
      {"the caller's line across the edge", kBlock - 10, ana, anaAfter},
      {"the caller's CR LF split by the edge", kBlock - ana.size() + 1, ana, anaAfter},
      {"the caller's line just after the edge", kBlock, ana, anaAfter},
      {"the caller's line just before the edge", kBlock - ana.size(), ana, anaAfter},
      {"a CR alone before the caller's line", 3000, crAlone + ana, crAlone + anaAfter},
      {"a CR alone at the edge", kBlock - crAlone.size(), crAlone + ana, crAlone + anaAfter},
      {"an LF alone before the caller's line", 3000, lfAlone + ana, lfAlone + anaAfter},
      {"an LF alone at the edge", kBlock - lfAlone.size(), lfAlone + ana, lfAlone + anaAfter},
      {"a high score inside a block", 3000, high + ana, high + anaAfter},
      {"a high score at the edge", kBlock - 5, high + ana, high + anaAfter},
      {"a line past the longest, with the caller's name", 3000, longLine, longLine, {}, anaNew},
      {"end-of-file marks inside lines", kBlock - 20, ctrlZ, ctrlZ, {}, anaNew},
      {"the caller's line last", 3000, {}, {}, ana, anaAfter},
      {"the caller's line last, without its end", 3000, {}, {}, ana.substr(0, ana.size() - 2), anaAfter},
      {"a low line last, without its end", 3000, ana, anaAfter, "\"Eva\",1,1,1,\"12-20-2026\"",
       "\"Eva\",1,1,1,\"12-20-2026\""},
      {"a header's title as the caller", 3000, {}, {}, {}, lastMonthNew, "Last Month"},
      {"the other header's title", 3000, {}, {}, {}, allTimeNew, "All Time"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string before = "\"Last Month\",0,4980,0,\"Eva\"\r\n\"All Time\",0,4990,0,\"Gil\"\r\n";
    for (int i = 0; i < 10; ++i)
      before += "\"Diez " + std::to_string(i) + "\"," + std::to_string(1000 + i) + ",1,1,\"12-21-2026\"\r\n";
    std::string after = before;
    fillTo(before, c.at);
    fillTo(after, c.at);
    before += c.special;
    after += c.after;
    const std::size_t more = before.size() + kBlock + 3000;
    fillTo(before, more);
    fillTo(after, more);
    before += c.tail;
    after += c.tailAfter;

    Write("qqorv.sco", before);
    ASSERT_TRUE(game::UpdateScore(files, c.key, 10, "12-22-2026", kShortWait).ok());
    EXPECT_EQ(DifferenceAt(Contents("qqorv.sco"), after), "") << "the update alone";

    Write("qqorv.sco", before);
    const game::GameScores r =
        game::UpdateScoreAndBulletins(files, common::GameConfig{}, c.key, 10, "12-22-2026", kShortWait);
    ASSERT_TRUE(r.update.ok() && r.bulletins.ok());
    EXPECT_EQ(DifferenceAt(Contents("qqorv.sco"), after), "") << "the one pass";
    const std::string ascii = Contents("ESPQQ1.ASC");
    const std::string ansi = Contents("ESPQQ1.ANS");
    ASSERT_TRUE(game::WriteBulletins(files, common::GameConfig{}, "12-22-2026", kShortWait).ok());
    EXPECT_EQ(DifferenceAt(ascii, Contents("ESPQQ1.ASC")), "");
    EXPECT_EQ(DifferenceAt(ansi, Contents("ESPQQ1.ANS")), "");
  }
}

}  // namespace
