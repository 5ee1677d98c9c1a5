// Starting and ending the kit: InitDoor takes the program's 37 texts and 20 options, opens the
// caller's connection and the sysop's console, starts the clock and draws the status rows;
// ExitDoor winds everything up and ends the program with status 0.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "doorkit/kit_state.h"
#include "doorkit/kit_text.h"

namespace doorkit {

// Starts the kit. commMode on entry: 0 use the BBS's driver when one answers, 1 drive the line
// directly; on return −1 in local mode, 1 when no driver answered. flowControl and irqStatus go to
// the serial layer (the IRQ has no effect on this platform). hint is what the drop file said of
// the connection. Platform pieces already attached (AttachPlatform) are kept.
void InitDoor(DoorKit& kit, const KitTexts& texts, const KitOptions& options, int16_t& commMode,
              int16_t flowControl, int16_t& irqStatus, const platform::ConnectionHint& hint = {});

// The caller's character set, while the probe InitDoor sent is still unanswered: waits up to
// waitMs more for its answers (the probe's own time ends it with code page 437 in any case).
void SettleCallerCharset(DoorKit& kit, int waitMs);
// The same inside a pause of ticks: waits no longer than the pause, and returns how many of its
// ticks are still to be waited.
int SettleCallerCharsetInPause(DoorKit& kit, int ticks);

// Says text, one line, to a caller the kit cannot be started for (the BBS's drop file missing),
// where the connection is known all the same: named by DOORKIT_CONNECTION, or standard input and
// output for a BBS that writes DOOR32.SYS (hint.fromDoor32, as the command line names it). Returns
// the kind of connection it was said on; None when the connection is not known or cannot be opened.
platform::ConnectionKind TellCallerBeforeStart(const platform::ConnectionHint& hint, std::string_view text);

// One option or text by the number the kit documents it by (1-20, 1-37); another number throws
// std::out_of_range. Options 9, 15 and 16 are the kit's flags clockRunning, screenDisturbed and
// chatBlocked.
void SetOption(DoorKit& kit, int n, int16_t value);
void SetText(DoorKit& kit, int n, std::string_view s);
// The text numbered n, or null when there is none.
std::string* NumberedText(KitTexts& texts, int n);

// The emulation of the program's number for it.
Emulation EmulationOf(int32_t n);

// The hang-up message, then (unless local) the line dropped for hangUpTicks. Returns.
void HangUp(DoorKit& kit);
// Colours reset, the status message or the local screen cleared, the connection closed, the
// console put back; then the program ends with status 0 (by throwing DoorExit to main).
[[noreturn]] void ExitDoor(DoorKit& kit);

// The directory of the running program, ending in "/", or "".
std::string ProgramDir();

// Answers 0: there is no multitasker to cooperate with but the operating system itself.
int16_t DosDCQuery();

}  // namespace doorkit
