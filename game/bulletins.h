// The month's top ten and the two bulletins made of it after every game: ESPQQ1.ASC (plain text)
// and ESPQQ1.ANS (ANSI colour) in the game directory, and the sysop's copies of them
// (configuration values 5 and 4) when those name a path.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/game_files.h"
#include "common/wait_unlocked.h"
#include "doorkit/platform/files.h"
#include "doorkit/platform/outcome.h"

namespace game {

struct GameSession;

struct TopTen {
  std::string prevName;  // header line 1: last month's winner and total
  int32_t prevPoints = 0;
  std::string bestName;  // header line 2: the best monthly total ever and its holder
  int32_t bestPoints = 0;
  std::array<std::string, 10> placeName;  // empty when nobody qualifies for the place
  std::array<int32_t, 10> placeScore{};
};

// The bulletins' bytes for a ranking in the month of today (MM-DD-YYYY).
std::string TopTenAscii(const TopTen& top);
std::string TopTenAnsi(const TopTen& top, std::string_view today);

struct BulletinsWritten {
  std::vector<std::string> failedCopies;  // the sysop's copies that could not be written, with why
};

// Ok when ESPQQ1.ASC and ESPQQ1.ANS are written; otherwise the reason of the first file, in the
// order written, that could not be.
using BulletinResult = platform::Result<BulletinsWritten>;

struct PlayerRecord;
struct ScoreView;

// The ranking as the score file goes by, line by line: it keeps the headers and the ten best
// names seen so far, nothing more, so its memory does not grow with the players. A name that
// drops out of the ten can only come back with a line that beats the tenth, so nothing it had
// before is needed again.
struct TopTenRanker {
  struct Place {
    std::string name;
    int32_t score = 0;
    int line = 0;  // the first line of that name with that score
  };
  std::array<std::optional<std::string>, 2> holder;  // the headers' holders and totals, when readable
  std::array<int32_t, 2> headerBest{};
  std::vector<Place> places;  // best first, at most ten
};
// One line of the score file (number from 1; record null for a damaged line).
void RankScoreLine(TopTenRanker& ranker, int number, const ScoreView* record);
// The highest month score that a player line (after the headers) can hold and still change
// nothing of the ranking: 0 while places are free, else the tenth's score (a later line that only
// ties it loses on its place in the file).
int32_t RankFloor(const TopTenRanker& ranker);
TopTen RankedTopTen(const TopTenRanker& ranker);

// Writes the bulletins of top, in this order: ESPQQ1.ASC, its copy, ESPQQ1.ANS and its copy,
// each replaced whole (renamed over the old one; sync says how far to the disk first). The caller
// holds the data lock.
BulletinResult WriteTopTenFiles(const GameFiles& files, const GameConfig& config, const TopTen& top,
                                std::string_view today, platform::Sync sync = platform::Sync::Full);

// WriteTopTenFiles in two steps, so that something else can be waited for between them: the
// files written under their temporary names, then put in place in the same order. Dropped
// unpublished, they leave the old bulletins as they were.
struct PreparedBulletins {
  struct One {
    std::string path;
    bool own = false;  // ESPQQ1.ASC or ESPQQ1.ANS, not a sysop's copy
    platform::Replacement file;
    std::string error;  // why it could not be written, when it could not
  };
  std::vector<One> files;
};
PreparedBulletins PrepareTopTenFiles(const GameFiles& files, const GameConfig& config, const TopTen& top,
                                     std::string_view today);
BulletinResult PublishTopTenFiles(PreparedBulletins& prepared, platform::Sync sync = platform::Sync::Full);

// The ranking: a place goes to the highest monthScore above 0 among the names not yet placed; on
// equal scores the line nearer the start of the file wins, and every further line of a placed
// name is passed over. Headers count as lines (with 0 they never win); damaged lines do not.
// Reads the score file once under the data lock and writes, in this order, ESPQQ1.ASC, its copy,
// ESPQQ1.ANS and its copy, each replaced whole (a temporary file flushed and renamed over it). The
// lock is held until the last one is written, so bulletins of an older score file never replace
// newer ones. A copy that cannot be written is reported and the rest are still written.
BulletinResult WriteBulletins(const GameFiles& files, const GameConfig& config, std::string_view today,
                              const WaitStep& step);

// The game's form, after the score update: the session's files and configuration, today from the
// kit's clock, waits supervised by the kit. The game's own two bulletins failing ends the session
// with a message; a sysop's copy that cannot be written is left out.
void WriteBulletins(GameSession& session);

}  // namespace game
