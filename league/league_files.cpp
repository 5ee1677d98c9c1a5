#include "league/league_files.h"

#include "common/data_line.h"
#include "doorkit/kit_text.h"
#include "league/run_failure.h"
#include "league/run_files.h"

namespace league {

namespace {

using dataline::NumberItem;
using dataline::TextItem;

uint8_t Byte(std::string_view bytes, std::size_t i) { return static_cast<uint8_t>(bytes[i]); }

int16_t Word(std::string_view bytes, std::size_t at) {
  return static_cast<int16_t>(static_cast<uint16_t>(Byte(bytes, at) | (Byte(bytes, at + 1) << 8)));
}

void PutWord(std::string& out, int16_t value) {
  const auto v = static_cast<uint16_t>(value);
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

}  // namespace

std::string ScoreRecordLine(const ScoreRecord& r) {
  return dataline::DataLine(
      {TextItem(r.name), NumberItem(r.score), TextItem(r.bbsName), TextItem(r.location)});
}

std::string HofRecordLine(const HofRecord& r) {
  return dataline::DataLine(
      {TextItem(r.period), TextItem(r.name), NumberItem(r.score), TextItem(r.bbsName), TextItem(r.location)});
}

std::string SettingLine(std::string_view text) { return dataline::DataLine({TextItem(text)}); }

std::string SequenceBytes(const SequenceRecord& r) {
  std::string out;
  PutWord(out, r.day);
  PutWord(out, r.sequence);
  return out;
}

SequenceRecord SequenceOf(std::string_view bytes) {
  if (bytes.size() < kSequenceRecordSize) Fail(kInputPastEnd, "lstibbs.dat holds no whole record");
  return SequenceRecord{Word(bytes, 0), Word(bytes, 2)};
}

ItemReader ReaderOf(std::string text) { return ItemReader{std::move(text), 0, false}; }

namespace {

bool Next(ItemReader& r, std::string& item) {
  dataline::ItemCursor cursor{r.text, r.pos, r.afterComma};
  const bool got = dataline::NextItem(cursor, item);
  r.pos = cursor.pos;
  r.afterComma = cursor.afterComma;
  return got;
}

}  // namespace

bool AtEnd(const ItemReader& r) {
  dataline::ItemCursor cursor{r.text, r.pos, r.afterComma};
  std::string item;
  return !dataline::NextItem(cursor, item);
}

std::string ReadText(ItemReader& r) {
  std::string item;
  if (!Next(r, item)) Fail(kInputPastEnd, "a record ends early");
  return item;
}

int32_t ReadNumber(ItemReader& r) {
  const std::string item = ReadText(r);
  const std::optional<int32_t> value = dataline::Int32Item(item);
  if (!value) Fail(kTypeMismatch, "not a number: " + item);
  return *value;
}

ScoreRecord ReadScoreRecord(ItemReader& r) {
  ScoreRecord s;
  s.name = ReadText(r);
  s.score = ReadNumber(r);
  s.bbsName = ReadText(r);
  s.location = ReadText(r);
  return s;
}

HofRecord ReadHofRecord(ItemReader& r) {
  HofRecord h;
  h.period = ReadText(r);
  h.name = ReadText(r);
  h.score = ReadNumber(r);
  h.bbsName = ReadText(r);
  h.location = ReadText(r);
  return h;
}

std::string InDirectory(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

std::string NodeScoreFileName(int sequence, std::string_view code) {
  return "QORV" + doorkit::IntText(sequence) + "." + std::string(code);
}
std::string NodeHofFileName(std::string_view code) { return "qibbshof." + std::string(code); }
std::string KeptCopyName(std::string_view code) { return "qorv." + std::string(code); }
std::string DownlinkListName(int sequence, std::string_view code) {
  return "QQ" + doorkit::IntText(sequence) + std::string(code) + ".DAT";
}
std::string HistoryCopyName(std::string_view code) { return "QHOF" + std::string(code) + ".DAT"; }

LeaguePaths MakeLeaguePaths(std::string_view programDir, int sequence, std::string_view nodeCode) {
  LeaguePaths p;
  p.programDir = std::string(programDir);
  auto here = [&](std::string_view name) { return InDirectory(programDir, name); };
  p.leagueDir = here(kLeagueDirName);
  p.gameConfig = here(kGameConfigName);
  p.nodeConfig = here(kNodeConfigName);
  p.hubList = here(kHubListName);
  p.sequenceFile = here(kSequenceFileName);
  p.scoreFile = here(kScoreFileName);
  p.dateFile = here(kDateFileName);
  p.lastHigh = here(kLastHighName);
  p.hofBulletin = here(kHofBulletinName);
  p.scoreBulletin = here(kScoreBulletinName);
  p.log = here(kLogName);
  p.nodeScoreFile = here(NodeScoreFileName(sequence, nodeCode));
  p.nodeHofFile = here(NodeHofFileName(nodeCode));
  p.leagueList = InDirectory(p.leagueDir, kLeagueListName);
  p.history = InDirectory(p.leagueDir, kHistoryName);
  p.historyWork = InDirectory(p.leagueDir, kHistoryWorkName);
  return p;
}

std::optional<std::string> SelectNumbered(const std::function<std::string(int)>& pathOf,
                                          EmptyCandidates empty) {
  std::optional<std::string> chosen;
  for (int n = kLastSequence; n >= 1; --n) {
    const std::string candidate = pathOf(n);
    if (!Exists(candidate)) continue;
    if (chosen) {
      DeleteIfExists(candidate);
    } else if (empty == EmptyCandidates::kSkipped && FileLength(candidate) == 0) {
      DeleteIfExists(candidate);
    } else {
      chosen = candidate;
    }
  }
  return chosen;
}

std::optional<std::string> SelectNumbered(DirectoryListing& listing,
                                          const std::function<std::string(int)>& nameOf,
                                          EmptyCandidates empty) {
  std::optional<std::string> chosen;
  for (int n = kLastSequence; n >= 1; --n) {
    const std::string name = nameOf(n);
    const std::optional<std::string> candidate = FindListed(listing, name);
    if (!candidate) continue;
    if (chosen || (empty == EmptyCandidates::kSkipped && FileLength(*candidate) == 0)) {
      DeleteIfExists(*candidate);
      ForgetListed(listing, name);
    } else {
      chosen = candidate;
    }
  }
  return chosen;
}

}  // namespace league
