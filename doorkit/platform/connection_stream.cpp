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

// One write of the caller's output, never blocking on a socket, never raising SIGPIPE.
ssize_t WriteOnce(const ConnectionStream& s, const char* data, std::size_t length) {
  return s.outIsSocket ? send(s.outFd, data, length, MSG_NOSIGNAL | MSG_DONTWAIT)
                       : write(s.outFd, data, length);
}

// One non-blocking read into the buffer; the count of wire bytes read (0 for none or the end).
std::size_t StreamReadOnce(ConnectionStream& s) {
  if (s.closed || s.inputEnded || s.inFd < 0) return 0;
  char buf[kReadChunk];
  for (;;) {
    const ssize_t n =
        s.inIsSocket ? recv(s.inFd, buf, sizeof buf, MSG_DONTWAIT) : read(s.inFd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n > 0) {
      StreamAccept(s, std::string_view(buf, static_cast<std::size_t>(n)));
      return static_cast<std::size_t>(n);
    }
    // End of file, or EIO (the other side of a pseudo-terminal closed), ECONNRESET and the like.
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) s.inputEnded = true;
    return 0;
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

void StreamCompact(ConnectionStream& s) {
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

void StreamFlush(ConnectionStream& s) {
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
}

void StreamFill(ConnectionStream& s) {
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

void StreamFlushInput(ConnectionStream& s) {
  if (s.closed) return;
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
