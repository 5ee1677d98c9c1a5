// The sysop's Alt keys, the carrier watch and the kit's chat, on a kit with a driven clock. The chat tests
// play a timeline: the sysop's keys and the caller's bytes each come at their moment, and the kit's own waits
// move the clock on to it.
#include "doorkit/sysop_keys.h"

#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doorkit/clock.h"
#include "doorkit/input.h"
#include "doorkit/kit_setup.h"
#include "doorkit/sysop_chat.h"
#include "kit_fixture.h"

namespace {

using kittest::KitFixture;
using platform::LocalKey;

LocalKey Alt(uint8_t scan) { return {std::string{'\0', static_cast<char>(scan)}, true}; }

std::string Repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

bool AnyRowHas(const std::vector<std::string>& rows, std::string_view text) {
  for (const auto& row : rows) {
    if (row.find(text) != std::string::npos) return true;
  }
  return false;
}

// ---- the Alt keys -------------------------------------------------------------------------

struct AltCase {
  const char* label;
  uint8_t scan;
  int16_t exitKeys = 0;  // exitKeysToBbs
  int16_t timeKeys = 1;  // timeKeys
  int16_t running = 1;   // the kit's clockRunning
  bool ends = false;
  int dtrDrops = 0;
  int minutesMoved = 0;  // on the status row
  bool idleRestarted = false;
};

std::string MinutesShown(const KitFixture& f) { return f.Row(25).substr(71, 3); }

TEST(SysopKeys, EachAltKeyActsOnlyUnderItsConditions) {
  const AltCase cases[] = {
      {"Alt+X with the exit keys on", 45, 1, 1, 1, true},
      {"Alt+R with the exit keys on", 19, 1, 1, 1, true},
      {"Alt+X with the exit keys off is discarded", 45},
      {"Alt+R with the exit keys off is discarded", 19},
      {"Alt+H hangs up whatever exitKeysToBbs says", 35, 0, 1, 1, true, 1},
      {"Alt+- takes a minute", 130, 0, 1, 1, false, 0, -1, true},
      {"Alt+- with the time keys off", 130, 0, 0, 1},
      {"Alt+- while the clock stands still", 130, 0, 1, 0},
      {"Alt+= gives a minute", 131, 0, 1, 1, false, 0, 1, true},
      {"Alt+= with the time keys off", 131, 0, 0, 1},
      {"Alt+= while the clock stands still", 131, 0, 1, 0},
      {"Alt+C with the kit's chat blocked only restarts the idle timer", 46, 0, 1, 1, false, 0, 0, true},
      {"Alt+J without a terminal runs no shell", 36},
      {"an Alt key of no action (Alt+A) is discarded", 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    KitFixture f;
    f.options.exitKeysToBbs = c.exitKeys;
    f.options.timeKeys = c.timeKeys;
    f.Start();
    f.kit.chatBlocked = true;
    f.clock->AdvanceMs(130'000);  // 27 minutes 49 seconds left: 28 shown
    doorkit::UpdateClock(f.kit, 0);
    ASSERT_EQ(MinutesShown(f), " 28");
    const int32_t idleBefore = f.kit.idle.idleStart;
    f.kit.clockRunning = c.running;
    f.console->keys.push_back(Alt(c.scan));
    EXPECT_EQ(kittest::EndsSession([&] { doorkit::CheckSysopKeys(f.kit); }), c.ends);
    EXPECT_TRUE(f.kit.localKeys.empty()) << "the key was read";
    EXPECT_EQ(f.conn->dtrDrops, c.dtrDrops);
    EXPECT_EQ(f.kit.idle.idleStart != idleBefore, c.idleRestarted);
    if (c.ends) continue;
    EXPECT_EQ(f.conn->sent, "") << "nothing reaches the caller";
    f.kit.clockRunning = true;
    doorkit::UpdateClock(f.kit, 0);
    EXPECT_EQ(MinutesShown(f), " " + std::to_string(28 + c.minutesMoved));
  }
}

TEST(SysopKeys, AMinuteGivenInTheCallsFirstMinuteIsAMinuteToo) {
  KitFixture f;
  f.Start();
  f.clock->AdvanceMs(10'000);
  f.console->keys = {Alt(131), Alt(131)};  // one burst: both are the sysop's
  EXPECT_FALSE(kittest::EndsSession([&] { doorkit::CheckSysopKeys(f.kit); }));
  EXPECT_TRUE(f.kit.localKeys.empty());
  EXPECT_FALSE(kittest::EndsSession([&] { doorkit::UpdateClock(f.kit, 0); }));
  EXPECT_EQ(MinutesShown(f), " 32");
}

TEST(SysopKeys, NoAltKeyIsReadWhileTheShellRunsAndPlainKeysStayForInput) {
  KitFixture f;
  f.Start();
  f.kit.shellActive = true;
  f.console->keys.push_back(Alt(35));
  EXPECT_FALSE(kittest::EndsSession([&] { doorkit::CheckSysopKeys(f.kit); }));
  EXPECT_EQ(f.kit.localKeys.size(), 1u) << "left in the keyboard buffer";
  f.kit.shellActive = false;
  f.kit.localKeys.clear();

  f.console->keys.push_back({"q", false});
  doorkit::CheckSysopKeys(f.kit);
  EXPECT_EQ(doorkit::PollKey(f.kit), "q");
}

// ---- a timeline of both sides --------------------------------------------------------------

enum class From { Sysop, Caller, LineDrop };

// One thing that happens, afterMs after the step before it (or after the timeline starts).
struct Step {
  From from;
  std::string bytes;  // a key of the sysop, or bytes of the caller
  bool alt = false;
  int64_t afterMs = 100;
  int64_t at = 0;  // set when the timeline starts
};

Step Sysop(std::string key) { return {From::Sysop, std::move(key)}; }
Step SysopAlt(uint8_t scan) { return {From::Sysop, std::string{'\0', static_cast<char>(scan)}, true}; }
Step Caller(std::string bytes) { return {From::Caller, std::move(bytes)}; }
Step LineDrops() { return {From::LineDrop, "", false, 0}; }
Step Later(int64_t ms, Step s) {
  s.afterMs = ms;
  return s;
}

int64_t MsOfDay(platform::DrivenClock& clock) {
  const auto t = clock.Now();
  return ((t.hour * 60 + t.minute) * 60 + t.second) * int64_t{1000} + t.millisecond;
}

// Keys and bytes become available when their moment has come; the kit's waits move the driven
// clock on, so they arrive as they would from people typing.
struct Timeline {
  std::deque<Step> steps;
  platform::DrivenClock* clock = nullptr;
  bool lost = false;
  int64_t lastAt = INT64_MAX / 2;       // the moment of the last step, once playing
  std::string sent;                     // what the caller received
  std::vector<std::string> statusRows;  // row 25 at every draw, when it changed

  void Play(std::vector<Step> script) {
    int64_t at = MsOfDay(*clock);
    for (auto& step : script) {
      at += step.afterMs;
      step.at = at;
    }
    lastAt = at;
    steps.assign(script.begin(), script.end());
  }
  void Settle() {
    const int64_t now = MsOfDay(*clock);
    while (!steps.empty() && steps.front().from == From::LineDrop && steps.front().at <= now) {
      lost = true;
      steps.pop_front();
    }
    // A kit that waits on past the end of the script would wait for ever.
    if (steps.empty() && now > lastAt + 3'600'000) throw std::runtime_error("the timeline ran out");
  }
  bool Next(From from) {
    Settle();
    return !steps.empty() && steps.front().from == from && steps.front().at <= MsOfDay(*clock);
  }
};

class TimelineConsole final : public platform::Console {
 public:
  explicit TimelineConsole(Timeline& t) : t_(t) {}
  bool Present() const override { return false; }
  void Render(const platform::VideoMemory& video) override { kittest::RecordStatusRow(video, t_.statusRows); }
  void ReadKeys(std::vector<LocalKey>& out) override {
    while (t_.Next(From::Sysop)) {
      out.push_back({t_.steps.front().bytes, t_.steps.front().alt});
      t_.steps.pop_front();
    }
  }
  int InputDescriptor() const override { return -1; }
  void Suspend() override {}
  void Resume() override {}
  void Restore() override {}

 private:
  Timeline& t_;
};

class TimelineConnection final : public platform::Connection {
 public:
  explicit TimelineConnection(Timeline& t) : t_(t) {}
  void Send(std::string_view bytes) override { t_.sent.append(bytes); }
  void Flush() override {}
  bool InputWaiting() override { return t_.Next(From::Caller); }
  int ReadByte() override {
    if (!InputWaiting()) return -1;
    std::string& bytes = t_.steps.front().bytes;
    const int b = static_cast<uint8_t>(bytes[0]);
    bytes.erase(0, 1);
    if (bytes.empty()) t_.steps.pop_front();
    return b;
  }
  void FlushInput() override {}  // the timeline's bytes are yet to come
  bool CarrierLost() override {
    t_.Settle();
    if (t_.lost && onCarrierLost) {
      onCarrierLost();
      onCarrierLost = nullptr;
    }
    return t_.lost;
  }
  void SetDtr(bool high) override {
    if (!high) ++dtrDrops;
  }
  void Close() override {}
  int InputDescriptor() const override { return -1; }
  int dtrDrops = 0;
  std::function<void()> onCarrierLost;  // called the first time the loss is seen

 private:
  Timeline& t_;
};

struct TimelineKit {
  Timeline t;
  doorkit::DoorKit kit;
  TimelineConnection* conn = nullptr;
  doorkit::KitTexts texts;
  doorkit::KitOptions options;

  TimelineKit() {
    texts = kittest::TestCallerTexts();
    options = kittest::TestKitOptions();
    auto clock = std::make_unique<platform::DrivenClock>(platform::LocalDateTime{2026, 12, 22, 12, 0, 0, 0});
    t.clock = clock.get();
    auto connection = std::make_unique<TimelineConnection>(t);
    conn = connection.get();
    doorkit::AttachPlatform(kit, std::move(clock), std::move(connection),
                            std::make_unique<TimelineConsole>(t));
  }
  void Start() {
    int16_t commMode = 0, irq = 0;
    doorkit::InitDoor(kit, texts, options, commMode, 2, irq);
    t.sent.clear();
    t.statusRows.clear();
  }
  // Runs the chat as Alt+C starts it; true when the session ended inside it.
  bool Chat(std::vector<Step> steps) {
    steps.insert(steps.begin(), Later(0, SysopAlt(46)));
    t.Play(std::move(steps));
    return kittest::EndsSession([&] { doorkit::CheckSysopKeys(kit); });
  }
  std::string Row(int row) const {
    std::string s;
    for (int c = 1; c <= 80; ++c) s += static_cast<char>(kit.video.At(row, c).ch);
    return s;
  }
  // What the caller got between the chat's greeting and its closing line.
  std::string ChatPart() const {
    const std::string opening = kit.texts.chatBanner + "\r\n" + kit.texts.chatGreeting + "\r\n";
    const std::string closing = kit.texts.chatEnd + "\r\n";
    const std::size_t from = t.sent.find(opening);
    const std::size_t to = t.sent.rfind(closing);
    if (from == std::string::npos || to == std::string::npos || to < from + opening.size())
      return "<no chat>";
    return t.sent.substr(from + opening.size(), to - from - opening.size());
  }
};

// ---- the kit's chat ------------------------------------------------------------------------

TEST(SysopChat, BothSidesTypeIntoOneStreamAndOnlyTheSysopsEscEndsIt) {
  TimelineKit k;
  k.texts.chatSysopPrefix = "<S>";
  k.texts.chatCallerPrefix = "<C>";
  k.Start();
  k.kit.chatBlocked = false;
  ASSERT_FALSE(k.Chat({Sysop("h"), Sysop("i"), Caller("y\x1bo"), Sysop("\r"), Caller("ok"),
                       Sysop(std::string("\0H", 2)), Sysop("\x1b")}));
  // The side's text comes only when the side changes; the caller's ESC and the key it makes an
  // Alt key of (ESC o) are dropped whole; the sysop's cursor key is ignored but still counts as
  // the sysop's turn.
  EXPECT_EQ(k.ChatPart(), "<S>hi<C>y<S>\r\n<C>ok<S>");
  EXPECT_EQ(k.t.sent.find("ESC to End Chat Mode"), std::string::npos) << "the hint is the sysop's alone";
  bool hintShown = false;
  for (int row = 1; row <= 23; ++row)
    hintShown = hintShown || k.Row(row).find("ESC to End Chat Mode") != std::string::npos;
  EXPECT_TRUE(hintShown);
  EXPECT_TRUE(k.kit.screenDisturbed) << "the screen was disturbed";
  EXPECT_FALSE(k.kit.chatBlocked) << "open for the next chat";
}

TEST(SysopChat, EditingKeysAndWrapping) {
  struct Case {
    const char* label;
    std::vector<Step> typed;
    std::string expected;  // what the caller gets between greeting and closing
  };
  std::vector<Step> wrapAtBlank;
  for (int i = 0; i < 70; ++i) wrapAtBlank.push_back(Sysop("a"));
  wrapAtBlank.push_back(Sysop(" "));
  for (int i = 0; i < 15; ++i) wrapAtBlank.push_back(Sysop("b"));
  std::vector<Step> runOn;
  for (int i = 0; i < 85; ++i) runOn.push_back(Caller("c"));
  std::vector<Step> blankLast;
  for (int i = 0; i < 79; ++i) blankLast.push_back(Sysop("d"));
  blankLast.push_back(Sysop(" "));
  blankLast.push_back(Sysop("e"));
  const Case cases[] = {
      {"Backspace and the caller's DEL take back what the line holds, no more",
       {Sysop("a"), Sysop("b"), Sysop("\b"), Caller("\x7f"), Caller("\x7f"), Sysop("z")},
       "ab\b \b\b \bz"},
      {"Enter starts a fresh line that Backspace cannot leave",
       {Sysop("a"), Sysop("\r"), Sysop("\b"), Sysop("b")},
       "a\r\nb"},
      {"the word in progress moves to the next line at the 80th byte", wrapAtBlank,
       Repeat("a", 70) + " " + Repeat("b", 8) + Repeat("\b \b", 8) + "\r\n" + Repeat("b", 9) +
           Repeat("b", 6)},
      {"a line without a blank runs on", runOn, Repeat("c", 85)},
      {"a blank as the 80th byte breaks the line", blankLast, Repeat("d", 79) + "\r\ne"},
      {"other control bytes are dropped",
       {Caller("a\x0c\x16\x01\x07"
               "b")},
       "ab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TimelineKit k;
    k.Start();
    k.kit.chatBlocked = false;
    std::vector<Step> typed = c.typed;
    typed.push_back(Sysop("\x1b"));
    ASSERT_FALSE(k.Chat(typed));
    EXPECT_EQ(k.ChatPart(), c.expected);
  }
}

TEST(SysopChat, WrappedWordLandsOnTheNextRowOfTheSysopsScreen) {
  TimelineKit k;
  k.Start();
  k.kit.chatBlocked = false;
  std::vector<Step> steps;
  for (char ch : Repeat("x", 70) + " wordytail") steps.push_back(Sysop(std::string(1, ch)));
  steps.push_back(Sysop("\x1b"));
  // 70 + 1 + 9 = 80 bytes: "wordytail" does not fit and moves down.
  ASSERT_FALSE(k.Chat(steps));
  int row = 0;
  for (int r = 1; r <= 23; ++r) {
    if (k.Row(r).rfind(Repeat("x", 70), 0) == 0) row = r;
  }
  ASSERT_GT(row, 0);
  EXPECT_EQ(k.Row(row), Repeat("x", 70) + std::string(10, ' '));
  EXPECT_EQ(k.Row(row + 1).substr(0, 10), "wordytail ");
}

TEST(SysopChat, TheClockStandsStillAndTheChatIsFreeOfCharge) {
  TimelineKit k;
  k.Start();
  k.kit.chatBlocked = false;
  k.t.clock->AdvanceMs(5 * 60 * 1000);
  ASSERT_EQ(doorkit::MinutesLeft(k.kit), 25);
  // A chat of 40 minutes: longer than the time the caller had left, and than the idle limit.
  ASSERT_FALSE(
      k.Chat({Sysop("h"), Later(20 * 60 * 1000, Caller("x")), Later(20 * 60 * 1000, Sysop("\x1b"))}));
  EXPECT_TRUE(AnyRowHas(k.t.statusRows, " Paused"))
      << "the minutes give way to pausedStatus while the chat runs";
  EXPECT_EQ(k.t.sent.find("Time Limit"), std::string::npos);
  EXPECT_EQ(k.t.sent.find("inactivity"), std::string::npos);
  EXPECT_TRUE(k.kit.clockRunning);
  doorkit::UpdateClock(k.kit, 0);
  EXPECT_EQ(k.Row(25).substr(71, 8), " 25 Min.") << "the minutes of before the chat, from now on";
  // The idle timer starts afresh at the end of the chat.
  EXPECT_EQ(k.kit.idle.idleStart, platform::Ticks(*k.kit.bios) / 18);
  // And the clock runs again: the 25 minutes are used up in 25 minutes.
  k.t.clock->AdvanceMs(24 * 60 * 1000);
  EXPECT_FALSE(kittest::EndsSession([&] { doorkit::UpdateClock(k.kit, 0); }));
  k.t.clock->AdvanceMs(61 * 1000);
  EXPECT_TRUE(kittest::EndsSession([&] { doorkit::UpdateClock(k.kit, 0); }));
}

TEST(SysopChat, AltKeysStillWorkInsideTheChatButNoSecondChatStarts) {
  TimelineKit k;
  k.texts.chatSysopPrefix = "<S>";
  k.Start();
  k.kit.chatBlocked = false;
  ASSERT_FALSE(k.Chat({Sysop("a"), SysopAlt(46), Sysop("b"), Sysop("\x1b")}));
  EXPECT_EQ(k.ChatPart(), "<S>ab");
  TimelineKit h;
  h.Start();
  h.kit.chatBlocked = false;
  EXPECT_TRUE(h.Chat({Sysop("a"), SysopAlt(35)})) << "Alt+H hangs up from the chat";
  EXPECT_EQ(h.conn->dtrDrops, 1);
}

// ---- the carrier ---------------------------------------------------------------------------

TEST(CarrierWatch, ALostCarrierEndsTheSessionWithoutAHangUpFromAnyWait) {
  struct Case {
    const char* label;
    int16_t watch;  // watchCarrier
    std::function<void(TimelineKit&)> wait;
    bool ends;
  };
  const Case cases[] = {
      {"a check of the sysop keys", 1,
       [](TimelineKit& k) {
         k.t.Play({LineDrops()});
         doorkit::CheckSysopKeys(k.kit);
       },
       true},
      {"a wait for a key", 1,
       [](TimelineKit& k) {
         k.t.Play({Later(3000, LineDrops())});
         doorkit::WaitKey(k.kit);
       },
       true},
      {"the kit's chat", 1,
       [](TimelineKit& k) {
         k.kit.chatBlocked = false;
         k.t.Play({Later(0, SysopAlt(46)), Sysop("a"), LineDrops()});
         doorkit::CheckSysopKeys(k.kit);
       },
       true},
      {"a check with the carrier not watched", 0,
       [](TimelineKit& k) {
         k.t.Play({LineDrops()});
         doorkit::CheckSysopKeys(k.kit);
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TimelineKit k;
    k.options.watchCarrier = c.watch;
    k.Start();
    int32_t lostAt = -1;
    k.conn->onCarrierLost = [&] { lostAt = platform::Ticks(*k.kit.bios); };
    EXPECT_EQ(kittest::EndsSession([&] { c.wait(k); }), c.ends);
    if (!c.ends) continue;
    EXPECT_EQ(k.conn->dtrDrops, 0) << "no hang-up";
    EXPECT_TRUE(AnyRowHas(k.t.statusRows, "No Carrier, Communication Lost."))
        << "carrierLostStatus on the status row";
    EXPECT_FALSE(AnyRowHas(k.t.statusRows, "Hanging Up"));
    EXPECT_EQ(k.t.sent.find("No Carrier"), std::string::npos) << "the message is the sysop's alone";
    const int32_t waited = platform::Ticks(*k.kit.bios) - lostAt;
    EXPECT_GE(waited, 18) << "carrierLostTicks";
    EXPECT_LT(waited, 24);
  }
}

}  // namespace

namespace {

// The hook before a call's end runs for the caller's endings only, and once.
TEST(CallEndHook, RunsOnceForALostCarrierOrTheTimeLimitAndNotForTheSysopsEndings) {
  struct Case {
    const char* label;
    std::function<void(KitFixture&)> end;
    int runs;
    doorkit::CallEnd kind;
  };
  const Case cases[] = {
      {"carrier lost",
       [](KitFixture& f) {
         f.conn->lost = true;
         doorkit::WaitKey(f.kit);
       },
       1, doorkit::CallEnd::CarrierLost},
      {"time limit",
       [](KitFixture& f) {
         f.clock->AdvanceMs(31 * 60 * 1000);
         doorkit::UpdateClock(f.kit, 0);
       },
       1, doorkit::CallEnd::TimeLimit},
      {"the sysop's Alt+H",
       [](KitFixture& f) {
         f.console->keys.push_back(LocalKey{std::string("\0#", 2), true});
         doorkit::WaitKey(f.kit);
       },
       0, doorkit::CallEnd::CarrierLost},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    KitFixture f;
    f.Start();
    int runs = 0;
    doorkit::CallEnd seen{};
    f.kit.beforeCallEnds = [&](doorkit::CallEnd end) {
      ++runs;
      seen = end;
      // A hook that trips over the lost carrier again ends nothing twice.
      f.conn->lost = true;
      doorkit::UpdateClock(f.kit, 0);
    };
    EXPECT_TRUE(kittest::EndsSession([&] { c.end(f); }));
    EXPECT_EQ(runs, c.runs);
    if (runs > 0) {
      EXPECT_EQ(seen, c.kind);
    }
  }
}

}  // namespace
