// The telnet layer of a handed-over socket, as a pure byte filter: wire bytes in, the caller's keys
// and the answers to send back out. No descriptors here, so that it can be fed one byte at a time.
//
// Received:  IAC IAC                 one 0xFF data byte
//            IAC WILL/WONT/DO/DONT x option negotiation, answered by the Q method (RFC 1143)
//            IAC SB ... IAC SE       subnegotiation, swallowed whole (at most kTelnetMaxSub bytes)
//            IAC <other command>     swallowed (NOP, GA, AYT, DM, ...)
//            CR NUL, CR LF           one CR
// Sent:      0xFF                    IAC IAC
//
// Negotiation policy: the door offers ECHO and SUPPRESS-GO-AHEAD on its side when it starts and
// agrees to BINARY in either direction and to the caller suppressing go-ahead; everything else is
// refused. The door never changes its mind later, so the Q method's "opposite" queue is never
// needed: the four states NO, YES, WANTNO, WANTYES are enough to rule out negotiation loops and to
// leave a request for a state already in force unanswered.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

inline constexpr uint8_t kTelnetIac = 255;
inline constexpr uint8_t kTelnetDont = 254;
inline constexpr uint8_t kTelnetDo = 253;
inline constexpr uint8_t kTelnetWont = 252;
inline constexpr uint8_t kTelnetWill = 251;
inline constexpr uint8_t kTelnetSb = 250;
inline constexpr uint8_t kTelnetSe = 240;

inline constexpr uint8_t kTelnetOptBinary = 0;
inline constexpr uint8_t kTelnetOptEcho = 1;
inline constexpr uint8_t kTelnetOptSga = 3;

// A subnegotiation longer than this is taken as a lost IAC SE: the filter goes back to data.
inline constexpr std::size_t kTelnetMaxSub = 2048;

// The Q method's state of one option on one side.
enum class TelnetQ : uint8_t { No, Yes, WantNo, WantYes };

struct TelnetFilter {
  enum class Phase : uint8_t {
    Data,        // plain bytes
    Command,     // after IAC
    Option,      // after IAC WILL/WONT/DO/DONT, waiting for the option byte
    Sub,         // inside IAC SB ...
    SubCommand,  // after IAC inside a subnegotiation
  };
  Phase phase = Phase::Data;
  uint8_t verb = 0;                // the WILL/WONT/DO/DONT waiting for its option
  bool afterCr = false;            // the last data byte was CR: a NUL or LF now is dropped
  std::size_t subLength = 0;       // bytes swallowed in the current subnegotiation
  std::array<TelnetQ, 256> us{};   // options on the door's side
  std::array<TelnetQ, 256> him{};  // options on the caller's side
};

// The door's opening offers (WILL ECHO, WILL SUPPRESS-GO-AHEAD), appended to replies.
void TelnetStart(TelnetFilter& filter, std::string& replies);

// Feeds received wire bytes: the caller's data is appended to data, the answers owed to the caller
// to replies (already in wire form). A sequence may be split anywhere across calls.
void TelnetReceive(TelnetFilter& filter, std::string_view wire, std::string& data, std::string& replies);

// Appends bytes in wire form to wire: every 0xFF doubled.
void TelnetEscape(std::string_view bytes, std::string& wire);

}  // namespace platform
