#include "doorkit/watch_node.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include "doorkit/clock.h"
#include "doorkit/input.h"
#include "doorkit/node_log.h"
#include "doorkit/platform/bios_clock.h"
#include "doorkit/platform/files.h"
#include "doorkit/watch_protocol.h"

namespace doorkit {

namespace {

constexpr std::string_view kRunDirectory = "nodes";
constexpr std::string_view kLogName = "watch.log";
// A watcher whose queue grows past this is not reading frames but hoarding them: it is dropped.
constexpr std::size_t kMaxQueued = 64 * 1024;
constexpr uint8_t kAltJScan = 36;

constexpr std::string_view kRefused = "Refused: this node takes watchers of its own user or root only.";
constexpr std::string_view kTooMany = "Refused: this node takes no more watchers now.";

void Log(DoorKit& kit, std::string_view line) {
  WatchNode& w = *kit.watch;
  platform::File file;
  if (!platform::OpenFile(w.dir + "/" + std::string(kLogName), platform::OpenMode::Append,
                          platform::Share::Shared, file)) {
    return;
  }
  file.Write(platform::DateText(*kit.bios) + " " + platform::TimeText(*kit.bios) + " node " + w.label + ": " +
             std::string(line) + "\n");
}

// The kit's clock in milliseconds (driven in tests), for the deadlines of connections.
int64_t KitMs(DoorKit& kit) {
  const platform::LocalDateTime t = kit.bios->Now();
  const auto day =
      std::chrono::sys_days(std::chrono::year(t.year) / std::chrono::month(static_cast<unsigned>(t.month)) /
                            std::chrono::day(static_cast<unsigned>(t.day)));
  return (static_cast<int64_t>(day.time_since_epoch().count()) * 86400 + t.hour * 3600 + t.minute * 60 +
          t.second) *
             1000 +
         t.millisecond;
}

void Queue(Watcher& watcher, WatchType type, std::string_view payload) {
  AppendWatchMessage(watcher.out, type, payload);
}

void Send(Watcher& watcher) {
  if (watcher.gone || watcher.out.empty()) return;
  const long n = platform::SendSome(watcher.fd, watcher.out);
  if (n < 0) {
    watcher.gone = true;
    return;
  }
  watcher.out.erase(0, static_cast<std::size_t>(n));
  if (watcher.out.size() > kMaxQueued) watcher.gone = true;
  if (watcher.out.empty() && watcher.leaving) watcher.gone = true;
}

WatchInfo InfoOf(DoorKit& kit) {
  WatchInfo info;
  const WatchNode& w = *kit.watch;
  info.node = w.label;
  info.caller = w.caller.empty() ? kit.texts.statusName : w.caller;
  info.screen = w.activity;
  info.minutesLeft = SecondsLeft(kit) / 60 + 1;
  info.watchers = static_cast<int>(std::count_if(w.watchers.begin(), w.watchers.end(),
                                                 [](const Watcher& x) { return x.attached && !x.gone; }));
  return info;
}

Watcher* Find(WatchNode& w, uint64_t id) {
  for (Watcher& x : w.watchers) {
    if (x.id == id) return &x;
  }
  return nullptr;
}

Watcher* Holder(WatchNode& w) {
  for (Watcher& x : w.watchers) {
    if (x.id == w.holder && !x.gone) return &x;
  }
  return nullptr;
}

// The keyboard goes to the watcher that has been attached longest.
void PassKeyboard(const DoorKit& kit, WatchNode& w) {
  if (Holder(w) != nullptr) return;
  w.holder = 0;
  for (Watcher& x : w.watchers) {
    if (x.attached && !x.gone) {
      w.holder = x.id;
      Queue(x, WatchType::Keyboard, "\1");
      Queue(x, WatchType::Notice, kit.words.keyboardHeld);
      return;
    }
  }
}

void OnKey(DoorKit& kit, Watcher& watcher, std::string_view payload) {
  platform::LocalKey key;
  if (!watcher.attached || !DecodeWatchKey(payload, key)) return;
  if (watcher.id != kit.watch->holder) {
    Queue(watcher, WatchType::Notice, kit.words.watchingOnly);
    return;
  }
  // The shell needs the terminal it runs on; a watcher's terminal belongs to another process.
  if (key.alt && key.key.size() == 2 && static_cast<uint8_t>(key.key[1]) == kAltJScan) {
    Queue(watcher, WatchType::Notice, kit.words.noShellHere);
    return;
  }
  FeedLocalKey(kit, std::move(key));
}

void OnMessage(DoorKit& kit, Watcher& watcher, WatchType type, std::string_view payload) {
  if (type == WatchType::Key) {
    OnKey(kit, watcher, payload);
    return;
  }
  if (type != WatchType::Hello || watcher.attached || watcher.leaving) return;
  if (!watcher.greeted) {
    watcher.greeted = true;
    --kit.watch->awaitingHello;
  }
  Queue(watcher, WatchType::Info, EncodeWatchInfo(InfoOf(kit)));
  if (payload != std::string_view(&kHelloAttach, 1)) {
    watcher.leaving = true;  // a listing: the info, and done
    return;
  }
  watcher.attached = true;
  watcher.needFull = true;
  if (Holder(*kit.watch) == nullptr) {
    PassKeyboard(kit, *kit.watch);
  } else {
    Queue(watcher, WatchType::Keyboard, std::string_view("\0", 1));
    Queue(watcher, WatchType::Notice, kit.words.watchingOnly);
  }
}

void Receive(DoorKit& kit, uint64_t id);

// Says why to a connection that is not kept, as far as its socket takes it now, and closes it.
void TurnAway(int fd, std::string_view reason) {
  std::string out;
  AppendWatchMessage(out, WatchType::End, reason);
  platform::SendSome(fd, out);
  platform::CloseWatchDescriptor(fd);
}

void Accept(DoorKit& kit) {
  WatchNode& w = *kit.watch;
  if (w.acceptPausedUntilMs != 0) {
    if (KitMs(kit) < w.acceptPausedUntilMs) return;
    w.acceptPausedUntilMs = 0;
  }
  std::size_t turnedAway = 0;
  for (;;) {
    bool crowded = false;
    const int fd = platform::AcceptWatcher(w.listener, kDescriptorsKept, &crowded);
    if (fd == platform::kNoWatcherWaiting) break;
    if (fd == platform::kWatcherTurnedAway) {
      ++turnedAway;
      continue;
    }
    if (fd == platform::kAcceptFailed) {
      // Nothing can be taken now: the listener stays out of the waits for a while.
      w.acceptPausedUntilMs = KitMs(kit) + kAcceptPauseMs;
      Log(kit, "cannot take watchers for now: no descriptor or memory to spare");
      break;
    }
    if (crowded || w.watchers.size() >= kMaxWatchers) {
      TurnAway(fd, kTooMany);
      ++turnedAway;
      continue;
    }
    Watcher watcher;
    watcher.fd = fd;
    watcher.id = w.nextId++;
    watcher.helloByMs = KitMs(kit) + kHelloMs;
    ++w.awaitingHello;
    const platform::PeerCredentials peer = platform::PeerOf(fd);
    if (!platform::PeerTrusted(peer)) {
      Log(kit, peer.known ? "refused a watcher of user " + std::to_string(peer.uid) + " (process " +
                                std::to_string(peer.pid) + ")"
                          : std::string("refused a watcher whose user is not known"));
      Queue(watcher, WatchType::End, kRefused);
      watcher.leaving = true;
    }
    const uint64_t id = watcher.id;
    watcher.waitId = platform::AddWaitSource(
        kit.wait,
        [&w, id] {
          const Watcher* x = Find(w, id);
          return x != nullptr && !x->gone ? x->fd : -1;
        },
        [&kit, id] { Receive(kit, id); });
    w.watchers.push_back(std::move(watcher));
    Send(w.watchers.back());
  }
  if (turnedAway > 0)
    Log(kit, "turned away " + std::to_string(turnedAway) + " connections: too many at once");
}

// Connections that have not said hello in time are closed.
void CloseSilent(DoorKit& kit, WatchNode& w) {
  if (w.awaitingHello == 0) return;
  const int64_t now = KitMs(kit);
  for (Watcher& x : w.watchers) {
    if (!x.greeted && !x.gone && now >= x.helloByMs) x.gone = true;
  }
}

void DropGone(DoorKit& kit, WatchNode& w) {
  for (Watcher& x : w.watchers) {
    if (!x.gone) continue;
    platform::RemoveWait(kit.wait, x.waitId);
    platform::CloseWatchDescriptor(x.fd);
    if (!x.greeted) --w.awaitingHello;
  }
  std::erase_if(w.watchers, [](const Watcher& x) { return x.gone; });
  PassKeyboard(kit, w);
}

// What the watcher id sent, taken when the wait found its socket ready.
void Receive(DoorKit& kit, uint64_t id) {
  WatchNode& w = *kit.watch;
  Watcher* x = Find(w, id);
  if (x == nullptr || x->gone) return;
  if (platform::ReceiveSome(x->fd, x->in) < 0) x->gone = true;
  WatchType type{};
  std::string payload;
  while (!x->gone) {
    const WatchTake took = TakeWatchMessage(x->in, type, payload);
    if (took == WatchTake::Incomplete) break;
    if (took == WatchTake::Broken) {
      x->gone = true;
      break;
    }
    OnMessage(kit, *x, type, payload);
  }
  Send(*x);
  if (x->gone) DropGone(kit, w);
}

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void Publish(DoorKit& kit, bool now) {
  if (!kit.watch) return;
  WatchNode& w = *kit.watch;
  if (w.watchers.empty()) return;
  const int64_t ms = SteadyMs();
  if (!now && ms - w.lastFrameMs < w.frameMs) {
    w.framePending = true;
    return;
  }
  w.lastFrameMs = ms;
  w.framePending = false;
  bool anyGone = false;
  for (Watcher& x : w.watchers) {
    if (!x.gone && x.attached) {
      Send(x);
      if (!x.out.empty()) {
        // Not reading: this frame is dropped, and the next one it gets is whole.
        x.needFull = true;
      } else if (std::string frame = EncodeWatchScreen(kit.video, x.needFull ? nullptr : &x.shown);
                 !frame.empty()) {
        Queue(x, WatchType::Screen, frame);
        x.shown = kit.video;
        x.needFull = false;
        Send(x);
      }
    }
    anyGone = anyGone || x.gone;
  }
  if (anyGone) DropGone(kit, w);
}

}  // namespace

std::string WatchRunDirectory(const std::string& gameDir) {
  std::string dir = gameDir;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir + std::string(kRunDirectory);
}

std::string WatchNodeName(std::string_view nodeNumber) {
  while (!nodeNumber.empty() && nodeNumber.front() == ' ') nodeNumber.remove_prefix(1);
  while (!nodeNumber.empty() && (nodeNumber.back() == ' ' || nodeNumber.back() == '\r'))
    nodeNumber.remove_suffix(1);
  const bool digits =
      !nodeNumber.empty() && nodeNumber.size() <= 4 &&
      std::all_of(nodeNumber.begin(), nodeNumber.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (digits) {
    const int n = std::stoi(std::string(nodeNumber));
    if (n >= 1) return "node" + std::to_string(n);
  }
  return "pid" + std::to_string(platform::ProcessId());
}

void OfferLocalScreen(DoorKit& kit, std::string_view nodeNumber) {
  const std::string programDir = platform::ProgramDir();
  if (programDir.empty()) return;
  OfferLocalScreenIn(kit, WatchRunDirectory(programDir), nodeNumber);
}

void OfferLocalScreenIn(DoorKit& kit, const std::string& runDir, std::string_view nodeNumber) {
  if (kit.watch) EndWatch(kit, "");
  kit.watch = std::make_unique<WatchNode>();
  WatchNode& w = *kit.watch;
  w.dir = runDir;
  w.name = WatchNodeName(nodeNumber);
  w.label = w.name.starts_with("node") ? w.name.substr(4) : w.name;
  const bool once = w.name.starts_with("pid");
  const platform::WatchListening listening = platform::OpenWatchListener(
      w.dir, w.name, w.listener, once ? platform::NameUse::Once : platform::NameUse::Reused);
  const std::string& error = listening.reason();
  switch (platform::StatusOf(listening)) {
    case platform::WatchListen::Listening:
      // The lock files of earlier nodes without a number, which no node of the same name reuses.
      platform::SweepStaleNames(w.dir, "pid");
      break;
    case platform::WatchListen::Untrusted:
      // Nothing is written into a directory that others may have filled; the sysop's log says why
      // and how to mend it.
      LogFault(kit, "node " + w.label + " is not offered to watchers: " + error);
      platform::WarnOnStandardError("espqorv: node " + w.label + " is not offered to watchers: " + error,
                                    kit.connection ? kit.connection->InputDescriptor() : -1);
      return;
    case platform::WatchListen::NameTaken:
    case platform::WatchListen::Failed:
      Log(kit, "not offered to watchers: " + error);
      return;
  }
  // Left out of the waits while accepting is paused.
  w.listenerId = platform::AddWaitSource(
      kit.wait, [&w] { return w.acceptPausedUntilMs == 0 ? w.listener.Descriptor() : -1; },
      [&kit] { Accept(kit); });
  // A change held back is sent when its frame's time comes.
  w.frameId = platform::AddWaitDeadline(
      kit.wait,
      [&w] {
        if (!w.framePending) return -1;
        const int64_t left = w.lastFrameMs + w.frameMs - SteadyMs();
        return left < 1 ? 0 : static_cast<int>(left);
      },
      [&kit] { Publish(kit, false); });
  // A connection's time for its hello, and the end of a pause in accepting.
  w.helloId = platform::AddWaitDeadline(
      kit.wait,
      [&kit, &w] {
        if (w.awaitingHello == 0 && w.acceptPausedUntilMs == 0) return -1;
        const int64_t now = KitMs(kit);
        int64_t left = std::numeric_limits<int64_t>::max();
        if (w.acceptPausedUntilMs != 0) left = w.acceptPausedUntilMs - now;
        for (const Watcher& x : w.watchers) {
          if (!x.greeted && !x.gone) left = std::min(left, x.helloByMs - now);
        }
        if (left == std::numeric_limits<int64_t>::max()) return -1;
        return left < 1 ? 0 : static_cast<int>(std::min<int64_t>(left, std::numeric_limits<int>::max()));
      },
      [&kit, &w] {
        if (w.acceptPausedUntilMs != 0 && KitMs(kit) >= w.acceptPausedUntilMs) w.acceptPausedUntilMs = 0;
        CloseSilent(kit, w);
        DropGone(kit, w);
      });
}

void SetWatchActivity(DoorKit& kit, std::string_view activity) {
  if (kit.watch) kit.watch->activity = std::string(activity);
}

void SetWatchCaller(DoorKit& kit, std::string_view name) {
  if (kit.watch) kit.watch->caller = std::string(name);
}

void PublishToWatchers(DoorKit& kit, bool now) { Publish(kit, now); }

void EndWatch(DoorKit& kit, std::string_view reason) {
  if (!kit.watch) return;
  Publish(kit, true);  // the last picture, whatever the frame rate
  WatchNode& w = *kit.watch;
  for (Watcher& x : w.watchers) {
    if (!x.gone) {
      Queue(x, WatchType::End, reason);
      Send(x);
    }
    platform::CloseWatchDescriptor(x.fd);
  }
  for (const Watcher& x : w.watchers) platform::RemoveWait(kit.wait, x.waitId);
  w.watchers.clear();
  w.listener.Close();
  platform::RemoveWait(kit.wait, w.listenerId);
  platform::RemoveWait(kit.wait, w.frameId);
  platform::RemoveWait(kit.wait, w.helloId);
  kit.watch.reset();
}

}  // namespace doorkit
