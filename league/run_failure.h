// A failure that ends a league run: the error number under which the run's failure handler logs
// it (error_log.h), and for the tests a word on what failed. Every operation of the utility that
// can fail throws one; the handler catches it at the top of the run.
#pragma once

#include <string>
#include <utility>

namespace league {

// The error numbers a run meets.
inline constexpr int kIllegalFunctionCall = 5;  // an argument out of range
inline constexpr int kOverflow = 6;
inline constexpr int kTypeMismatch = 13;  // a number item that is no number
inline constexpr int kFileNotFound = 53;
inline constexpr int kFileAlreadyExists = 58;
inline constexpr int kDiskFull = 61;
inline constexpr int kInputPastEnd = 62;  // a line or record ends early
inline constexpr int kBadFileName = 64;
inline constexpr int kTooManyFiles = 67;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kPathFileAccess = 75;
inline constexpr int kPathNotFound = 76;
inline constexpr int kDeviceIoError = 57;

struct RunFailure {
  int number = 0;
  std::string detail;
};

[[noreturn]] inline void Fail(int number, std::string detail = {}) {
  throw RunFailure{number, std::move(detail)};
}

}  // namespace league
