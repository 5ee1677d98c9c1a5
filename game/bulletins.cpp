#include "game/bulletins.h"

#include <algorithm>
#include <optional>

#include "common/data_lock.h"
#include "common/month_rollover.h"
#include "common/month_table.h"
#include "common/score_file.h"
#include "doorkit/kit_text.h"
#include "doorkit/output.h"
#include "doorkit/platform/cp437.h"

namespace game {

// The game builds on the files and forms it shares with the league.
using namespace ::common;

namespace {

using doorkit::AnsiColorCode;
using doorkit::AnsiRightCode;

constexpr std::string_view kFullBlock = "\xdb";   // █
constexpr std::string_view kLowerHalf = "\xdc";   // ▄
constexpr std::string_view kUpperHalf = "\xdf";   // ▀
constexpr std::string_view kHorizontal = "\xc4";  // ─

// x / 2 to the nearest whole number, ties to even.
int Half(int x) {
  int q = x / 2;
  if (x % 2 != 0 && q % 2 != 0) ++q;
  return q;
}

std::string Blanks(int n) { return std::string(static_cast<std::size_t>(std::max(n, 0)), ' '); }
int Length(std::string_view t) { return static_cast<int>(t.size()); }

std::string Centre79(std::string_view t) { return Blanks(Half(79 - Length(t))) + std::string(t); }
std::string Centre41(std::string_view t) {
  const int room = 41 - Length(t);
  if (room <= 0) return std::string(t);
  const int left = Half(room);
  return Blanks(left) + std::string(t) + Blanks(room - left);
}
std::string Pad(std::string_view t, int width) { return std::string(t) + Blanks(width - Length(t)); }

std::string PlacePoints(int32_t score) { return score < 1 ? std::string() : doorkit::ShownNumber(score); }

// ---- The banner of the ANSI bulletin -------------------------------------------------------------

// Each row of the banner is drawn in two pieces, the second continuing the same screen row after
// the first from the column after its skip.
constexpr int kBannerSkip[5] = {71, 51, 53, 57, 58};

// The banner's cells: '-' a yellow frame line, 'R' a red block, 'G' a dark grey block (the
// letters' shadow), ' ' nothing.
constexpr std::string_view kBannerArt[5] = {
    "   ----------------------------------------------------------------------------",
    "   -    RRRRRG RG  RG RRRRRG RRRRG  RG  RG RRRRRG RG                        -",
    "   -    RG  RG RG  RG RG  RG RRRRG  RG  RG RRRG   RG                        -",
    "   -    RRRRRRGRRRRRG RRRRRG RG  RG  RRRRG RRRRRG RRRRRG                    -",
    "   ----------------------------------------------------------------------------",
};

std::string Fg(int16_t colour) { return AnsiColorCode({.fg = colour}); }
std::string Bg(int16_t colour) { return AnsiColorCode({.bg = colour}); }
std::string Black() { return Bg(0); }

std::string BannerPiece(std::string_view cells) {
  std::string out;
  char colour = 0;
  for (char cell : cells) {
    if (cell == ' ') {
      out += ' ';
      continue;
    }
    if (cell != colour) {
      out += AnsiColorCode(cell == '-'   ? doorkit::AnsiColor{.reset = true, .fg = 6}
                           : cell == 'R' ? doorkit::AnsiColor{.reset = true, .fg = 4}
                                         : doorkit::AnsiColor{.bold = true, .fg = 0});
      colour = cell;
    }
    out += cell == '-' ? kHorizontal : kUpperHalf;
  }
  return out;
}

std::string Banner() {
  std::string out;
  for (int row = 0; row < 5; ++row) {
    const std::string_view art = kBannerArt[row];
    const auto skip = static_cast<std::size_t>(kBannerSkip[row]);
    const bool last = row == 4;
    out += BannerPiece(art.substr(0, std::min(skip, art.size()))) + Black() + "\r\n";
    out += doorkit::AnsiUpCode(1) + AnsiRightCode(static_cast<int>(skip));
    out += BannerPiece(skip < art.size() ? art.substr(skip) : std::string_view());
    out += (last ? AnsiColorCode({.reset = true}) : std::string()) + Black() + "\r\n";
  }
  return out;
}

}  // namespace

std::string TopTenAscii(const TopTen& t) {
  const std::string blank = "   ";
  std::string out;
  auto line = [&](std::string_view text) {
    out += text;
    out += "\r\n";
  };
  line(blank);
  line(Blanks(29) + "Q U O R V E L" + Blanks(2));
  line("                                Los 10 mejores");
  line(blank);
  line(Centre79("Ganador previo " + t.prevName + " con " + doorkit::ShownNumber(t.prevPoints) + " puntos"));
  line(Centre79(std::string("Cuenta más grande "_cp) + t.bestName + " con " +
                doorkit::ShownNumber(t.bestPoints) + " puntos"));
  line(blank);
  line(blank);
  line("                       Nombre                  Puntos");
  line("                     ------------------------------------");
  for (std::size_t k = 0; k < 10; ++k) {
    const std::string prefix = k < 9 ? Blanks(21) + std::to_string(k + 1) + ". " : Blanks(20) + "10. ";
    line(prefix + Pad(t.placeName[k], 25) + PlacePoints(t.placeScore[k]));
  }
  line(blank);
  return out;
}

std::string TopTenAnsi(const TopTen& t, std::string_view today) {
  const std::string_view month = MonthOfDate(today).value_or(MonthInfo{}).name;
  const std::string monthText = Centre41("Jete diez jugadores por " + std::string(month));
  const std::string bestText = Centre41(std::string("Cuenta más grande: "_cp) + t.bestName);
  const std::string prevText = Centre41("Ganador previo: " + t.prevName);
  const std::string edge = AnsiRightCode(18) + Fg(0) + std::string(kFullBlock);
  std::string out;
  out += doorkit::AnsiPageStartCode() + AnsiRightCode(7) + AnsiColorCode({.reset = true, .fg = 6});
  out += "Quorvel 2.2, edición en español: los mejores jugadores de este mes"_cp;
  out += "\r\n";
  out += Banner();
  out += " \r\n";
  out += AnsiColorCode({.reset = true, .bold = true}) + AnsiRightCode(18) +
         AnsiColorCode({.reset = true, .bold = true, .fg = 0}) + std::string(kLowerHalf) + Bg(4) + Fg(6) +
         monthText + Black() + "\r\n";
  out += edge + Bg(1) + Fg(6) + bestText + Black() + "\r\n";
  out += edge + Bg(1) + Fg(3) + prevText + Black() + "\r\n";
  for (std::size_t k = 0; k < 10; ++k) {
    const std::string number = k < 9 ? "  " + Fg(6) + std::to_string(k + 1) : " " + Fg(6) + "10";
    out += edge + Bg(1) + number + "  " + Fg(7) + Pad(t.placeName[k], 25) +
           Pad(PlacePoints(t.placeScore[k]), 11) + Black() + "\r\n";
  }
  out += AnsiRightCode(18) + AnsiColorCode({.fg = 0, .bg = 1}) + std::string(kFullBlock);
  for (int i = 0; i < 39; ++i) out += kLowerHalf;
  out += AnsiColorCode({.reset = true, .fg = 0, .bg = 1}) + std::string(kLowerHalf) +
         std::string(kLowerHalf) + Black() + "\r\n";
  return out;
}

TopTen RankedTopTen(const TopTenRanker& r) {
  TopTen top;
  const PlayerRecord prev = FreshHeader(1);
  const PlayerRecord best = FreshHeader(2);
  // The bulletins go to every caller who views them: a name that a hand-edited or older score
  // file holds with control bytes is shown without them.
  top.prevName = doorkit::WithoutControlBytes(r.holder[0].value_or(prev.lastDate));
  top.prevPoints = r.holder[0] ? r.headerBest[0] : prev.todayTurns;
  top.bestName = doorkit::WithoutControlBytes(r.holder[1].value_or(best.lastDate));
  top.bestPoints = r.holder[1] ? r.headerBest[1] : best.todayTurns;
  for (std::size_t k = 0; k < r.places.size(); ++k) {
    top.placeName[k] = doorkit::WithoutControlBytes(r.places[k].name);
    top.placeScore[k] = r.places[k].score;
  }
  return top;
}

PreparedBulletins PrepareTopTenFiles(const GameFiles& files, const GameConfig& config, const TopTen& top,
                                     std::string_view today) {
  const std::string ascii = TopTenAscii(top);
  const std::string ansi = TopTenAnsi(top, today);
  PreparedBulletins prepared;
  auto prepare = [&](const std::string& path, const std::string& bytes, bool own) {
    PreparedBulletins::One& one = prepared.files.emplace_back();
    one.path = path;
    one.own = own;
    if (const platform::Status<> begun = platform::BeginReplacement(path, one.file); begun) {
      one.file.Write(bytes);
    } else {
      one.error = begun.reason();
    }
    if (one.error.empty() && !one.file.IsOpen()) one.error = path;
  };
  prepare(files.topTenAscii, ascii, true);
  if (HasExtraCopy(config.asciiCopyPath)) prepare(config.asciiCopyPath, ascii, false);
  prepare(files.topTenAnsi, ansi, true);
  if (HasExtraCopy(config.ansiCopyPath)) prepare(config.ansiCopyPath, ansi, false);
  return prepared;
}

BulletinResult PublishTopTenFiles(PreparedBulletins& prepared, platform::Sync sync) {
  std::vector<std::string> failed;
  bool ok = true;
  for (PreparedBulletins::One& one : prepared.files) {
    if (one.error.empty()) {
      const platform::Status<> committed = one.file.Commit(sync);
      if (!committed) one.error = committed.reason().empty() ? one.path : committed.reason();
    }
    if (one.error.empty()) continue;
    failed.push_back(one.error);
    if (one.own) ok = false;
  }
  if (!ok) return platform::Failure{failed.front()};
  return BulletinsWritten{failed};
}

BulletinResult WriteTopTenFiles(const GameFiles& files, const GameConfig& config, const TopTen& top,
                                std::string_view today, platform::Sync sync) {
  PreparedBulletins prepared = PrepareTopTenFiles(files, config, top, today);
  return PublishTopTenFiles(prepared, sync);
}

BulletinResult WriteBulletins(const GameFiles& files, const GameConfig& config, std::string_view today,
                              const WaitStep& step) {
  DataLock lock;
  if (platform::Status<> locked = LockGameData(files, step, lock); !locked) return locked.failure();
  platform::SweepDeadTemporaries(files.dir);
  if (platform::Status<> finished = FinishPendingRollOver(files, step); !finished) return finished.failure();
  TopTenRanker ranker;
  const platform::OpenResult scanned =
      ScanScoreFile(files.scoreFile, platform::Share::Shared, step, [&](const ScoreLine& line) {
        RankScoreLine(ranker, line.number, line.record);
        return true;
      });
  if (platform::StatusOf(scanned) == platform::OpenStatus::Failed) return platform::Failure{scanned.reason()};
  return WriteTopTenFiles(files, config, RankedTopTen(ranker), today);
}

}  // namespace game
