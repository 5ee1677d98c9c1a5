// The sysop's shell on a real pseudo-terminal: the console's terminal handed over in its normal
// mode, the shell as its foreground job, no descriptor of the door inside it, the console given
// back raw afterwards; a request to end the door hangs the shell up.
#include "doorkit/platform/shell.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "doorkit/platform/signals.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vterm_screen.h"

namespace {

using namespace std::chrono_literals;

constexpr std::string_view kNotice = "\r\nSysop DOS Shell Function:\r\n\r\nType EXIT to return to door";

class PtyShell : public ::testing::Test {
 protected:
  void SetUp() override {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    ASSERT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    console_ = platform::MakeTerminalConsole(slave_, slave_);
    ASSERT_TRUE(console_->Present());
    ::setenv("PS1", "qv$ ", 1);  // the same prompt for every user, root included
    dir_ = temp_.Path();
  }
  void TearDown() override {
    console_.reset();
    if (master_ >= 0) ::close(master_);
    ::close(slave_);
  }

  // Reads what the terminal shows until text has come (after what earlier waits consumed).
  bool WaitFor(std::string_view text, std::chrono::milliseconds timeout = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const std::size_t at = output_.find(text, seen_);
      if (at != std::string::npos) {
        seen_ = at + text.size();
        return true;
      }
      if (std::chrono::steady_clock::now() > deadline) return false;
      pollfd p{master_, POLLIN, 0};
      ::poll(&p, 1, 20);
      char buf[4096];
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n > 0) output_.append(buf, static_cast<std::size_t>(n));
    }
  }
  void Type(std::string_view bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  bool Raw() const {
    termios t{};
    ::tcgetattr(slave_, &t);
    return (t.c_lflag & ICANON) == 0;
  }
  std::string Scenario();
  std::string Read(const std::string& name) const {
    std::ifstream in(dir_ + "/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  int master_ = -1;
  int slave_ = -1;
  std::unique_ptr<platform::Console> console_;
  qvtest::TempDir temp_;
  std::string dir_;
  std::string output_;
  std::size_t seen_ = 0;
};

// Runs the shell, types at it, and returns what went wrong ("" when nothing did).
std::string PtyShell::Scenario() {
  std::ostringstream failures;
  auto check = [&](bool ok, std::string_view what) {
    if (!ok) failures << what << "\n";
  };
  int door[2];  // stands for the caller's connection: open, and not closed on exec
  if (::pipe(door) != 0) return "pipe";
  check(Raw(), "the console is raw before");
  std::atomic<bool> done = false;
  platform::ShellRun run = platform::Failure{"not run"};
  std::thread shell([&] {
    run = platform::RunConsoleShell(*console_, "/bin/sh", kNotice, 5);
    done = true;
  });
  const bool prompted = WaitFor("qv$ ");
  check(prompted, "no prompt");
  if (prompted) {
    check(!Raw(), "the shell gets the terminal in its normal mode");
    qvtest::ScreenOracle screen;
    screen.FeedConsole(output_);
    check(screen.RowTextTrimmed(2) == "Sysop DOS Shell Function:" &&
              screen.RowTextTrimmed(4) == "Type EXIT to return to door" && screen.RowTextTrimmed(5) == "qv$",
          "the notice, then the prompt at row 5:\n" + screen.Dump());
    // An interrupt typed at the shell stops its job: a sleep that would outlast the test.
    Type("echo slee''ping; sleep 30\n");
    check(WaitFor("sleeping"), "no sleep");
    std::this_thread::sleep_for(200ms);
    Type("\x03");
    Type("ls /proc/$$/fd > " + dir_ + "/fds; echo shell-was-here > " + dir_ + "/marker; exit 3\n");
  }
  for (int i = 0; i < 500 && !done; ++i) WaitFor("\x01", 20ms);  // keeps the terminal's output flowing
  if (!done) {
    failures << "the shell did not end:\n" << output_ << "\n";
    ::close(master_);  // the terminal hangs up, and the shell with it
    master_ = -1;
  }
  shell.join();
  check(run.ok() && *run == 3, run.ok() ? "ran with status " + std::to_string(*run) : run.reason());
  check(Read("marker") == "shell-was-here\n", "no marker");
  std::istringstream fds(Read("fds"));
  for (std::string fd; fds >> fd;) {
    check(fd != std::to_string(door[0]) && fd != std::to_string(door[1]),
          "the door's descriptor in the shell");
  }
  check(Raw(), "the console is raw again");
  if (master_ >= 0) check(WaitFor("\x1b[?1049h", 1s), "and back on its own screen");
  ::close(door[0]);
  ::close(door[1]);
  return failures.str();
}

TEST_F(PtyShell, OnATerminalOfNoSessionTheShellTakesItAsItsOwn) {
  auto headless = platform::MakeHeadlessConsole();
  EXPECT_FALSE(platform::RunConsoleShell(*headless, "/bin/sh", kNotice, 5).ok()) << "no terminal, no shell";
  ASSERT_NE(::tcgetsid(slave_), ::getsid(0)) << "the test's own terminal";
  EXPECT_EQ(Scenario(), "");
}

TEST_F(PtyShell, OnTheDoorsControllingTerminalTheShellIsItsForegroundJob) {
  EXPECT_EXIT(
      {
        ::setsid();
        if (::ioctl(slave_, TIOCSCTTY, 0) != 0) std::_Exit(2);
        const std::string failures = Scenario();
        std::fputs(failures.c_str(), stderr);
        std::_Exit(failures.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(PtyShell, ARequestToEndTheDoorHangsTheShellUp) {
  EXPECT_EXIT(
      {
        platform::InstallSessionSignals();
        std::thread terminate([&] {
          if (WaitFor("qv$ ")) ::kill(::getpid(), SIGTERM);
        });
        const platform::ShellRun run = platform::RunConsoleShell(*console_, "/bin/sh", kNotice, 5);
        terminate.join();
        std::_Exit(run.ok() && *run == 128 + SIGHUP && platform::TerminationRequested() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Whatever the door ignores or blocks (SIGXFSZ, SIGPIPE, what the BBS left ignored), the shell
// starts with every signal at its default and none blocked: the kernel's view of the process the
// shell runs as.
TEST_F(PtyShell, TheShellStartsWithEverySignalAtItsDefault) {
  const std::string report = dir_ + "/signals";
  const std::string program = dir_ + "/report-signals";
  {
    std::ofstream script(program);
    script << "#!/bin/sh\nexec grep -E '^Sig(Blk|Ign):' /proc/self/status > " << report << "\n";
  }
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  EXPECT_EXIT(
      {
        platform::InstallSessionSignals();
        ::signal(SIGUSR2, SIG_IGN);  // as a BBS may leave it
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGUSR1);
        ::sigprocmask(SIG_BLOCK, &blocked, nullptr);
        const platform::ShellRun run = platform::RunConsoleShell(*console_, program, kNotice, 5);
        std::_Exit(run.ok() && *run == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(Read("signals"), "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
}

}  // namespace
