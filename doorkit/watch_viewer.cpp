#include "doorkit/watch_viewer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <vector>

#include "doorkit/platform/bios_clock.h"
#include "doorkit/platform/console.h"
#include "doorkit/platform/cp437.h"
#include "doorkit/platform/signals.h"
#include "doorkit/platform/video.h"
#include "doorkit/platform/wait.h"
#include "doorkit/platform/watch_socket.h"
#include "doorkit/watch_protocol.h"

namespace doorkit {

namespace {

constexpr int kListAnswerMs = 2000;
constexpr int kStepMs = 40;  // below the key decoder's ESC time-out, so a lone ESC goes out soon
constexpr int kNoticeMs = 3000;
constexpr int kNoticeRow = 24;
constexpr uint8_t kNoticeAttr = 0x4F;  // white on red: not a colour the game's status rows use

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string SocketNameOf(std::string_view node) {
  if (node.empty()) return "";
  if (!std::all_of(node.begin(), node.end(),
                   [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); })) {
    return "";
  }
  if (std::all_of(node.begin(), node.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return "node" + std::to_string(std::stoi(std::string(node.substr(0, 4))));
  }
  return std::string(node);
}

// Writes all of bytes; the node reads its watchers at every step, so this never waits long.
bool SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const long n = platform::SendSome(fd, bytes);
    if (n < 0) return false;
    if (n == 0 && !platform::ReadableWithin(fd, 50)) continue;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool SendMessage(int fd, WatchType type, std::string_view payload) {
  std::string out;
  AppendWatchMessage(out, type, payload);
  return SendAll(fd, out);
}

// The node's answer to a listing hello; false when none came in time.
bool AskInfo(int fd, WatchInfo& info) {
  if (!SendMessage(fd, WatchType::Hello, std::string_view(&kHelloList, 1))) return false;
  std::string in;
  const int64_t until = NowMs() + kListAnswerMs;
  while (NowMs() < until) {
    if (!platform::ReadableWithin(fd, kStepMs)) continue;
    const long n = platform::ReceiveSome(fd, in);
    WatchType type{};
    std::string payload;
    while (TakeWatchMessage(in, type, payload) == WatchTake::Message) {
      if (type == WatchType::Info) return DecodeWatchInfo(payload, info);
      if (type == WatchType::End) return false;
    }
    if (n < 0) return false;
  }
  return false;
}

std::string Utf8(std::string_view cp437Text) { return cp437::ToUtf8Glyphs(cp437Text); }

std::string Padded(std::string s, std::size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

void Fail(std::string_view text) {
  std::fprintf(stderr, "espqorv WATCH: %.*s\n", static_cast<int>(text.size()), text.data());
}

struct Viewer {
  platform::VideoMemory node;  // the node's screen as it was last sent
  std::string notice;          // code page 437
  int64_t noticeUntil = 0;
  bool holdsKeyboard = false;
  std::string endReason;
  bool ended = false;
};

platform::VideoMemory Shown(const Viewer& v) {
  platform::VideoMemory shown = v.node;
  if (!v.notice.empty() && NowMs() < v.noticeUntil) {
    std::string line = " " + v.notice + " ";
    line.resize(platform::kScreenColumns, ' ');
    platform::FastScreenWrite(shown, line, kNoticeRow, 1, kNoticeAttr);
  }
  return shown;
}

void Notice(Viewer& v, std::string_view text) {
  v.notice = std::string(text);
  v.noticeUntil = NowMs() + kNoticeMs;
}

// False when the node's line is broken.
bool OnMessage(Viewer& v, WatchType type, const std::string& payload) {
  switch (type) {
    case WatchType::Screen:
      return ApplyWatchScreen(v.node, payload);
    case WatchType::Keyboard:
      v.holdsKeyboard = !payload.empty() && payload[0] == 1;
      return true;
    case WatchType::Notice:
      Notice(v, payload);
      return true;
    case WatchType::End:
      v.ended = true;
      v.endReason = payload;
      return true;
    default:
      return true;  // info and what a later node may add
  }
}

}  // namespace

int ListWatchedNodes(const std::string& runDir) {
  std::vector<WatchInfo> live;
  std::string error;
  const std::vector<std::string> names = platform::ListWatchSockets(runDir, &error);
  if (!error.empty()) {
    Fail(error);
    return 1;
  }
  for (const std::string& name : names) {
    int fd = -1;
    const platform::WatchConnect result =
        platform::ConnectWatchSocket(platform::WatchSocketPath(runDir, name), fd);
    if (result == platform::WatchConnect::Stale) {
      if (name.starts_with("pid")) platform::ReclaimStaleSocket(runDir, name);
      continue;
    }
    if (result != platform::WatchConnect::Connected) continue;
    WatchInfo info;
    if (AskInfo(fd, info)) live.push_back(info);
    platform::CloseWatchDescriptor(fd);
  }
  if (live.empty()) {
    std::printf("No node is running.\n");
    return 0;
  }
  std::printf("%s\n",
              (Padded("Node", 9) + Padded("Caller", 32) + Padded("Screen", 16) + "Time left").c_str());
  for (const WatchInfo& info : live) {
    std::string line = Padded(info.node, 9) + Padded(Utf8(info.caller), 32) + Padded(info.screen, 16) +
                       std::to_string(info.minutesLeft) + " min.";
    if (info.watchers > 0) line += "  (" + std::to_string(info.watchers) + " watching)";
    std::printf("%s\n", line.c_str());
  }
  return 0;
}

int AttachToNode(const std::string& runDir, std::string_view nodeArg) {
  const std::string name = SocketNameOf(nodeArg);
  if (name.empty()) {
    Fail("a node is a number, or a name as the listing gives it");
    return 1;
  }
  int fd = -1;
  std::string error;
  const platform::WatchConnect result =
      platform::ConnectWatchSocket(platform::WatchSocketPath(runDir, name), fd, &error);
  if (result == platform::WatchConnect::Stale || result == platform::WatchConnect::Missing) {
    if (result == platform::WatchConnect::Stale && name.starts_with("pid"))
      platform::ReclaimStaleSocket(runDir, name);
    Fail("node " + std::string(nodeArg) + " is not running");
    return 1;
  }
  if (result != platform::WatchConnect::Connected) {
    Fail(error);
    return 1;
  }
  std::unique_ptr<platform::Console> console = platform::MakeTerminalConsole(0, 1);
  if (!console->Present()) {
    platform::CloseWatchDescriptor(fd);
    Fail("watching a node needs a terminal on standard input and output");
    return 1;
  }
  std::unique_ptr<platform::BiosClock> clock = platform::MakeSystemClock();
  Viewer v;
  platform::VideoClear(v.node, 7);
  // A node that refuses the watcher has closed its end by the time the hello goes out: what it
  // said before closing is read all the same.
  bool peerGone = !SendMessage(fd, WatchType::Hello, std::string_view(&kHelloAttach, 1));
  bool broken = false;
  bool detached = false;
  std::string in;
  std::vector<platform::LocalKey> keys;
  while (!broken && !v.ended && !detached && !platform::TerminationRequested()) {
    const std::array<int, 3> fds = {fd, console->InputDescriptor(), platform::SignalDescriptor()};
    platform::WaitReady(*clock, fds, kStepMs);
    platform::TakeSignals();
    const long n = platform::ReceiveSome(fd, in);
    WatchType type{};
    std::string payload;
    for (WatchTake took; (took = TakeWatchMessage(in, type, payload)) != WatchTake::Incomplete;) {
      if (took == WatchTake::Broken || !OnMessage(v, type, payload)) {
        broken = true;
        break;
      }
    }
    if ((n < 0 || peerGone) && !v.ended) broken = true;
    keys.clear();
    console->ReadKeys(keys);
    for (const platform::LocalKey& key : keys) {
      if (!key.alt && key.key.size() == 1 && key.key[0] == kWatchDetachKey) {
        detached = true;
        break;
      }
      if (!v.holdsKeyboard) {
        Notice(v, "Watching only: another watcher holds the keyboard.");
        continue;
      }
      if (!SendMessage(fd, WatchType::Key, EncodeWatchKey(key))) peerGone = true;
    }
    console->Render(Shown(v));
  }
  platform::CloseWatchDescriptor(fd);
  console->Restore();
  if (detached) {
    std::printf("Detached from node %.*s; it goes on.\n", static_cast<int>(nodeArg.size()), nodeArg.data());
    return 0;
  }
  if (v.ended) {
    const std::string reason = Utf8(v.endReason.empty() ? std::string("The node has ended.") : v.endReason);
    std::printf("Node %.*s: %s\n", static_cast<int>(nodeArg.size()), nodeArg.data(), reason.c_str());
    return v.endReason.starts_with("Refused") ? 1 : 0;
  }
  if (broken) {
    std::printf("Node %.*s closed the connection.\n", static_cast<int>(nodeArg.size()), nodeArg.data());
  }
  return 0;
}

}  // namespace doorkit
