#include "doorkit/platform/telnet_filter.h"

namespace platform {
namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kNul = '\0';

void TelnetSendVerb(std::string& replies, uint8_t verb, uint8_t option) {
  replies.push_back(static_cast<char>(kTelnetIac));
  replies.push_back(static_cast<char>(verb));
  replies.push_back(static_cast<char>(option));
}

// What the door lets itself do.
bool TelnetUsAccepts(uint8_t option) {
  return option == kTelnetOptEcho || option == kTelnetOptSga || option == kTelnetOptBinary;
}

// What the door lets the caller do. Never ECHO: two sides echoing each other is a loop.
bool TelnetHimAccepts(uint8_t option) { return option == kTelnetOptBinary || option == kTelnetOptSga; }

// WILL (for the caller's side) or DO (for the door's side) arrived.
void TelnetOnEnable(TelnetQ& q, bool accept, uint8_t agree, uint8_t refuse, uint8_t option,
                    std::string& replies) {
  switch (q) {
    case TelnetQ::No:
      if (accept) {
        q = TelnetQ::Yes;
        TelnetSendVerb(replies, agree, option);
      } else {
        TelnetSendVerb(replies, refuse, option);
      }
      break;
    case TelnetQ::Yes:  // already in force: an answer would start a loop
      break;
    case TelnetQ::WantNo:  // our refusal answered by an offer: the peer is wrong, stay off
      q = TelnetQ::No;
      break;
    case TelnetQ::WantYes:  // the answer to our own offer
      q = TelnetQ::Yes;
      break;
  }
}

// WONT (for the caller's side) or DONT (for the door's side) arrived. Disabling must be agreed to.
void TelnetOnDisable(TelnetQ& q, uint8_t refuse, uint8_t option, std::string& replies) {
  switch (q) {
    case TelnetQ::No:
      break;
    case TelnetQ::Yes:
      q = TelnetQ::No;
      TelnetSendVerb(replies, refuse, option);
      break;
    case TelnetQ::WantNo:
    case TelnetQ::WantYes:
      q = TelnetQ::No;
      break;
  }
}

void TelnetNegotiate(TelnetFilter& f, uint8_t verb, uint8_t option, std::string& replies) {
  switch (verb) {
    case kTelnetWill:
      TelnetOnEnable(f.him[option], TelnetHimAccepts(option), kTelnetDo, kTelnetDont, option, replies);
      break;
    case kTelnetWont:
      TelnetOnDisable(f.him[option], kTelnetDont, option, replies);
      break;
    case kTelnetDo:
      TelnetOnEnable(f.us[option], TelnetUsAccepts(option), kTelnetWill, kTelnetWont, option, replies);
      break;
    case kTelnetDont:
      TelnetOnDisable(f.us[option], kTelnetWont, option, replies);
      break;
    default:
      break;
  }
}

void TelnetData(TelnetFilter& f, char ch, std::string& data) {
  if (f.afterCr && (ch == kNul || ch == kLf)) {
    f.afterCr = false;
    return;
  }
  f.afterCr = ch == kCr;
  data.push_back(ch);
}

// The byte after IAC (outside a subnegotiation).
void TelnetCommand(TelnetFilter& f, uint8_t b, std::string& data) {
  switch (b) {
    case kTelnetIac:  // IAC IAC: a data byte 0xFF
      f.phase = TelnetFilter::Phase::Data;
      TelnetData(f, static_cast<char>(b), data);
      break;
    case kTelnetWill:
    case kTelnetWont:
    case kTelnetDo:
    case kTelnetDont:
      f.verb = b;
      f.phase = TelnetFilter::Phase::Option;
      break;
    case kTelnetSb:
      f.subLength = 0;
      f.phase = TelnetFilter::Phase::Sub;
      break;
    default:  // NOP, DM, BRK, IP, AO, AYT, EC, EL, GA, a stray SE: nothing for the game
      f.phase = TelnetFilter::Phase::Data;
      break;
  }
}

}  // namespace

void TelnetStart(TelnetFilter& filter, std::string& replies) {
  for (uint8_t option : {kTelnetOptEcho, kTelnetOptSga}) {
    if (filter.us[option] != TelnetQ::No) continue;
    filter.us[option] = TelnetQ::WantYes;
    TelnetSendVerb(replies, kTelnetWill, option);
  }
}

void TelnetReceive(TelnetFilter& f, std::string_view wire, std::string& data, std::string& replies) {
  using Phase = TelnetFilter::Phase;
  for (char ch : wire) {
    const auto b = static_cast<uint8_t>(ch);
    switch (f.phase) {
      case Phase::Data:
        if (b == kTelnetIac) {
          f.afterCr = false;
          f.phase = Phase::Command;
        } else {
          TelnetData(f, ch, data);
        }
        break;
      case Phase::Command:
        TelnetCommand(f, b, data);
        break;
      case Phase::Option:
        TelnetNegotiate(f, f.verb, b, replies);
        f.phase = Phase::Data;
        break;
      case Phase::Sub:
        if (b == kTelnetIac) {
          f.phase = Phase::SubCommand;
        } else if (++f.subLength > kTelnetMaxSub) {
          f.phase = Phase::Data;
        }
        break;
      case Phase::SubCommand:
        if (b == kTelnetSe) {
          f.phase = Phase::Data;
        } else if (b == kTelnetIac) {  // an escaped 0xFF inside the subnegotiation
          f.phase = ++f.subLength > kTelnetMaxSub ? Phase::Data : Phase::Sub;
        } else {
          // IAC followed by a command without SE: the subnegotiation was cut short; take the
          // command as such rather than swallowing what follows.
          TelnetCommand(f, b, data);
        }
        break;
    }
  }
}

void TelnetEscape(std::string_view bytes, std::string& wire) {
  wire.reserve(wire.size() + bytes.size());
  for (char ch : bytes) {
    wire.push_back(ch);
    if (static_cast<uint8_t>(ch) == kTelnetIac) wire.push_back(ch);
  }
}

}  // namespace platform
