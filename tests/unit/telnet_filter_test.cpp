// The telnet filter as a byte script: wire bytes in, the caller's data and the door's answers out.
// Every script is also fed one byte at a time, so that a sequence split across reads is covered.
#include "doorkit/platform/telnet_filter.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

// Wire notation for the scripts below.
const std::string IAC = "\xFF", DONT = "\xFE", DO = "\xFD", WONT = "\xFC", WILL = "\xFB", SB = "\xFA",
                  SE = "\xF0", NOP = "\xF1", GA = "\xF9", AYT = "\xF6";
const std::string BINARY(1, '\0'), ECHO_ = "\x01", SGA = "\x03", TTYPE = "\x18", NAWS = "\x1F";

// A filter as the socket kind has it: the opening offers already made.
TelnetFilter StartedFilter() {
  TelnetFilter f;
  std::string offers;
  TelnetStart(f, offers);
  return f;
}

struct Feed {
  std::string data;
  std::string replies;
};

Feed FeedWhole(TelnetFilter f, const std::string& wire) {
  Feed out;
  TelnetReceive(f, wire, out.data, out.replies);
  return out;
}

Feed FeedByteByByte(TelnetFilter f, const std::string& wire) {
  Feed out;
  for (char ch : wire) TelnetReceive(f, std::string_view(&ch, 1), out.data, out.replies);
  return out;
}

struct Script {
  const char* name;
  std::string wire;
  std::string data;
  std::string replies;
};

std::string Bytes(std::initializer_list<std::string> parts) {
  std::string s;
  for (const auto& p : parts) s += p;
  return s;
}

const Script kScripts[] = {
    {"plain bytes pass", "abc 123", "abc 123", ""},
    {"IAC IAC is one 0xFF", Bytes({"a", IAC, IAC, "b"}),
     "a\xFF"
     "b",
     ""},
    {"CR NUL and CR LF are one CR", Bytes({"a\r", std::string(1, '\0'), "b\r\nc"}), "a\rb\rc", ""},
    {"CR CR LF keeps the first CR", "\r\r\n", "\r\r", ""},
    {"CR before another byte stays", "\rx\n", "\rx\n", ""},
    {"a lone NUL or LF passes", Bytes({std::string(1, '\0'), "\n"}), Bytes({std::string(1, '\0'), "\n"}), ""},
    {"subnegotiation swallowed",
     Bytes({"a", IAC, SB, NAWS, std::string("\x00\x50\x00\x19", 4), IAC, SE, "b"}), "ab", ""},
    {"IAC IAC inside a subnegotiation", Bytes({IAC, SB, TTYPE, "x", IAC, IAC, "y", IAC, SE, "z"}), "z", ""},
    {"commands without options swallowed", Bytes({"a", IAC, NOP, IAC, GA, IAC, AYT, "b"}), "ab", ""},
    {"a caller option is refused", Bytes({IAC, WILL, NAWS}), "", Bytes({IAC, DONT, NAWS})},
    {"a door option is refused", Bytes({IAC, DO, TTYPE}), "", Bytes({IAC, WONT, TTYPE})},
    {"the caller may not echo", Bytes({IAC, WILL, ECHO_}), "", Bytes({IAC, DONT, ECHO_})},
    {"binary both ways is agreed", Bytes({IAC, DO, BINARY, IAC, WILL, BINARY}), "",
     Bytes({IAC, WILL, BINARY, IAC, DO, BINARY})},
    {"the caller may suppress go-ahead", Bytes({IAC, WILL, SGA}), "", Bytes({IAC, DO, SGA})},
    {"the answer to the door's own offers is not answered", Bytes({IAC, DO, ECHO_, IAC, DO, SGA}), "", ""},
    {"a request for a state in force is not answered", Bytes({IAC, DO, BINARY, IAC, DO, BINARY}), "",
     Bytes({IAC, WILL, BINARY})},
    {"disabling what is off is not answered", Bytes({IAC, WONT, NAWS, IAC, DONT, TTYPE}), "", ""},
    {"disabling is agreed, enabling again too", Bytes({IAC, DO, ECHO_, IAC, DONT, ECHO_, IAC, DO, ECHO_}), "",
     Bytes({IAC, WONT, ECHO_, IAC, WILL, ECHO_})},
    {"a refused offer is not answered", Bytes({IAC, DONT, ECHO_, IAC, DO, SGA}), "", ""},
    {"a subnegotiation cut short by a command", Bytes({IAC, SB, TTYPE, "x", IAC, WILL, NAWS, "k"}), "k",
     Bytes({IAC, DONT, NAWS})},
    {"negotiation between keys", Bytes({"y", IAC, WILL, TTYPE, "\r", std::string(1, '\0'), "n"}), "y\rn",
     Bytes({IAC, DONT, TTYPE})},
};

TEST(TelnetFilter, ScriptsWholeAndByteByByte) {
  for (const auto& s : kScripts) {
    SCOPED_TRACE(s.name);
    const Feed whole = FeedWhole(StartedFilter(), s.wire);
    EXPECT_EQ(whole.data, s.data);
    EXPECT_EQ(whole.replies, s.replies);
    const Feed split = FeedByteByByte(StartedFilter(), s.wire);
    EXPECT_EQ(split.data, s.data);
    EXPECT_EQ(split.replies, s.replies);
  }
}

TEST(TelnetFilter, StartOffersEchoAndSuppressGoAheadOnce) {
  TelnetFilter f;
  std::string offers;
  TelnetStart(f, offers);
  EXPECT_EQ(offers, Bytes({IAC, WILL, ECHO_, IAC, WILL, SGA}));
  offers.clear();
  TelnetStart(f, offers);
  EXPECT_EQ(offers, "");
}

TEST(TelnetFilter, RunawaySubnegotiationGivesUpAndKeysFlowAgain) {
  TelnetFilter f = StartedFilter();
  std::string data, replies;
  TelnetReceive(f, Bytes({IAC, SB, TTYPE, std::string(200, 'x'), IAC, SE, "ok"}), data, replies);
  EXPECT_EQ(data, "ok");  // a long but ended one is swallowed whole

  data.clear();
  TelnetReceive(f, Bytes({IAC, SB, TTYPE, std::string(kTelnetMaxSub * 2, 'x')}), data, replies);
  TelnetReceive(f, "hi", data, replies);
  ASSERT_GE(data.size(), 2u);
  EXPECT_EQ(data.substr(data.size() - 2), "hi");
  EXPECT_LT(data.size(), kTelnetMaxSub * 2);
}

TEST(TelnetFilter, EscapeDoublesEveryFF) {
  std::string wire = "=";
  TelnetEscape(
      "a\xFF\xFF"
      "b",
      wire);
  EXPECT_EQ(wire,
            "=a\xFF\xFF\xFF\xFF"
            "b");
}

}  // namespace
}  // namespace platform
