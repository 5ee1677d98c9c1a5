#include "doorkit/platform/connection_stream.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

#include "doorkit/platform/side_watch.h"

namespace platform {
namespace {

constexpr std::size_t kReadChunk = 4096;

void StreamOutputGone(ConnectionStream& s) {
  s.outputGone = true;
  s.output.clear();
}

void StreamAccept(ConnectionStream& s, std::string_view wire) {
  if (!s.telnet) {
    s.input.append(wire);
    return;
  }
  std::string replies;
  TelnetReceive(*s.telnet, wire, s.input, replies);
  if (!replies.empty()) {
    // Answers go out at once: the peer may be waiting for them before it sends anything else.
    StreamSendRaw(s, replies);
    StreamFlush(s);
  }
}

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A read just emptied the descriptor: under quiet reads, it is not read again for a moment, nor
// before what is queued meanwhile has gone out (the echo of the key just read comes first).
void StreamFoundEmpty(ConnectionStream& s) {
  if (!s.quietReads) return;
  s.drained = true;
  s.quietFromNextLook = true;
}

bool StreamQuiet(ConnectionStream& s) {
  if (!s.quietReads) return false;
  if (s.drained && !s.output.empty()) return true;
  if (s.quietFromNextLook) {
    s.quietFromNextLook = false;
    s.quietUntil = SteadyMs() + kQuietMs;
    return true;
  }
  return s.quietUntil != 0 && s.quietUntil > SteadyMs();
}

// A byte every layer passes as it is, both ways: printable ASCII, ESC and BS.
bool PassesUnchanged(char c) { return c == '\x1b' || c == '\b' || (c >= 0x20 && c < 0x7f); }

// One write of the caller's output, never blocking on a socket, never raising SIGPIPE.
ssize_t WriteOnce(const ConnectionStream& s, const char* data, std::size_t length) {
  return s.outIsSocket ? send(s.outFd, data, length, MSG_NOSIGNAL | MSG_DONTWAIT)
                       : write(s.outFd, data, length);
}

// The functions from a wake-up to the echo are marked hot: the compiler keeps them together, so a
// key that wakes the node after a long sleep finds their code in few pages.

// The longest echo sent ahead, its placing included.
constexpr std::size_t kMostEchoAhead = 64;

// The echo of keys just read, sent before they are handed out, when they are all keys of ahead
// and nothing queued or unread comes before them: the count of keys echoed. The echo is made on
// the stack and written at once; what it owes the program's output is noted only after that.
[[gnu::hot]] int SendEchoAhead(ConnectionStream& s, const EchoAhead& ahead, std::string_view keys) {
  // One key a read, as a caller types: anything more (a paste, a sequence) goes the program's way.
  if (keys.size() != 1 || !s.output.empty() || s.outputGone || s.outFd < 0 || s.inputPos < s.input.size())
    return 0;
  // Bytes inside a telnet command are no keys.
  if (s.telnet && s.telnet->phase != TelnetFilter::Phase::Data) return 0;
  const char key = keys.front();
  std::string_view echo;
  const char* printable = &ahead.echo[static_cast<unsigned char>(key)];
  if (key == '\b' || key == '\x7f') {
    echo = ahead.erase;
  } else if (key >= 0x20 && key < 0x7f && ahead.room > 0 && *printable != 0) {
    echo = std::string_view(printable, 1);
  }
  const std::size_t length = ahead.before.size() + echo.size();
  if (echo.empty() || length > kMostEchoAhead) return 0;
  char wire[kMostEchoAhead];
  std::memcpy(wire, ahead.before.data(), ahead.before.size());
  std::memcpy(wire + ahead.before.size(), echo.data(), echo.size());
  if (!std::all_of(wire, wire + length, PassesUnchanged)) return 0;
  const ssize_t n = WriteOnce(s, wire, length);
  const std::size_t sent = n > 0 ? static_cast<std::size_t>(n) : 0;
  if (sent < length) {  // the rest, or the failure, the way all output goes
    s.output.assign(wire + sent, length - sent);
    StreamFlush(s);
  }
  s.sentAhead.assign(wire, length);
  return 1;
}

// What one read of the input descriptor brought (n as read() returns it; the callers take an
// interrupted read their own ways): the bytes taken in, with ahead (when given) echoed first, or
// the end of the input. The count of wire bytes read; 0 for none or the end.
[[gnu::hot]] std::size_t StreamTakeRead(ConnectionStream& s, const char* buf, ssize_t n,
                                        const EchoAhead* ahead, int* echoed) {
  if (n > 0) {
    const std::string_view wire(buf, static_cast<std::size_t>(n));
    if (ahead != nullptr) *echoed = SendEchoAhead(s, *ahead, wire);
    if (wire.size() < kReadChunk) StreamFoundEmpty(s);
    StreamAccept(s, wire);
    return wire.size();
  }
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
    StreamFoundEmpty(s);
    return 0;
  }
  // End of file, or EIO (the other side of a pseudo-terminal closed), ECONNRESET and the like.
  s.inputEnded = true;
  return 0;
}

// One non-blocking read into the buffer; the count of wire bytes read (0 for none or the end).
// With ahead, keys that are nothing but its keys are echoed before they are taken in.
[[gnu::hot]] std::size_t StreamReadOnce(ConnectionStream& s, const EchoAhead* ahead = nullptr,
                                        int* echoed = nullptr) {
  if (s.closed || s.inputEnded || s.inFd < 0) return 0;
  char buf[kReadChunk];
  for (;;) {
    const ssize_t n =
        s.inIsSocket ? recv(s.inFd, buf, sizeof buf, MSG_DONTWAIT) : read(s.inFd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    return StreamTakeRead(s, buf, n, ahead, echoed);
  }
}

// Sets TCP_NODELAY on a TCP socket and returns what it was; -1 for anything else.
int TakeNoDelay(int fd) {
  int was = 0;
  socklen_t length = sizeof was;
  if (getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &was, &length) != 0) return -1;
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return was != 0 ? 1 : 0;
}

void GiveBackNoDelay(int fd, int& was) {
  if (was == 0) setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &was, sizeof was);
  was = -1;
}

