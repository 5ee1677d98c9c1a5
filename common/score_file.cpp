#include "common/score_file.h"

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/data_line.h"
#include "common/file_exists.h"
#include "common/month_rollover.h"
#include "common/top_ten_ranker.h"
#include "doorkit/platform/line_reader.h"

namespace common {

namespace {

// The score file is written in blocks of this size, not a call a line, so that a node's memory
// stays small after a game on a large month.
constexpr std::size_t kWriteBlock = 64 * 1024;

// A number of the strict form, -?[0-9]{1,9} (always inside 32 bits), then the byte end. Anything
// longer or looser is left to the forgiving reader.
bool StrictNumber(std::string_view line, std::size_t& pos, char end, int32_t& value) {
  const bool negative = pos < line.size() && line[pos] == '-';
  if (negative) ++pos;
  const std::size_t start = pos;
  const std::size_t stop = std::min(line.size(), start + 9);
  uint32_t v = 0;
  for (; pos < stop; ++pos) {
    const auto digit = static_cast<uint32_t>(static_cast<unsigned char>(line[pos])) - '0';
    if (digit > 9) break;
    v = v * 10 + digit;
  }
  if (pos == start || pos >= line.size() || line[pos] != end) return false;
  ++pos;
  value = negative ? -static_cast<int32_t>(v) : static_cast<int32_t>(v);
  return true;
}

// A quoted text of the strict form: no quote, line end or end-of-file mark inside.
bool StrictText(std::string_view line, std::size_t& pos, std::string_view& text) {
  if (pos >= line.size() || line[pos] != '"') return false;
  const std::size_t start = ++pos;
  while (pos < line.size() && line[pos] != '"') {
    const char c = line[pos];
    if (c == '\r' || c == '\n' || c == 26) return false;
    ++pos;
  }
  if (pos >= line.size()) return false;
  text = line.substr(start, pos - start);
  ++pos;
  return true;
}

// "name",score,today,month,"date" and nothing else: what every program of ours writes, read in one
// scan. It gives what the forgiving reader gives for such a line.
bool StrictView(std::string_view line, ScoreView& v) {
  std::size_t pos = 0;
  if (!(StrictText(line, pos, v.name) && pos < line.size() && line[pos++] == ',' &&
        StrictNumber(line, pos, ',', v.monthScore) && StrictNumber(line, pos, ',', v.todayTurns) &&
        StrictNumber(line, pos, ',', v.monthTurns) && StrictText(line, pos, v.lastDate) &&
        pos == line.size()))
    return false;
  // As the forgiving reader counts them: no total or count is below 0.
  v.monthScore = std::max<int32_t>(v.monthScore, 0);
  v.todayTurns = std::max<int32_t>(v.todayTurns, 0);
  v.monthTurns = std::max<int32_t>(v.monthTurns, 0);
  return true;
}

}  // namespace

bool StrictScorePrefix(std::string_view line, std::string_view& name, int32_t& monthScore) {
  // The same name the forgiving reader takes as the first item: it ends at the first quote, and
  // the line holds no line end that could end it sooner. An end-of-file mark inside ends every
  // reader's line there, and the line is damaged whatever this says. After the comma the
  // forgiving reader's second item is exactly the digits up to the next comma, so both readers
  // agree on the score or the line is damaged.
  if (line.size() > kMaxScoreLine || line.empty() || line[0] != '"') return false;
  const std::size_t close = line.find('"', 1);
  if (close == std::string_view::npos) return false;
  name = line.substr(1, close - 1);
  std::size_t pos = close + 1;
  int32_t value = 0;
  if (pos >= line.size() || line[pos++] != ',' || !StrictNumber(line, pos, ',', value)) return false;
  monthScore = std::max<int32_t>(value, 0);
  return true;
}

namespace {

std::optional<PlayerRecord> ParseLoose(std::string_view line) {
  const std::vector<std::string> items = dataline::SplitItems(line);
  if (items.size() < 5) return std::nullopt;
  const auto score = dataline::Int32Item(items[1]);
  const auto today = dataline::Int32Item(items[2]);
  const auto month = dataline::Int32Item(items[3]);
  if (!score || !today || !month) return std::nullopt;
  // No count or total of the game is below 0; one that says so (a hand-edited line) counts as 0,
  // so that nothing computed from it can run past the range of its type.
  auto counted = [](int32_t n) { return std::max<int32_t>(n, 0); };
  return PlayerRecord{items[0], counted(*score), counted(*today), counted(*month), items[4]};
}

ScoreView ViewOf(const PlayerRecord& r) {
  return ScoreView{r.name, r.monthScore, r.todayTurns, r.monthTurns, r.lastDate};
}

// The replacement's writes gathered into large blocks.
class BlockWriter {
 public:
  explicit BlockWriter(platform::Replacement& out) : out_(out) { buffer_.reserve(kWriteBlock); }
  void Write(std::string_view bytes) {
    if (buffer_.size() + bytes.size() > kWriteBlock) Flush();
    if (bytes.size() >= kWriteBlock) {
      out_.Write(bytes);
    } else {
      buffer_.append(bytes);
    }
  }
  // Many lines at once: the block is filled to the brim and handed on as often as they need.
  void Append(std::string_view bytes) {
    while (!bytes.empty()) {
      const std::size_t take = std::min(bytes.size(), kWriteBlock - buffer_.size());
      buffer_.append(bytes.substr(0, take));
      bytes.remove_prefix(take);
      if (buffer_.size() == kWriteBlock) Flush();
    }
  }
  void Flush() {
    if (!buffer_.empty()) out_.Write(buffer_);
    buffer_.clear();
  }

