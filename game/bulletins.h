// The month's top ten and the two bulletins made of it after every game: ESPQQ1.ASC (plain text)
// and ESPQQ1.ANS (ANSI colour) in the game directory, and the sysop's copies of them
// (configuration values 5 and 4) when those name a path.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/game_files.h"
#include "common/top_ten_ranker.h"
#include "common/wait_unlocked.h"
#include "doorkit/platform/files.h"
#include "doorkit/platform/outcome.h"

namespace game {

// The game builds on the files and forms it shares with the league.
using namespace ::common;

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

// The places and headers the ranker kept, as the bulletins show them.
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

// The ranking (common/top_ten_ranker.h) of the score file: reads the score file once under the data lock and
// writes, in this order, ESPQQ1.ASC, its copy, ESPQQ1.ANS and its copy, each replaced whole (a temporary file
// flushed and renamed over it). The lock is held until the last one is written, so bulletins of an older
// score file never replace newer ones. A copy that cannot be written is reported and the rest are still
// written.
BulletinResult WriteBulletins(const GameFiles& files, const GameConfig& config, std::string_view today,
                              const WaitStep& step);

}  // namespace game
