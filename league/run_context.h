// What one run of the utility knows: its paths and configuration, the date it runs on, and the
// three items the failure handler writes into the log (the step in progress, the downlink in
// hand, the file being read).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "doorkit/platform/bios_clock.h"
#include "league/league_files.h"
#include "league/local_screen.h"
#include "league/netmail.h"
#include "league/node_config.h"

namespace league {

inline constexpr std::string_view kNotApplicable = "N/A";

struct RunContext;

// Called at the named points of a run: after each of its writes ("replaced qibbshof.dat",
// "deleted QQ52002.DAT", "mailed QHOF003.DAT") and before each read of a league file ("reading
// QORV13.003"). Tests stop a run there, as a kill would, or make the read fail; a real run has
// none.
using PointHook = std::function<void(const RunContext& run, std::string_view point)>;

struct RunContext {
  LeaguePaths paths;
  std::string month;    // "12": the system date's text before its first "-"
  std::string day;      // "07": between its two dashes
  std::string year;     // "2026": its last four characters
  std::string command;  // the command line, trimmed and upper-cased
  NodeConfig config;
  std::string nodeCode;  // the last three characters of the game identifier; "001" coordinates
  NetAddress own;
  NetAddress hub;              // steps that send to downlinks put each downlink's address here
  std::string bbsName;         // espqorv.cfg item 1
  std::string turnsPerDay;     // item 6, as text
  std::string minutesPerGame;  // item 7, as text
  int sequence = 0;            // 1-99
  int loc = 0;                 // the step in progress
  std::string nodeId = std::string(kNotApplicable);        // the downlink whose entry was read last
  std::string fileAccessed = std::string(kNotApplicable);  // the file about to be read
  MessageNumbering messages;  // the NET directory's numbers, read at the first message
  platform::BiosClock* clock = nullptr;
  LocalScreen* screen = nullptr;
  PointHook atPoint;
};

// The numeric value of the day text.
int TodayNumber(const RunContext& run);

// Sets the step and the file it reads, for the log.
void AtStep(RunContext& run, int loc, std::string_view fileAccessed);

// Hands a point of the run to its hook, when it has one.
void AtPoint(const RunContext& run, std::string_view point);

}  // namespace league
