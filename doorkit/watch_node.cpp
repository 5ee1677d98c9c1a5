#include "doorkit/watch_node.h"

#include <algorithm>
#include <chrono>

#include "doorkit/clock.h"
#include "doorkit/input.h"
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

void Log(DoorKit& kit, std::string_view line) {
  WatchNode& w = *kit.watch;
  platform::File file;
  if (platform::OpenFile(w.dir + "/" + std::string(kLogName), platform::OpenMode::Append,
                         platform::Share::Shared, file) != platform::OpenStatus::Ok) {
    return;
  }
  file.Write(platform::DateText(*kit.bios) + " " + platform::TimeText(*kit.bios) + " node " + w.label + ": " +
             std::string(line) + "\n");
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

void Accept(DoorKit& kit) {
  WatchNode& w = *kit.watch;
  for (int fd; (fd = platform::AcceptWatcher(w.listener.Descriptor())) >= 0;) {
    Watcher watcher;
    watcher.fd = fd;
    watcher.id = w.nextId++;
    const platform::PeerCredentials peer = platform::PeerOf(fd);
    if (!platform::PeerTrusted(peer)) {
      Log(kit, peer.known ? "refused a watcher of user " + std::to_string(peer.uid) + " (process " +
                                std::to_string(peer.pid) + ")"
                          : std::string("refused a watcher whose user is not known"));
      Queue(watcher, WatchType::End, kRefused);
      watcher.leaving = true;
    }
    w.watchers.push_back(std::move(watcher));
    ++kit.waitDescriptorsChanged;
    Send(w.watchers.back());
  }
}

void DropGone(DoorKit& kit, WatchNode& w) {
  for (Watcher& x : w.watchers) {
    if (x.gone) platform::CloseWatchDescriptor(x.fd);
  }
  ++kit.waitDescriptorsChanged;
  std::erase_if(w.watchers, [](const Watcher& x) { return x.gone; });
  PassKeyboard(kit, w);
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
  std::string error;
  ++kit.waitDescriptorsChanged;
  if (!platform::OpenWatchListener(w.dir, w.name, w.listener, &error))
    Log(kit, "not offered to watchers: " + error);
}

void SetWatchActivity(DoorKit& kit, std::string_view activity) {
  if (kit.watch) kit.watch->activity = std::string(activity);
}

void SetWatchCaller(DoorKit& kit, std::string_view name) {
  if (kit.watch) kit.watch->caller = std::string(name);
}

void PumpWatchers(DoorKit& kit) {
  if (!kit.watch) return;
  WatchNode& w = *kit.watch;
  // A few system calls a watcher are nothing once, but the feed runs between every two steps of
  // the caller's echo.
  if (!w.due && ++w.feedsSinceLook < kPumpEvery) return;
  w.due = false;
  w.feedsSinceLook = 0;
  Accept(kit);
  bool anyGone = false;
  // By index: a key handed on may not grow the list, but keep to what was there when we began.
  for (std::size_t i = 0; i < w.watchers.size(); ++i) {
    if (w.watchers[i].gone) {
      anyGone = true;
      continue;
    }
    if (platform::ReceiveSome(w.watchers[i].fd, w.watchers[i].in) < 0) w.watchers[i].gone = true;
    WatchType type{};
    std::string payload;
    for (;;) {
      const WatchTake took = TakeWatchMessage(w.watchers[i].in, type, payload);
      if (took == WatchTake::Incomplete) break;
      if (took == WatchTake::Broken) {
        w.watchers[i].gone = true;
        break;
      }
      OnMessage(kit, w.watchers[i], type, payload);
    }
    Send(w.watchers[i]);
    anyGone = anyGone || w.watchers[i].gone;
  }
  if (anyGone) DropGone(kit, w);
}

namespace {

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

void PublishToWatchers(DoorKit& kit, bool now) { Publish(kit, now); }

int AppendWatchDescriptors(DoorKit& kit, std::vector<int>& fds) {
  if (!kit.watch) return -1;
  WatchNode& w = *kit.watch;
  w.due = true;
  fds.push_back(w.listener.Descriptor());
  for (const Watcher& x : w.watchers) fds.push_back(x.fd);
  if (!w.framePending) return -1;
  const int64_t left = w.lastFrameMs + w.frameMs - SteadyMs();
  return left < 1 ? 1 : static_cast<int>(left);
}

void WatchDescriptorsSeen(DoorKit& kit, bool anyReady) {
  if (!kit.watch) return;
  kit.watch->due = anyReady;
  // The wait has just looked at them: the count of feeds without a look starts again, so that the
  // feeds of one key's echo never try an accept that can only fail before the echo is out.
  kit.watch->feedsSinceLook = 0;
}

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
  w.watchers.clear();
  w.listener.Close();
  ++kit.waitDescriptorsChanged;
  kit.watch.reset();
}

}  // namespace doorkit
