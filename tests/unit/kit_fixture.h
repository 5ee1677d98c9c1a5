// A kit started on a driven clock, a scripted connection and a headless console, for tests of the
// kit's operations without processes.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "doorkit/kit_setup.h"
#include "doorkit/kit_state.h"
#include "doorkit/platform/bios_clock.h"
#include "doorkit/platform/connection.h"
#include "doorkit/platform/console.h"
#include "doorkit/platform/cp437.h"

namespace kittest {

// What the door sends is kept; what the caller types is queued by the test.
class ScriptConnection final : public platform::Connection {
 public:
  std::string sent;
  std::deque<uint8_t> incoming;
  bool lost = false;
  int dtrDrops = 0;
  bool closed = false;
  std::function<void(std::string_view)> onSend;  // sees every send as it happens
  std::vector<std::size_t> flushedAt;            // how much had been sent at each Flush

  void Send(std::string_view bytes) override {
    if (closed) return;
    sent.append(bytes);
    if (onSend) onSend(bytes);
  }
  void Flush() override { flushedAt.push_back(sent.size()); }
  bool InputWaiting() override { return !incoming.empty(); }
  int ReadByte() override {
    if (incoming.empty()) return -1;
    const int b = incoming.front();
    incoming.pop_front();
    return b;
  }
  void FlushInput() override { incoming.clear(); }
  bool CarrierLost() override { return lost; }
  void SetDtr(bool high) override {
    if (!high) ++dtrDrops;
  }
  void Close() override { closed = true; }
  int InputDescriptor() const override { return -1; }
  void Type(std::string_view bytes) {
    for (char c : bytes) incoming.push_back(static_cast<uint8_t>(c));
  }
};

// True when f ends the session (the kit's ExitDoor).
template <class F>
bool EndsSession(F&& f) {
  try {
    f();
  } catch (const doorkit::DoorExit&) {
    return true;
  }
  return false;
}

// Row 25 of a draw, kept when it differs from the last one kept: the status messages shown on the
// way, which the final screen no longer holds.
inline void RecordStatusRow(const platform::VideoMemory& video, std::vector<std::string>& rows) {
  std::string row;
  for (int c = 1; c <= 80; ++c) row += static_cast<char>(video.At(25, c).ch);
  if (rows.empty() || rows.back() != row) rows.push_back(row);
}

// A console without a terminal whose keys the test queues; it keeps row 25 of every draw.
class ScriptConsole final : public platform::Console {
 public:
  std::deque<platform::LocalKey> keys;
  std::vector<std::string> statusRows;
  bool Present() const override { return false; }
  void Render(const platform::VideoMemory& video) override { RecordStatusRow(video, statusRows); }
  void ReadKeys(std::vector<platform::LocalKey>& out) override {
    while (!keys.empty()) {
      out.push_back(keys.front());
      keys.pop_front();
    }
  }
  int InputDescriptor() const override { return -1; }
  void Suspend() override {}
  void Resume() override {}
  void Restore() override {}
};

// The kit tests' own texts, for the test caller Ana Test, remote at 38400, ANSI, 30 minutes.
inline doorkit::KitTexts TestCallerTexts() {
  doorkit::KitTexts t;
  const std::string crlf = "\r\n";
  t.chatBanner = "\f" + crlf + crlf + "Sysop Chat Mode Entered...";
  t.chatHint = std::string("■ ESC to End Chat Mode"_cp) + crlf;
  t.chatGreeting = crlf + "Hello Ana Test, this is the Sysop." + crlf;
  t.chatEnd = crlf + crlf + "Sysop Chat Mode Ended." + crlf;
  t.idleWarning = crlf + crlf + "**** Warning - User inactivity timeout in 30 seconds.";
  t.idleEnding = crlf + "**** User inactivity timeout, Hanging Up...";
  t.errorPrefix = "ERROR: ";
  t.headerStopPause = "\fPress S to Stop or P to Pause" + crlf;
  t.headerPause = "\fPress P to Pause" + crlf;
  t.pauseKey = "P";
  t.stopKey = "S";
  t.hangUpStatus = " Hanging Up...";
  t.carrierLostStatus = "No Carrier, Communication Lost.";
  t.fileMissing = crlf + crlf + "Data file not found." + crlf;
  t.returningStatus = "  Returning to BBS...";
  t.timeOutStatus = "Exceeded  ";
  t.timeOutMessage = crlf + crlf + "**** Time Limit Exceeded. Call Back Tomorrow ****" + crlf + crlf;
  t.morePrompt = "More Y/n? ";
  t.moreYesKey = "Y";
  t.moreNoKey = "N";
  t.afterMore = std::string(12, '\b');
  t.statusRow24 =
      " Tolv Software, Inc.   [F1]=Exit  [F2]=Hang Up  [F10]=Chat             " + std::string(" (DOS)");
  t.pausedStatus = " Paused   ";
  t.shellNotice = crlf + "The Sysop has shelled to DOS...";
  t.shellLocalNotice = "Sysop DOS Shell Function:" + crlf + crlf + "Type EXIT to return to door";
  t.shellReturnNotice = crlf + "The Sysop has Returned from DOS, Thanks for Waiting!";
  t.timeWarning = crlf + "**** Warning: Less than 2 minutes remaining this call." + crlf;
  t.statusName = "Ana Test";
  t.connectionStatus = "38400 Baud";
  t.portNumber = "1";
  t.emulation = "1";
  t.timeLimit = "30";
  t.localStatus = "Local Mode";
  t.minutesSuffix = " Min. ";
  return t;
}

// The kit tests' own options.
inline doorkit::KitOptions TestKitOptions() {
  return {
      .hangUpTicks = 55,
      .pauseSeconds = 15,
      .idleLimit = 300,
      .carrierLostTicks = 18,
      .fileMissingTicks = 72,
      .lastTextRow = 23,
      .watchCarrier = true,
      .statusAttribute = 48,
      .unused10 = 0,
      .shellPromptRow = 5,
      .exitKeysToBbs = false,
      .warningSeconds = 120,
      .timeKeys = true,
      .drawStatusRows = true,
      .connectionColumn = 55,
      .avatarLocal = true,
      .multitasker = true,
  };
}

struct KitFixture {
  doorkit::DoorKit kit;
  platform::DrivenClock* clock = nullptr;
  ScriptConnection* conn = nullptr;
  ScriptConsole* console = nullptr;
  doorkit::KitTexts texts;
  doorkit::KitOptions options;
  platform::ConnectionHint hint;  // byHand for a local session of the sysop's

  explicit KitFixture(const platform::LocalDateTime& start = {2026, 12, 22, 12, 0, 0, 0}) {
    texts = TestCallerTexts();
    options = TestKitOptions();
    auto c = std::make_unique<platform::DrivenClock>(start);
    clock = c.get();
    auto k = std::make_unique<ScriptConnection>();
    conn = k.get();
    auto s = std::make_unique<ScriptConsole>();
    console = s.get();
    doorkit::AttachPlatform(kit, std::move(c), std::move(k), std::move(s));
  }

  // InitDoor with the fixture's texts and options (change them first); the sent bytes of the
  // start-up are then forgotten.
  void Start() {
    int16_t commMode = 0, irq = 0;
    doorkit::InitDoor(kit, texts, options, commMode, 2, irq, hint);
    if (!kit.localMode) conn->sent.clear();
  }

  std::string Row(int row) const {
    std::string s;
    for (int c = 1; c <= 80; ++c) s += static_cast<char>(kit.video.At(row, c).ch);
    return s;
  }
};

}  // namespace kittest