[[gnu::hot]] void StreamCompact(ConnectionStream& s) {
  if (s.inputPos == 0) return;
  if (s.inputPos >= s.input.size()) {
    s.input.clear();
    s.inputPos = 0;
  } else if (s.inputPos >= kReadChunk) {
    s.input.erase(0, s.inputPos);
    s.inputPos = 0;
  }
}

}  // namespace

void StreamInit(ConnectionStream& s, int inFd, int outFd, int giveUpMs) {
  s = ConnectionStream{};
  s.inFd = inFd;
  s.outFd = outFd;
  s.inIsSocket = DescriptorIsSocket(inFd);
  s.outIsSocket = outFd == inFd ? s.inIsSocket : DescriptorIsSocket(outFd);
  s.giveUpMs = giveUpMs;
  s.inBlocks = s.inIsSocket && (fcntl(inFd, F_GETFL) & O_NONBLOCK) == 0;
  if (s.inIsSocket) s.noDelayIn = TakeNoDelay(inFd);
  if (s.outIsSocket && outFd != inFd) s.noDelayOut = TakeNoDelay(outFd);
}

void StreamStartTelnet(ConnectionStream& s) {
  s.telnet.emplace();
  std::string offers;
  TelnetStart(*s.telnet, offers);
  StreamSendRaw(s, offers);
}

void StreamSend(ConnectionStream& s, std::string_view bytes) {
  if (s.closed || s.outputGone || bytes.empty()) return;
  if (!s.sentAhead.empty()) {
    const std::size_t common = std::min(bytes.size(), s.sentAhead.size());
    if (bytes.substr(0, common) == std::string_view(s.sentAhead).substr(0, common)) {
      s.sentAhead.erase(0, common);
      bytes.remove_prefix(common);
      if (bytes.empty()) return;
    } else {
      s.sentAhead.clear();
    }
  }
  if (s.telnet) {
    TelnetEscape(bytes, s.output);
  } else {
    s.output.append(bytes);
  }
  if (s.output.size() >= kStreamAutoFlush) StreamFlush(s);
}

void StreamSendRaw(ConnectionStream& s, std::string_view wire) {
  if (s.closed || s.outputGone) return;
  s.output.append(wire);
}

[[gnu::hot]] void StreamFlush(ConnectionStream& s) {
  if (s.closed || s.output.empty()) return;
  if (s.outputGone || s.outFd < 0) {
    s.output.clear();
    return;
  }
  using Clock = std::chrono::steady_clock;
  // Taken when a write first makes no progress: an echo that goes out whole reads no clock.
  std::optional<Clock::time_point> lastProgress;
  std::size_t pos = 0;
  while (pos < s.output.size()) {
    const char* data = s.output.data() + pos;
    const std::size_t length = s.output.size() - pos;
    const ssize_t n = WriteOnce(s, data, length);
    if (n > 0) {
      pos += static_cast<std::size_t>(n);
      if (lastProgress) lastProgress = Clock::now();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {  // EPIPE, ECONNRESET, EIO, ...
      StreamOutputGone(s);
      return;
    }
    if (!lastProgress) lastProgress = Clock::now();
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - *lastProgress).count();
    if (waited >= s.giveUpMs) {  // a caller who stops reading must not hold the node for ever
      StreamOutputGone(s);
      return;
    }
    pollfd p{s.outFd, POLLOUT, 0};
    const int r = poll(&p, 1, static_cast<int>(s.giveUpMs - waited));
    if (r < 0 && errno != EINTR) {
      StreamOutputGone(s);
      return;
    }
    if (r > 0 && (p.revents & POLLOUT) == 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
      StreamOutputGone(s);
      return;
    }
  }
  s.output.clear();
  s.drained = false;
}

