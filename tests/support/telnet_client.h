// The receiving half of a telnet client, as the harness's end of a DOOR32.SYS socket needs it:
// what the door sends minus its telnet commands, so that the caller's screen shows what a telnet
// client would. Option negotiation is not answered (the raw bytes stay with the harness).
#pragma once

#include <string>
#include <string_view>

namespace qvtest {

struct TelnetClient {
  enum class State { kData, kIac, kOption, kSub, kSubIac };
  State state = State::kData;
};

// Appends the data bytes of wire to data: IAC IAC is one 0xFF; IAC WILL/WONT/DO/DONT x, IAC SB ...
// IAC SE and every other IAC command are dropped. Sequences may be split anywhere.
void TelnetClientReceive(TelnetClient& client, std::string_view wire, std::string& data);

}  // namespace qvtest
