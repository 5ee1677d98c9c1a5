// The league's files: their records, their names and places, and how a received file is chosen
// among numbered ones.
//
// Text files are CR LF lines in the data-file line form, texts quoted, numbers as plain digits:
//
//   "3"                                              a node score file: turns per day,
//   "5"                                              minutes per game, then one line a player
//   "Ana Gómez",1530,"Quorvel BBS","Madrid   "       ScoreRecord: name, score, BBS, location
//   "3/1997","Ana Gómez",1530,"Quorvel BBS","Madrid   "   HofRecord: period first
//
// lstibbs.dat is binary: one 4-byte SequenceRecord, the day of the last run and the run sequence
// number, both 16-bit little-endian (day 7, sequence 42: 07 00 2A 00).
//
// Places: the program directory holds the utility's own files, its subdirectory ibbs the league
// copies, and the mailer's NET and inbound directories (from ibbs.cfg) the messages and the
// received files. Names are found without regard to letter case: other nodes and the mailer
// deliver them in any case.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "league/directory_listing.h"

namespace league {

// ---- Records ----------------------------------------------------------------------------------

struct ScoreRecord {
  std::string name;      // as in the home node's score file
  int32_t score = 0;     // the month's score
  std::string bbsName;   // the home node's BBS name (espqorv.cfg item 1)
  std::string location;  // the home node's location (ibbs.cfg line 8: the city and three blanks)
  friend bool operator==(const ScoreRecord&, const ScoreRecord&) = default;
};

struct HofRecord {
  std::string period;  // the month the entry is for: "3/1997", "12/1996"
  std::string name;
  int32_t score = 0;
  std::string bbsName;
  std::string location;
  friend bool operator==(const HofRecord&, const HofRecord&) = default;
};

struct SequenceRecord {
  int16_t day = 0;       // day of the month of the last processing run
  int16_t sequence = 0;  // the run sequence number, 1 to 99
  friend bool operator==(const SequenceRecord&, const SequenceRecord&) = default;
};

inline constexpr int kSequenceRecordSize = 4;
inline constexpr int kLastSequence = 99;

// The record as one line, CR LF included. A double quote in a text cannot be stored (it would end
// the item early) and is written as an apostrophe.
std::string ScoreRecordLine(const ScoreRecord& record);
std::string HofRecordLine(const HofRecord& record);
// A node score file's setting line: one quoted text ("3").
std::string SettingLine(std::string_view text);

std::string SequenceBytes(const SequenceRecord& record);
// The record of lstibbs.dat's first four bytes; a shorter file fails with "Input past end of file".
SequenceRecord SequenceOf(std::string_view bytes);

// Items read one after another from a league file's text, across lines, by the field rules
// (blanks before an item dropped, a quoted item to its closing quote, an unquoted one to the next
// comma or line end). Reading past the last item fails with "Input past end of file", a number
// item that is no number with "Type mismatch".
struct ItemReader {
  std::string text;
  std::size_t pos = 0;
  bool afterComma = false;
};

ItemReader ReaderOf(std::string text);
bool AtEnd(const ItemReader& reader);  // no item left
std::string ReadText(ItemReader& reader);
int32_t ReadNumber(ItemReader& reader);
ScoreRecord ReadScoreRecord(ItemReader& reader);
HofRecord ReadHofRecord(ItemReader& reader);

// ---- Names and places -------------------------------------------------------------------------

inline constexpr std::string_view kLeagueDirName = "ibbs";
inline constexpr std::string_view kSequenceFileName = "lstibbs.dat";
inline constexpr std::string_view kNodeConfigName = "ibbs.cfg";
inline constexpr std::string_view kHubListName = "ibbshub.cfg";
inline constexpr std::string_view kGameConfigName = "espqorv.cfg";
inline constexpr std::string_view kScoreFileName = "qqorv.sco";
inline constexpr std::string_view kDateFileName = "qqorv.lst";
inline constexpr std::string_view kLastHighName = "lasthigh.net";
inline constexpr std::string_view kHofBulletinName = "IBBSHOF.ANS";
inline constexpr std::string_view kScoreBulletinName = "qorvibbs.ANS";
inline constexpr std::string_view kLogName = "qorvibbs.log";
inline constexpr std::string_view kLeagueListName = "qorvibbs.dat";  // league directory
inline constexpr std::string_view kHistoryName = "qibbshof.dat";     // league directory
inline constexpr std::string_view kHistoryWorkName = "HOFWORK.TMP";  // league directory

// dir + "/" + name (one "/" only when dir already ends in one).
std::string InDirectory(std::string_view dir, std::string_view name);

// "QORV" + sequence + "." + code: a node score file (own, or received from a downlink).
std::string NodeScoreFileName(int sequence, std::string_view code);
// "qibbshof." + code: a node hall-of-fame file.
std::string NodeHofFileName(std::string_view code);
// "qorv." + code: the kept copy of a downlink's last score file.
std::string KeptCopyName(std::string_view code);
// "QQ" + sequence + code + ".DAT": the league score list for one downlink.
std::string DownlinkListName(int sequence, std::string_view code);
// "QHOF" + code + ".DAT": the hall-of-fame history for one downlink.
std::string HistoryCopyName(std::string_view code);

// Every path of one run, from the program directory (ending in "/"), the run's sequence number
// and the node code.
struct LeaguePaths {
  std::string programDir;
  std::string leagueDir;  // programDir + "ibbs"
  std::string gameConfig, nodeConfig, hubList, sequenceFile, scoreFile, dateFile, lastHigh;
  std::string hofBulletin, scoreBulletin, log;
  std::string nodeScoreFile;                     // "QORV" + sequence + "." + node code
  std::string nodeHofFile;                       // "qibbshof." + node code
  std::string leagueList, history, historyWork;  // in the league directory
};

LeaguePaths MakeLeaguePaths(std::string_view programDir, int sequence, std::string_view nodeCode);

// ---- A received file among numbered ones ------------------------------------------------------

enum class EmptyCandidates {
  kChosen,   // the first existing name is chosen whatever its length
  kSkipped,  // an empty one (length 0) is deleted and the search goes on
};

// Tries n = 99, 98, ... 1 on pathOf(n): the first existing one is chosen, every existing one
// with a lower number is deleted. nullopt when none exists.
std::optional<std::string> SelectNumbered(const std::function<std::string(int)>& pathOf,
                                          EmptyCandidates empty);
// The same among the names nameOf(n) of one listing of their directory; the files it deletes
// leave the listing.
std::optional<std::string> SelectNumbered(DirectoryListing& listing,
                                          const std::function<std::string(int)>& nameOf,
                                          EmptyCandidates empty);

}  // namespace league