 private:
  platform::Replacement& out_;
  std::string buffer_;
};

// Names of one length mostly differ at their end: that is looked at first.
bool SameName(std::string_view name, std::string_view key) {
  return name.size() == key.size() && (key.empty() || name.back() == key.back()) && name == key;
}

// Where a line that begins with a quote has its first line end (CR or LF) and, before it, the
// quote that closes its name; false when no quote comes before the line's end or held's.
bool NameAndEnd(const char* line, const char* end, const char*& close, const char*& lineEnd) {
#if defined(__SSE2__)
  // The common line, well under 48 bytes, is found in one look at its first 48 (64 when longer).
  if (end - line >= 64) {
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    uint64_t quotes = 0;
    uint64_t ends = 0;
    auto look = [&](unsigned k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + 16 * k));
      quotes |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, quote)))} << (16 * k);
      ends |= uint64_t{static_cast<uint16_t>(
                  _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))))}
              << (16 * k);
    };
    look(0);
    look(1);
    look(2);
    if (ends == 0) look(3);
    if (ends != 0) {
      const int first = std::countr_zero(ends);
      const uint64_t inside = quotes & ~uint64_t{1} & ((uint64_t{1} << first) - 1);
      if (inside == 0) return false;
      close = line + std::countr_zero(inside);
      lineEnd = line + first;
      return true;
    }
  }
#endif
  close = platform::FindFirstOf(line + 1, end, '"', '\r', '\n');
  if (close == end || *close != '"') return false;
  lineEnd = platform::FindFirstOf(close + 1, end, '\r', '\n', '\n');
  return true;
}

// Which lines a rewrite copies as they stand, unread past their score: a line that is neither
// the caller's (key, when keyed) nor, when floored, above the floor.
struct PassThrough {
  bool keyed = false;
  std::string_view key;
  bool floored = false;
  int32_t floor = 0;
};

// The run of whole lines at the start of held that pass through, and how many there are: each one
// "name",score,... with its CR LF inside held, no longer than kMaxScoreLine, read in one scan as
// the line reader and StrictScorePrefix would read it. The run stops at the first line that is
// anything else (another shape, another line end, the caller's, one that may rank, one that runs
// past held): that line is left to the reader and the whole-line path.
std::size_t PassThroughRun(std::string_view held, const PassThrough& pass, int& count) {
  const char* const end = held.data() + held.size();
  const char* line = held.data();
  count = 0;
  while (line != end && *line == '"') {
    const char* close = nullptr;
    const char* lineEnd = nullptr;
    if (!NameAndEnd(line, end, close, lineEnd)) break;
    const std::string_view name(line + 1, static_cast<std::size_t>(close - line - 1));
    const std::string_view rest(close + 1, static_cast<std::size_t>(lineEnd - close - 1));
    std::size_t pos = 1;
    int32_t value = 0;
    if (rest.empty() || rest[0] != ',' || !StrictNumber(rest, pos, ',', value)) break;
    // As every reader counts it: a score below 0 is 0.
    const int32_t score = std::max<int32_t>(value, 0);
    if (end - lineEnd < 2 || lineEnd[0] != '\r' || lineEnd[1] != '\n') break;
    if (static_cast<std::size_t>(lineEnd - line) > kMaxScoreLine) break;
    if (pass.floored && score > pass.floor) break;
    if (pass.keyed && SameName(name, pass.key)) break;
    line = lineEnd + 2;
    ++count;
  }
  return static_cast<std::size_t>(line - held.data());
}

}  // namespace

