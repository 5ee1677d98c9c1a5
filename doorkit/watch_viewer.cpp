#include "doorkit/watch_viewer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <vector>

#include "doorkit/kit_text.h"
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

// Writes all of bytes; the node reads its watchers at every step, so this never waits long, and a
// node that reads nothing for a listing's time (stopped) counts as gone.
bool SendAll(int fd, std::string_view bytes) {
  const int64_t until = NowMs() + kListAnswerMs;
  while (!bytes.empty()) {
    const long n = platform::SendSome(fd, bytes);
    if (n < 0) return false;
    if (n == 0) {
      if (NowMs() >= until) return false;
      platform::ReadableWithin(fd, 20);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool SendMessage(int fd, WatchType type, std::string_view payload) {
  std::string out;
  AppendWatchMessage(out, type, payload);
  return SendAll(fd, out);
}

std::string Padded(std::string s, std::size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

void Fail(std::string_view text) {
  std::fprintf(stderr, "espqorv WATCH: %.*s\n", static_cast<int>(text.size()), text.data());
}

// One node a listing asks.
struct Asked {
  std::string name;
  int fd = -1;
  std::string in;
  bool done = false;
  bool answered = false;
  WatchInfo info;
  std::string refusal;  // what the node said instead of its info
};

void Read(Asked& a) {
  const long n = platform::ReceiveSome(a.fd, a.in);
  WatchType type{};
  std::string payload;
  for (WatchTake took; (took = TakeWatchMessage(a.in, type, payload)) == WatchTake::Message;) {
    if (type == WatchType::Info) {
      a.answered = DecodeWatchInfo(payload, a.info);
      a.done = true;
      return;
    }
    if (type == WatchType::End) {
      a.refusal = payload;
      a.done = true;
      return;
    }
  }
  if (n < 0) a.done = true;
}

}  // namespace

std::string ShownNodeText(std::string_view cp437Text) {
  return cp437::ToUtf8Glyphs(WithoutControlBytes(cp437Text));
}

std::string ListingLine(const WatchInfo& info) {
  std::string line = Padded(ShownNodeText(info.node), 9) + Padded(ShownNodeText(info.caller), 32) +
                     Padded(ShownNodeText(info.screen), 16) + std::to_string(info.minutesLeft) + " min.";
  if (info.watchers > 0) line += "  (" + std::to_string(info.watchers) + " watching)";
  return line;
}

bool TakeNodeMessages(WatchView& v, std::string& in, int64_t nowMs) {
  WatchType type{};
  std::string payload;
  for (WatchTake took; (took = TakeWatchMessage(in, type, payload)) != WatchTake::Incomplete;) {
    if (took == WatchTake::Broken) return false;
    switch (type) {
      case WatchType::Screen:
        if (!ApplyWatchScreen(v.node, payload)) return false;
        break;
      case WatchType::Keyboard:
        v.holdsKeyboard = !payload.empty() && payload[0] == 1;
        break;
      case WatchType::Notice:
        v.notice = WithoutControlBytes(payload);
        v.noticeUntilMs = nowMs + kNoticeMs;
        break;
      case WatchType::End:
        v.ended = true;
        v.endReason = payload;
        return true;  // nothing after the end counts
      default:
        break;  // info and what a later node may add
    }
  }
  return true;
}

platform::VideoMemory ShownPicture(const WatchView& v, int64_t nowMs) {
  platform::VideoMemory shown = v.node;
  if (!v.notice.empty() && nowMs < v.noticeUntilMs) {
    std::string line = " " + v.notice + " ";
    line.resize(platform::kScreenColumns, ' ');
    platform::FastScreenWrite(shown, line, kNoticeRow, 1, kNoticeAttr);
  }
  return shown;
}

int ListWatchedNodes(const std::string& runDir) {
  const platform::Result<std::vector<std::string>> listed = platform::ListWatchSockets(runDir);
  if (!listed) {
    Fail(listed.reason());
    return 1;
  }
  const std::vector<std::string>& names = *listed;
  // Every node is asked at once and given the same short time: one that is stopped or busy costs
  // the listing that time once, and the others are listed all the same.
  std::vector<Asked> asked;
  for (const std::string& name : names) {
    int fd = -1;
    const platform::WatchConnection connection =
        platform::ConnectWatchSocket(platform::WatchSocketPath(runDir, name), fd);
    const std::string& why = connection.reason();
    switch (platform::StatusOf(connection)) {
      case platform::WatchConnect::Stale:
        if (name.starts_with("pid")) platform::ReclaimStaleSocket(runDir, name);
        continue;
      case platform::WatchConnect::Connected:
      case platform::WatchConnect::NotAnswering:
        break;
      case platform::WatchConnect::Untrusted:
        Fail("passed over: " + why);
        continue;
      case platform::WatchConnect::Missing:
      case platform::WatchConnect::Failed:
        continue;
    }
    Asked a;
    a.name = name;
    a.fd = fd;
    a.done = fd < 0 || !SendMessage(fd, WatchType::Hello, std::string_view(&kHelloList, 1));
    asked.push_back(std::move(a));
  }
  const int64_t until = NowMs() + kListAnswerMs;
  for (;;) {
    std::vector<int> fds;
    for (const Asked& a : asked) {
      if (!a.done) fds.push_back(a.fd);
    }
    const int64_t left = until - NowMs();
    if (fds.empty() || left <= 0) break;
    platform::WaitAnyReadable(fds, static_cast<int>(left));
    for (Asked& a : asked) {
      if (!a.done) Read(a);
    }
  }
  for (const Asked& a : asked) platform::CloseWatchDescriptor(a.fd);
  if (asked.empty()) {
    std::printf("No node is running.\n");
    return 0;
  }
  std::printf("%s\n",
              (Padded("Node", 9) + Padded("Caller", 32) + Padded("Screen", 16) + "Time left").c_str());
  for (const Asked& a : asked) {
    const std::string label = a.name.starts_with("node") ? a.name.substr(4) : a.name;
    std::string line;
    if (a.answered) {
      line = ListingLine(a.info);
    } else if (!a.refusal.empty()) {
      line = Padded(label, 9) + "(" + ShownNodeText(a.refusal) + ")";
    } else {
      line = Padded(label, 9) + "(not answering)";
    }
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
  const platform::WatchConnection connection =
      platform::ConnectWatchSocket(platform::WatchSocketPath(runDir, name), fd);
  const std::string& error = connection.reason();
  const platform::WatchConnect result = platform::StatusOf(connection);
  if (result == platform::WatchConnect::Stale || result == platform::WatchConnect::Missing) {
    if (result == platform::WatchConnect::Stale && name.starts_with("pid"))
      platform::ReclaimStaleSocket(runDir, name);
    Fail("node " + std::string(nodeArg) + " is not running");
    return 1;
  }
  if (result == platform::WatchConnect::NotAnswering) {
    Fail("node " + std::string(nodeArg) + " is not answering (stopped, or too busy to take watchers)");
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
  WatchView v;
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
    if (!TakeNodeMessages(v, in, NowMs())) broken = true;
    if ((n < 0 || peerGone) && !v.ended) broken = true;
    keys.clear();
    console->ReadKeys(keys);
    for (const platform::LocalKey& key : keys) {
      if (!key.alt && key.key.size() == 1 && key.key[0] == kWatchDetachKey) {
        detached = true;
        break;
      }
      if (!v.holdsKeyboard) {
        v.notice = "Watching only: another watcher holds the keyboard.";
        v.noticeUntilMs = NowMs() + kNoticeMs;
        continue;
      }
      if (!SendMessage(fd, WatchType::Key, EncodeWatchKey(key))) peerGone = true;
    }
    console->Render(ShownPicture(v, NowMs()));
  }
  platform::CloseWatchDescriptor(fd);
  console->Restore();
  if (detached) {
    std::printf("Detached from node %.*s; it goes on.\n", static_cast<int>(nodeArg.size()), nodeArg.data());
    return 0;
  }
  if (v.ended) {
    const std::string reason =
        v.endReason.empty() ? std::string("The node has ended.") : ShownNodeText(v.endReason);
    std::printf("Node %.*s: %s\n", static_cast<int>(nodeArg.size()), nodeArg.data(), reason.c_str());
    return v.endReason.starts_with("Refused") ? 1 : 0;
  }
  if (broken) {
    std::printf("Node %.*s closed the connection.\n", static_cast<int>(nodeArg.size()), nodeArg.data());
  }
  return 0;
}

}  // namespace doorkit
