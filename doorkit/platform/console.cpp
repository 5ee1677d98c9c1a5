#include "doorkit/platform/console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string_view>

#include "doorkit/platform/console_keys.h"
#include "doorkit/platform/console_render.h"
#include "doorkit/platform/signals.h"
#include "doorkit/platform/terminal_guard.h"

namespace platform {

namespace {

class HeadlessConsole final : public Console {
 public:
  bool Present() const override { return false; }
  void Render(const VideoMemory&) override {}
  void ReadKeys(std::vector<LocalKey>&) override {}
  int InputDescriptor() const override { return -1; }
  void Suspend() override {}
  void Resume() override {}
  void Restore() override {}
};

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Raw: no echo, no line editing, no signals from keys (Ctrl-C is a key), no input translation,
// no output processing (the renderer positions everything itself), reads that never block.
termios RawModes(const termios& found) {
  termios raw = found;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  return raw;
}

// DECSET 1049: the alternate screen, the cursor saved, so the sysop gets the old content back.
constexpr std::string_view kEnterScreen = "\x1b[?1049h";

class TerminalConsole final : public Console {
 public:
  TerminalConsole(int inputFd, int outputFd, bool ownsFd, const termios& found)
      : inputFd_(inputFd), outputFd_(outputFd), ownsFd_(ownsFd), found_(found), raw_(RawModes(found)) {
    guardSlot_ = TerminalGuardArm(inputFd_, outputFd_, found_);
    windowChanges_ = WindowChangeCount();
    EnterRaw();
  }
  ~TerminalConsole() override { Restore(); }

  bool Present() const override { return !restored_; }

  void Render(const VideoMemory& video) override {
    if (!Drawing()) return;
    if (const int changes = WindowChangeCount(); changes != windowChanges_) {
      windowChanges_ = changes;
      TakeSize();
    }
    WriteAll(ConsoleRenderFrame(screen_, video));
  }

  void ReadKeys(std::vector<LocalKey>& out) override {
    if (!Drawing()) return;
    char buffer[512];
    for (int rounds = 0; rounds < 16; ++rounds) {
      pollfd pfd{inputFd_, POLLIN, 0};
      if (::poll(&pfd, 1, 0) <= 0) break;
      if ((pfd.revents & POLLIN) == 0) {
        if ((pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) gone_ = true;
        break;
      }
      const ssize_t n = ::read(inputFd_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN) gone_ = true;
      if (n <= 0) break;
      KeyDecoderFeed(decoder_, std::string_view(buffer, static_cast<std::size_t>(n)), SteadyMs(), out);
      if (static_cast<std::size_t>(n) < sizeof buffer) break;
    }
    KeyDecoderExpire(decoder_, SteadyMs(), out);
  }

  int InputDescriptor() const override { return Drawing() ? inputFd_ : -1; }

  int PendingMs() const override {
    if (!Drawing() || !KeyDecoderPending(decoder_)) return -1;
    const int64_t left = decoder_.lastByteMs + kEscapeTimeoutMs - SteadyMs();
    return left < 0 ? 0 : static_cast<int>(left);
  }

  void Suspend() override {
    if (!Drawing()) return;
    PutBack();
    suspended_ = true;
  }

  void Resume() override {
    if (restored_ || !suspended_) return;
    suspended_ = false;
    EnterRaw();
  }

  void Restore() override {
    if (restored_) return;
    restored_ = true;
    if (guardSlot_ >= 0) {
      TerminalGuardRelease(guardSlot_);
    } else {
      TerminalPutBack(inputFd_, outputFd_, found_, alternateScreen_);
    }
    alternateScreen_ = false;
    if (ownsFd_) ::close(inputFd_);
  }

 private:
  // A terminal that hung up is neither read nor drawn again; it is still put back at the end.
  bool Drawing() const { return !restored_ && !suspended_ && !gone_; }

  void EnterRaw() {
    ::tcsetattr(inputFd_, TCSANOW, &raw_);
    WriteAll(kEnterScreen);
    alternateScreen_ = true;
    TerminalGuardSetAlternateScreen(guardSlot_, true);
    TakeSize();
  }

  void PutBack() {
    if (guardSlot_ >= 0) {
      TerminalGuardPutBack(guardSlot_);
    } else {
      TerminalPutBack(inputFd_, outputFd_, found_, alternateScreen_);
    }
    alternateScreen_ = false;
  }

  // The terminal's size (a full redraw follows); a terminal that cannot tell is taken as 80 × 25.
  void TakeSize() {
    winsize size{};
    if (::ioctl(outputFd_, TIOCGWINSZ, &size) != 0) size = winsize{};
    ConsoleRenderResize(screen_, size.ws_row, size.ws_col);
  }

  // One write for the frame, however many the terminal needs. A frame cut short leaves the terminal
  // in a state the renderer no longer knows, so the next one is drawn whole.
  void WriteAll(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(outputFd_, bytes.data(), bytes.size());
      if (n > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) {
        pollfd pfd{outputFd_, POLLOUT, 0};
        if (::poll(&pfd, 1, 200) > 0) continue;
      } else {
        gone_ = true;
      }
      ConsoleRenderInvalidate(screen_);
      return;
    }
  }

  int inputFd_;
  int outputFd_;
  bool ownsFd_;
  termios found_;
  termios raw_;
  int guardSlot_ = -1;
  bool alternateScreen_ = false;
  bool suspended_ = false;
  bool restored_ = false;
  bool gone_ = false;
  int windowChanges_ = 0;
  ConsoleScreen screen_;
  KeyDecoder decoder_;
};

std::unique_ptr<Console> MakeConsoleOn(int inputFd, int outputFd, bool ownsFd) {
  termios found{};
  if (::tcgetattr(inputFd, &found) != 0) {
    if (ownsFd) ::close(inputFd);
    return MakeHeadlessConsole();
  }
  return std::make_unique<TerminalConsole>(inputFd, outputFd, ownsFd, found);
}

}  // namespace

std::unique_ptr<Console> MakeHeadlessConsole() { return std::make_unique<HeadlessConsole>(); }

std::unique_ptr<Console> MakeTerminalConsole(int inputFd, int outputFd) {
  return MakeConsoleOn(inputFd, outputFd, false);
}

bool ConsoleSettingNamesStdio() {
  const char* setting = std::getenv("DOORKIT_CONSOLE");
  if (setting == nullptr) return false;
  std::string word(setting);
  for (char& c : word) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return word == "stdio";
}

std::unique_ptr<Console> OpenConsole(bool callerOnStdio) {
  if (ConsoleSettingNamesStdio()) {
    if (callerOnStdio || !::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) return MakeHeadlessConsole();
    return MakeConsoleOn(STDIN_FILENO, STDOUT_FILENO, false);
  }
  if (const char* device = std::getenv("DOORKIT_CONSOLE"); device != nullptr && *device != '\0') {
    if (std::string_view(device) == "none") return MakeHeadlessConsole();
    const int fd = ::open(device, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return MakeHeadlessConsole();
    return MakeConsoleOn(fd, fd, true);
  }
  if (!callerOnStdio && ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO)) {
    return MakeConsoleOn(STDIN_FILENO, STDOUT_FILENO, false);
  }
  return MakeHeadlessConsole();
}

}  // namespace platform
