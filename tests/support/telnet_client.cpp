#include "tests/support/telnet_client.h"

#include <cstdint>

namespace qvtest {

namespace {

constexpr uint8_t kIac = 255;
constexpr uint8_t kDont = 254;
constexpr uint8_t kWill = 251;
constexpr uint8_t kSb = 250;
constexpr uint8_t kSe = 240;

}  // namespace

void TelnetClientReceive(TelnetClient& client, std::string_view wire, std::string& data) {
  using State = TelnetClient::State;
  for (char c : wire) {
    const auto b = static_cast<uint8_t>(c);
    switch (client.state) {
      case State::kData:
        if (b == kIac) {
          client.state = State::kIac;
        } else {
          data += c;
        }
        break;
      case State::kIac:
        if (b == kIac) {
          data += c;
          client.state = State::kData;
        } else if (b >= kWill && b <= kDont) {
          client.state = State::kOption;
        } else if (b == kSb) {
          client.state = State::kSub;
        } else {
          client.state = State::kData;
        }
        break;
      case State::kOption:
        client.state = State::kData;
        break;
      case State::kSub:
        if (b == kIac) client.state = State::kSubIac;
        break;
      case State::kSubIac:
        client.state = b == kSe ? State::kData : State::kSub;
        break;
    }
  }
}

}  // namespace qvtest