bool operator==(const PlayerRecord& a, const PlayerRecord& b) {
  return a.name == b.name && a.monthScore == b.monthScore && a.todayTurns == b.todayTurns &&
         a.monthTurns == b.monthTurns && a.lastDate == b.lastDate;
}

std::optional<PlayerRecord> ParseScoreLine(std::string_view line) {
  ScoreView view;
  PlayerRecord scratch;
  if (!ViewScoreLine(line, view, scratch)) return std::nullopt;
  return RecordOf(view);
}

bool ViewScoreLine(std::string_view line, ScoreView& view, PlayerRecord& scratch) {
  if (line.size() > kMaxScoreLine) return false;
  if (StrictView(line, view)) return true;
  std::optional<PlayerRecord> loose = ParseLoose(line);
  if (!loose) return false;
  scratch = std::move(*loose);
  view = ViewOf(scratch);
  return true;
}

PlayerRecord RecordOf(const ScoreView& v) {
  return PlayerRecord{std::string(v.name), v.monthScore, v.todayTurns, v.monthTurns, std::string(v.lastDate)};
}

std::string ScoreLineText(const PlayerRecord& r) {
  return dataline::DataLine({dataline::TextItem(r.name), dataline::NumberItem(r.monthScore),
                             dataline::NumberItem(r.todayTurns), dataline::NumberItem(r.monthTurns),
                             dataline::TextItem(r.lastDate)});
}

PlayerRecord HeaderRecord(std::string_view title, int32_t best, std::string_view holder) {
  return PlayerRecord{std::string(title), 0, best, 0, std::string(holder)};
}

PlayerRecord FreshHeader(int line) {
  return HeaderRecord(line == 1 ? kLastMonthTitle : kAllTimeTitle, 0, kNobody);
}

platform::OpenResult ScanScoreFile(std::string_view path, platform::Share share, const WaitStep& step,
                                   const std::function<bool(const ScoreLine&)>& visit,
                                   const ScoreScan& scan) {
  platform::File file;
  if (platform::OpenResult opened = OpenUnlocked(path, platform::OpenMode::Read, share, file, step); !opened)
    return opened;
  const bool failed = [&] {
    platform::LineReader reader = platform::LineReaderOf(file, {.longestLine = kMaxScoreLine});
    platform::LinePiece piece;
    std::string cutText;  // the kept start of a line too long to be one
    ScoreLine line;
    ScoreView view;
    PlayerRecord scratch;
    std::string_view prefixName;
    int32_t prefixScore = 0;
    // A whole line is looked at where the reader holds it; only a cut one is copied, since the
    // rest of it is skipped past.
    while (platform::NextPiece(reader, piece)) {
      ++line.number;
      if (piece.complete) {
        if (line.number > 2 && scan.floor && StrictScorePrefix(piece.bytes, prefixName, prefixScore) &&
            prefixScore <= scan.floor())
          continue;
        line.record = ViewScoreLine(piece.bytes, view, scratch) ? &view : nullptr;
        line.text = piece.bytes;
      } else {
        cutText.assign(piece.bytes);
        platform::SkipToLineEnd(reader);
        platform::NextPiece(reader, piece);  // the line's end
        line.record = nullptr;
        line.text = cutText;
      }
      if (!visit(line)) return false;
    }
    return reader.failed;
  }();
  if (failed) return platform::OpenFailure{{std::string(path) + ": read error"}};
  if (scan.keepOpen != nullptr) *scan.keepOpen = std::move(file);
  return {};
}

