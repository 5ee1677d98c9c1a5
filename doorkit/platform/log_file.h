// A log that several processes append to at once and that never outgrows its bound: each record
// goes in with one write at the end of the file, so that the lines of two nodes never interleave,
// its lines are cut to a bounded length, and a log that has passed its size is moved aside to
// NAME.1 (the one before it given up) by whichever writer sees it first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "doorkit/platform/outcome.h"

namespace platform {

// The longest line a record keeps, its line end included.
inline constexpr std::size_t kLogLineBytes = 512;
// The size past which a log is moved aside to NAME.1 before the next record.
inline constexpr int64_t kLogFileBytes = 1024 * 1024;

// record as it is written: every line (ended by LF or CR LF; a last line without its end gets an
// LF) cut to kLogLineBytes with its end, never inside a UTF-8 character.
std::string BoundedLogRecord(std::string_view record);

// Appends record (BoundedLogRecord) to the log at path (found without regard to letter case;
// created when missing) in one write. When the log has reached kLogFileBytes it is first renamed
// to path + ".1", under a lock on the file, and only when the name still holds that file: of
// writers that find it full together one renames it and the others write to the new log. Fails
// when the record cannot be written.
Status<> AppendToLog(std::string_view path, std::string_view record);

}  // namespace platform
