// The node's log for the sysop, espqorv.log in the game directory: a line when a session starts
// (node, caller, connection, character set) and when it ends (how, minutes used), and one for
// every fault the caller or the console is told of, with the file's full path and the reason.
// Nodes that run without a terminal leave there what their callers saw go wrong. The lines are
// UTF-8, one write each (platform/log_file.h), so that the nodes sharing the directory never mix
// them; the log is moved aside to espqorv.log.1 past 1 MB.
#pragma once

#include <string>
#include <string_view>

#include "doorkit/kit_state.h"
#include "doorkit/platform/connection.h"

namespace doorkit {

// The log's name in the game directory.
inline constexpr std::string_view kNodeLogName = "espqorv.log";

// The session logs to gameDir + kNodeLogName from now on.
void KeepNodeLog(DoorKit& kit, std::string_view gameDir);

// What the connection the kit chose is, for the session's first line.
void NoteConnection(DoorKit& kit, const platform::ConnectionChoice& choice);

// The session's first line: the caller as the drop file names them and where the name came from.
void LogSessionStart(DoorKit& kit, std::string_view caller, std::string_view dropFile);

// The character set has been found (the probe answered or its time ran out): a start line held
// for it is written.
void LogCharsetKnown(DoorKit& kit);

// A fault the caller or the console has been told of; text is code page 437, with full paths.
void LogFault(DoorKit& kit, std::string_view text);
// The same for a fault whose text begins with the name of a file of the game directory: the log
// has its full path.
void LogGameFileFault(DoorKit& kit, std::string_view text);

// How the session is ending, for its last line; only the first call counts, so that an ending
// that goes through a hang-up is logged as what caused it.
void NoteEnding(DoorKit& kit, std::string_view how);

// The session's last line: how it ended (as noted; "returned to the BBS" when nothing was) and
// the minutes of the call used.
void LogSessionEnd(DoorKit& kit);

}  // namespace doorkit