void StreamFill(ConnectionStream& s) {
  if (StreamQuiet(s)) return;
  StreamCompact(s);
  while (s.input.size() - s.inputPos < kStreamMaxInput) {
    // A short read means the descriptor is empty for now.
    if (StreamReadOnce(s) < kReadChunk) break;
  }
}

bool StreamInputWaiting(ConnectionStream& s) {
  if (s.closed) return false;
  if (s.inputPos < s.input.size()) return true;
  StreamFill(s);
  return s.inputPos < s.input.size();
}

int StreamReadByte(ConnectionStream& s) {
  if (!StreamInputWaiting(s)) return -1;
  return static_cast<unsigned char>(s.input[s.inputPos++]);
}

[[gnu::hot]] int StreamReadEchoingAhead(ConnectionStream& s, const EchoAhead& ahead) {
  if (s.closed || s.inputPos < s.input.size()) return 0;
  StreamCompact(s);
  int echoed = 0;
  // A full read leaves more behind it: that goes the program's way, unechoed.
  if (StreamReadOnce(s, &ahead, &echoed) == kReadChunk) StreamFill(s);
  return echoed;
}

bool StreamCanBlock(const ConnectionStream& s) {
  return s.inBlocks && !s.closed && !s.inputEnded && !s.outputGone && s.inFd >= 0 && s.output.empty() &&
         s.inputPos >= s.input.size();
}

[[gnu::hot]] int StreamReadBlocking(ConnectionStream& s, SideWatch& watch, const EchoAhead* ahead) {
  // The read stands for the wait's news: the descriptor is ready once it returns.
  StreamInputSeen(s, true);
  if (!StreamCanBlock(s)) return -1;
  StreamCompact(s);
  char buf[kReadChunk];
  const ssize_t n = SideWatchRead(watch, s.inFd, true, buf, sizeof buf);
  if (n < 0 && errno == EINTR) {
    // Ended by the watch: the descriptor is taken as found empty, as a wait woken by something
    // else finds it.
    StreamInputSeen(s, false);
    return -1;
  }
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
    // Made non-blocking since it was found blocking (the descriptor is shared): from now on the
    // waits watch it the usual way.
    s.inBlocks = false;
    return 0;
  }
  int echoed = 0;
  // A key that came with anything the watch saw is no key alone: it is not echoed ahead.
  if (StreamTakeRead(s, buf, n, SideWatchFired(watch) ? nullptr : ahead, &echoed) == kReadChunk)
    StreamFill(s);
  return echoed;
}

[[gnu::hot]] void StreamInputSeen(ConnectionStream& s, bool ready) {
  // The program echoes a key before it waits again: an echo owed since is not looked for in later
  // output.
  s.sentAhead.clear();
  s.quietReads = true;
  s.quietUntil = ready ? 0 : SteadyMs() + kQuietMs;
  s.quietFromNextLook = false;
  if (ready) s.drained = false;
}

void StreamFlushInput(ConnectionStream& s) {
  if (s.closed) return;
  s.sentAhead.clear();  // the keys are gone: so is any echo of theirs still to come
  s.quietUntil = 0;
  s.quietFromNextLook = false;
  s.drained = false;
  s.input.clear();
  s.inputPos = 0;
  std::size_t discarded = 0;
  while (discarded < kStreamMaxDiscard) {
    const std::size_t n = StreamReadOnce(s);
    s.input.clear();
    if (n == 0) break;
    discarded += n;
  }
}

bool StreamLost(ConnectionStream& s) {
  if (s.closed) return false;
  if (s.outputGone) return true;
  if (!s.inputEnded && s.inputPos >= s.input.size()) StreamFill(s);
  return s.inputEnded && s.inputPos >= s.input.size();
}

int StreamWaitDescriptor(const ConnectionStream& s) {
  if (s.closed || s.inputEnded || s.outputGone) return -1;
  return s.inFd;
}

void StreamClose(ConnectionStream& s) {
  if (s.closed) return;
  StreamFlush(s);
  GiveBackNoDelay(s.inFd, s.noDelayIn);
  GiveBackNoDelay(s.outFd, s.noDelayOut);
  s.closed = true;
  s.output.clear();
  s.input.clear();
  s.inputPos = 0;
}

void IgnoreSigpipe() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  sigaction(SIGPIPE, &action, nullptr);
}

bool DescriptorOpen(int fd) { return fd >= 0 && fcntl(fd, F_GETFD) != -1; }

bool DescriptorIsSocket(int fd) {
  struct stat st {};
  return fd >= 0 && fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

SavedFlags SaveFlags(int fd) { return SavedFlags{fd, fd >= 0 ? fcntl(fd, F_GETFL) : -1}; }

void MakeNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK) == 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

void RestoreFlags(SavedFlags& saved) {
  if (saved.fd >= 0 && saved.flags >= 0) fcntl(saved.fd, F_SETFL, saved.flags);
  saved.flags = -1;
}

}  // namespace platform
