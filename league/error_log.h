// The run's one failure handler and its log, qorvibbs.log in the program directory (CR LF lines,
// appended to, created when missing). A failure writes three lines:
//
//   --------------------------------------------------------------------------  (74 "-")
//   12-07-2026 10:00:00 Path not found LOC:  2
//             Node ID: 003 File Accessed: /srv/quorvel/ibbs/qorvibbs.dat
#pragma once

#include <string>
#include <string_view>

#include "doorkit/platform/bios_clock.h"
#include "league/run_context.h"
#include "league/run_failure.h"

namespace league {

// The text of an error number; "Unprintable error" for a number without one.
std::string_view ErrorText(int number);

// The three lines of a failure, CR LF after each.
std::string FailureLogText(const RunContext& run, int number, const platform::LocalDateTime& now);

// Appends lines (each already ended by CR LF) to the log in one write, so that runs at the same
// time never mix their lines; each line is kept to 512 bytes, and a log past 1 MB is moved aside
// to qorvibbs.log.1 first (platform/log_file.h). When the log cannot be written the lines go to
// standard error instead, so that an event schedule still reports them.
void AppendToLog(const RunContext& run, std::string_view lines);

// Shows the error line, logs the failure with the run's step, downlink and file, and pauses; the
// run then ends.
void HandleFailure(RunContext& run, const RunFailure& failure);

}  // namespace league