PlayerFind FindPlayer(const GameFiles& files, std::string_view key, const WaitStep& step) {
  PlayerFound find;
  const platform::OpenResult scanned =
      ScanScoreFile(files.scoreFile, platform::Share::Shared, step, [&](const ScoreLine& line) {
        if (line.record && line.record->name == key) {
          find.record = RecordOf(*line.record);
          return false;
        }
        return true;
      });
  const platform::OpenStatus status = platform::StatusOf(scanned);
  if (status == platform::OpenStatus::Failed) return platform::Failure{scanned.reason()};
  find.noScoreFile = status == platform::OpenStatus::Missing;
  return find;
}

platform::Status<> CreateScoreFile(const GameFiles& files, const WaitStep& step) {
  DataLock lock;
  if (platform::Status<> locked = LockGameData(files, step, lock); !locked) return locked;
  platform::SweepDeadTemporaries(files.dir);
  if (platform::Status<> finished = FinishPendingRollOver(files, step); !finished) return finished;
  if (FEXIST(files.scoreFile)) return {};
  return platform::ReplaceFile(files.scoreFile,
                               ScoreLineText(FreshHeader(1)) + ScoreLineText(FreshHeader(2)));
}

namespace {

// One rewrite on its way: the new file in blocks, what has been written of it, and the ranker
// that sees its lines.
struct Rewrite {
  BlockWriter out;
  TopTenRanker* ranker = nullptr;
  int lines = 0;
  bool lineOpen = false;  // the last line copied had no line end: one is owed before anything follows
  // The ranker's floor as of the last line it saw: it moves only then, so it is not asked per line.
  int32_t floor = 0;
};

// The ranker sees line number lines of the new file.
void RankWritten(Rewrite& w, const ScoreView* record) {
  RankScoreLine(*w.ranker, w.lines, record);
  w.floor = RankFloor(*w.ranker);
}

void WriteRecord(Rewrite& w, const PlayerRecord& r) {
  w.out.Write(ScoreLineText(r));
  if (w.ranker != nullptr) {
    const ScoreView v = ViewOf(r);
    RankWritten(w, &v);
  }
}

// A record on a line of its own after the old file's lines.
void AddRecord(Rewrite& w, const PlayerRecord& r) {
  if (w.lineOpen) w.out.Write("\r\n");
  w.lineOpen = false;
  ++w.lines;
  WriteRecord(w, r);
}

// The line as read; a line too long to hold is copied through piece by piece.
void CopyLine(Rewrite& w, platform::LineReader& reader, platform::LinePiece& piece) {
  constexpr std::size_t kCopyPiece = 1024 * 1024;
  if (piece.complete) {  // the line and its end lie one after the other in the reader's buffer
    w.out.Write(std::string_view(piece.bytes.data(), piece.bytes.size() + piece.ending.size()));
    w.lineOpen = piece.ending.empty();
    return;
  }
  w.out.Write(piece.bytes);
  // Past the limit the line is nobody's: only its bytes matter, and they go over in large pieces.
  reader.options.longestLine = kCopyPiece;
  while (!piece.complete && platform::NextPiece(reader, piece)) w.out.Write(piece.bytes);
  reader.options.longestLine = kMaxScoreLine;
  w.out.Write(piece.ending);
  w.lineOpen = piece.ending.empty();
}

// The run of lines at the reader's hand that need neither the edit nor the ranker, copied with
// one append.
void CopyPassingRun(Rewrite& w, platform::LineReader& reader, PassThrough& pass) {
  const std::string_view held = platform::HeldBytes(reader);
  pass.floor = w.floor;
  int count = 0;
  const std::size_t run = PassThroughRun(held, pass, count);
  if (run == 0) return;
  w.out.Append(held.substr(0, run));
  platform::TakeHeld(reader, run);
  w.lines += count;
  w.lineOpen = false;
}

// One line of the old file into the new one: edited when it is a line the edit changes, ranked
// when it may rank, else copied as read.
void RewriteLine(Rewrite& w, const ScoreEdit& edit, platform::LineReader& reader,
                 platform::LinePiece& piece) {
  const bool edited = w.lines > 2 && edit.player;
  // A line that begins in the strict form has its name there for every reader; any other line
  // that does not hold the name's bytes cannot be that name's line. Nobody needs a line's fields
  // unless it may be the name's or it may rank.
  std::string_view prefixName;
  int32_t prefixScore = 0;
  const bool prefixed = w.lines > 2 && piece.complete && (edit.onlyName || w.ranker != nullptr) &&
                        StrictScorePrefix(piece.bytes, prefixName, prefixScore);
  bool named = edited;
  if (named && edit.onlyName) {
    const std::string& key = *edit.onlyName;
    named = prefixed ? SameName(prefixName, key) : piece.bytes.find(key) != std::string_view::npos;
  }
  const bool ranked = w.ranker != nullptr && !(prefixed && !named && prefixScore <= w.floor);
  ScoreView view;
  PlayerRecord scratch;
  const bool readable = (ranked || named) && piece.complete && ViewScoreLine(piece.bytes, view, scratch);
  if (readable && edited && (!edit.onlyName || view.name == *edit.onlyName)) {
    PlayerRecord record = RecordOf(view);
    if (edit.player(record)) {
      WriteRecord(w, record);
      return;
    }
  }
  if (ranked) RankWritten(w, readable ? &view : nullptr);
  CopyLine(w, reader, piece);
}

// The old file's lines into the new one, in order; false on a read error.
bool RewriteOldLines(Rewrite& w, const ScoreEdit& edit, platform::File& old) {
  platform::LineReader reader = platform::LineReaderOf(old, {.longestLine = kMaxScoreLine});
  platform::LinePiece piece;
  // Nearly every line of a large month is neither the caller's nor near the top ten: such lines
  // are found in a run where the reader holds them and copied with one append, not a call a
  // line. A rewrite that edits every line has none.
  PassThrough pass;
  pass.keyed = static_cast<bool>(edit.player);
  if (edit.onlyName) pass.key = *edit.onlyName;
  pass.floored = w.ranker != nullptr;
  const bool passing = !edit.player || edit.onlyName;
  for (;;) {
    if (passing && w.lines >= 2) CopyPassingRun(w, reader, pass);
    if (!platform::NextPiece(reader, piece)) break;
    ++w.lines;
    RewriteLine(w, edit, reader, piece);
  }
  return !reader.failed;
}

// What follows the old file's lines: the header lines it lacked, then the edit's new records.
void AddClosingLines(Rewrite& w, const ScoreEdit& edit) {
  for (int header = w.lines + 1; header <= 2; ++header) AddRecord(w, FreshHeader(header));
  for (const PlayerRecord& r : edit.append) AddRecord(w, r);
  if (edit.appendLast) {
    if (const std::optional<PlayerRecord> last = edit.appendLast()) AddRecord(w, *last);
  }
}

// The new file renamed over the old one, or handed over uncommitted, as the options say.
platform::Status<> FinishRewrite(platform::Replacement& replacement, platform::File& old,
                                 const RewriteOptions& options) {
  if (options.uncommitted != nullptr) {
    *options.uncommitted = std::move(replacement);
    if (options.keepOld != nullptr) *options.keepOld = std::move(old);
    return {};
  }
  if (options.keepOld == nullptr) {
    old.Close();
    return replacement.Commit(options.sync);
  }
  platform::Status<> committed = replacement.Commit(options.sync);
  *options.keepOld = std::move(old);
  return committed;
}

}  // namespace

platform::Status<> RewriteScoreFile(const GameFiles& files, const DataLock& lock, const ScoreEdit& edit,
                                    const WaitStep& step, const RewriteOptions& options) {
  if (!lock.IsHeld()) return platform::Failure{files.scoreFile + ": rewritten without the data lock"};
  platform::File old;
  const platform::OpenResult opened =
      OpenUnlocked(files.scoreFile, platform::OpenMode::Read, platform::Share::Exclusive, old, step);
  if (platform::StatusOf(opened) == platform::OpenStatus::Failed) return platform::Failure{opened.reason()};

  platform::Replacement replacement;
  if (platform::Status<> begun = platform::BeginReplacement(files.scoreFile, replacement); !begun)
    return begun;
  Rewrite w{.out = BlockWriter(replacement), .ranker = options.ranker};
  if (w.ranker != nullptr) w.floor = RankFloor(*w.ranker);
  if (opened.ok() && !RewriteOldLines(w, edit, old)) {
    replacement.Abort();
    return platform::Failure{files.scoreFile + ": read error"};
  }
  AddClosingLines(w, edit);
  w.out.Flush();
  return FinishRewrite(replacement, old, options);
}

}  // namespace common
