#include "league/error_log.h"

#include <array>
#include <iostream>
#include <utility>

#include "doorkit/platform/log_file.h"
#include "league/run_files.h"

namespace league {

namespace {

constexpr int kFailurePauseTicks = 18;

constexpr std::pair<int, std::string_view> kErrorTexts[] = {
    {1, "NEXT without FOR"},
    {2, "Syntax error"},
    {3, "RETURN without GOSUB"},
    {4, "Out of DATA"},
    {5, "Illegal function call"},
    {6, "Overflow"},
    {7, "Out of memory"},
    {8, "Label not defined"},
    {9, "Subscript out of range"},
    {10, "Duplicate definition"},
    {11, "Division by zero"},
    {12, "Illegal in direct mode"},
    {13, "Type mismatch"},
    {14, "Out of string space"},
    {16, "String formula too complex"},
    {17, "Cannot continue"},
    {18, "Function not defined"},
    {19, "No RESUME"},
    {20, "RESUME without error"},
    {24, "Device timeout"},
    {25, "Device fault"},
    {26, "FOR without NEXT"},
    {27, "Out of paper"},
    {29, "WHILE without WEND"},
    {30, "WEND without WHILE"},
    {33, "Duplicate label"},
    {35, "Subprogram not defined"},
    {37, "Argument-count mismatch"},
    {38, "Array not defined"},
    {40, "Variable required"},
    {50, "FIELD overflow"},
    {51, "Internal error"},
    {52, "Bad file name or number"},
    {53, "File not found"},
    {54, "Bad file mode"},
    {55, "File already open"},
    {56, "FIELD statement active"},
    {57, "Device I/O error"},
    {58, "File already exists"},
    {59, "Bad record length"},
    {61, "Disk full"},
    {62, "Input past end of file"},
    {63, "Bad record number"},
    {64, "Bad file name"},
    {67, "Too many files"},
    {68, "Device unavailable"},
    {69, "Communication-buffer overflow"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {72, "Disk-media error"},
    {73, "Feature unavailable"},
    {74, "Rename across disks"},
    {75, "Path/File access error"},
    {76, "Path not found"},
};

std::string TwoDigits(int n) {
  std::string s = std::to_string(n);
  return s.size() < 2 ? "0" + s : s;
}

std::string DateOf(const platform::LocalDateTime& t) {
  return TwoDigits(t.month) + "-" + TwoDigits(t.day) + "-" + std::to_string(t.year);
}

std::string TimeOf(const platform::LocalDateTime& t) {
  return TwoDigits(t.hour) + ":" + TwoDigits(t.minute) + ":" + TwoDigits(t.second);
}

}  // namespace

std::string_view ErrorText(int number) {
  for (const auto& [n, text] : kErrorTexts) {
    if (n == number && !text.empty()) return text;
  }
  return "Unprintable error";
}

std::string FailureLogText(const RunContext& run, int number, const platform::LocalDateTime& now) {
  const std::string loc = run.loc >= 0 ? " " + std::to_string(run.loc) : std::to_string(run.loc);
  return std::string(74, '-') + "\r\n" + DateOf(now) + " " + TimeOf(now) + " " +
         std::string(ErrorText(number)) + " LOC: " + loc + "\r\n" + "          Node ID: " + run.nodeId +
         " File Accessed: " + run.fileAccessed + "\r\n";
}

void AppendToLog(const RunContext& run, std::string_view lines) {
  if (!platform::AppendToLog(run.paths.log, lines)) {
    std::string plain(lines);
    std::erase(plain, '\r');
    std::cerr << plain << std::flush;
  }
}

void HandleFailure(RunContext& run, const RunFailure& failure) {
  LocalScreen& s = *run.screen;
  ScreenColor(s, 14, 4);
  ScreenLine(s, "****************  ERROR ********************");
  ScreenColor(s, 7, 0);
  AppendToLog(run, FailureLogText(run, failure.number, run.clock->Now()));
  ScreenPause(s, kFailurePauseTicks);
}

}  // namespace league
