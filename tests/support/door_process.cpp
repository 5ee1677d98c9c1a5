#include "tests/support/door_process.h"

#include <fstream>

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <glob.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "doorkit/platform/cp437.h"
#include "tests/support/child_spawn.h"

namespace qvtest {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kStep{20};
constexpr milliseconds kQuietAfterExit{30};  // a pty hands on what was written a moment later

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

void SetCloseOnExec(int fd) { fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC); }

struct Pty {
  int master = -1;
  int slave = -1;
  std::string path;
};

Pty OpenPty() {
  Pty p;
  winsize size{};
  size.ws_row = kScreenRows;
  size.ws_col = kScreenColumns;
  if (openpty(&p.master, &p.slave, nullptr, nullptr, &size) != 0) Fail("openpty");
  ioctl(p.slave, TIOCSWINSZ, &size);
  SetCloseOnExec(p.master);
  SetCloseOnExec(p.slave);
  SetNonBlocking(p.master);
  char name[256];
  if (ttyname_r(p.slave, name, sizeof name) != 0) Fail("ttyname_r");
  p.path = name;
  return p;
}

// A listening socket on 127.0.0.1 and its port.
std::pair<int, int> Listen() {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listener < 0) Fail("socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    close(listener);
    Fail("listen on 127.0.0.1");
  }
  return {listener, ntohs(addr.sin_port)};
}

// A connected pair over 127.0.0.1: {the harness's end, the accepted end for the child}.
std::pair<int, int> TcpPair() {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) Fail("socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    close(listener);
    Fail("listen on 127.0.0.1");
  }
  const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (client < 0 || connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(listener);
    Fail("connect to 127.0.0.1");
  }
  const int accepted = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  close(listener);
  if (accepted < 0) Fail("accept");
  return {client, accepted};
}

std::string FaketimeLibrary() {
  glob_t g{};
  std::string found;
  if (glob("/usr/lib/*/faketime/libfaketime.so.1", 0, nullptr, &g) == 0 && g.gl_pathc > 0) {
    found = g.gl_pathv[0];
  }
  globfree(&g);
  if (found.empty()) throw std::runtime_error("no libfaketime.so.1 under /usr/lib/*/faketime");
  return found;
}

using EnvList = std::vector<std::pair<std::string, std::string>>;

void SetVar(EnvList& env, const std::string& name, const std::string& value) {
  for (auto& [k, v] : env) {
    if (k == name) {
      v = value;
      return;
    }
  }
  env.emplace_back(name, value);
}

std::string GetVar(const EnvList& env, const std::string& name) {
  for (const auto& [k, v] : env) {
    if (k == name) return v;
  }
  return "";
}

EnvList ChildEnvironment(const DoorOptions& o, const std::string& consoleSetting) {
  EnvList env;
  for (const char* name : {"PATH", "HOME", "TMPDIR", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* v = std::getenv(name)) env.emplace_back(name, v);
  }
  SetVar(env, "TERM", "xterm");
  if (!consoleSetting.empty()) SetVar(env, "DOORKIT_CONSOLE", consoleSetting);
  if (!o.fakeTime.empty()) {
    SetVar(env, "LD_PRELOAD", FaketimeLibrary());
    SetVar(env, "FAKETIME", o.fakeTime);
    SetVar(env, "FAKETIME_NO_CACHE", "1");
    // The preloaded library comes before the sanitizer runtime, which would refuse to start.
    const std::string asan = GetVar(env, "ASAN_OPTIONS");
    SetVar(env, "ASAN_OPTIONS", (asan.empty() ? "" : asan + ":") + "verify_asan_link_order=0");
  }
  for (const auto& [k, v] : o.env) SetVar(env, k, v);
  return env;
}

std::string Tail(const std::string& s, std::size_t n) {
  return s.size() <= n ? s : "..." + s.substr(s.size() - n);
}

}  // namespace

struct DoorProcess::Fds {
  int caller = -1;       // the harness's end of the caller's line
  int callerSlave = -1;  // kPty: the slave, held so that the master never reads EIO
  int consoleMaster = -1;
  int consoleSlave = -1;  // held for the same reason
  int listener = -1;      // kConnectBack, until the program has connected
  bool callerEof = false;
  bool consoleEof = false;
  ~Fds() {
    CloseFd(caller);
    CloseFd(callerSlave);
    CloseFd(consoleMaster);
    CloseFd(consoleSlave);
    CloseFd(listener);
  }
};

std::string ExitStatus::Describe() const {
  std::string out;
  if (exited) {
    out = "exit status " + std::to_string(code);
  } else if (signal != 0) {
    out = "killed by signal " + std::to_string(signal);
  } else {
    out = "not ended";
  }
  if (timedOut) out += " (after the time-out)";
  return out;
}

DoorProcess::DoorProcess() : fds_(std::make_unique<Fds>()) {}

DoorProcess::~DoorProcess() {
  if (pid_ > 0 && !status_) {
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    int st = 0;
    waitpid(pid_, &st, 0);
  }
}

void DoorProcess::Start(const DoorOptions& o) {
  if (pid_ > 0) throw std::runtime_error("DoorProcess started twice");
  if (o.program.empty() && o.installed.empty()) throw std::runtime_error("no program to run");
  if (o.socketDescriptor < 3 || o.socketDescriptor > 63) {
    throw std::runtime_error("socket descriptor must be 3-63");
  }
  options_ = o;
  caller_ = std::make_unique<ScreenOracle>(o.terminal);
  console_ = std::make_unique<ScreenOracle>();

  SpawnPlan plan;
  plan.program = o.installed.empty() ? dir_.Install(o.program) : o.installed;
  programPath_ = plan.program;
  plan.uid = o.asUser;
  if (o.installed.empty() && !o.gameFiles.empty()) {
    for (const char* name : {"espqorv.cfg", "qqorv.esp", "puzzle.esp", "qqorvesp.ins"}) {
      if (dir_.Exists(name)) continue;
      std::ifstream in(o.gameFiles + "/" + name, std::ios::binary);
      if (!in) continue;
      dir_.WriteFile(name, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
  }
  plan.argv.push_back(plan.program);
  plan.argv.insert(plan.argv.end(), o.args.begin(), o.args.end());
  if (o.caller == CallerKind::kConnectBack) {
    const auto [listener, port] = Listen();
    fds_->listener = listener;
    for (auto& arg : plan.argv) {
      for (auto at = arg.find("{srvPort}"); at != std::string::npos; at = arg.find("{srvPort}")) {
        arg.replace(at, 9, std::to_string(port));
      }
    }
  }
  plan.workingDirectory = o.workingDirectory;
  plan.fileSizeLimit = o.fileSizeLimit;
  plan.openFileLimit = o.openFileLimit;
  if (plan.workingDirectory.empty()) {
    plan.workingDirectory = dir_.PathOf("run");
    std::filesystem::create_directories(plan.workingDirectory);
  }

  if (o.console) {
    const Pty pty = OpenPty();
    fds_->consoleMaster = pty.master;
    fds_->consoleSlave = pty.slave;
    consolePath_ = pty.path;
  }
  std::vector<int> childOnly;  // closed here once the child has them
  const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (devNull < 0) Fail("/dev/null");
  childOnly.push_back(devNull);
  const int quietStdio = o.console ? fds_->consoleSlave : devNull;
  int stdio = quietStdio;
  bool callerOnStdio = false;
  switch (o.caller) {
    case CallerKind::kSocketPair: {
      int sv[2];
      if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) Fail("socketpair");
      fds_->caller = sv[0];
      stdio = sv[1];
      childOnly.push_back(sv[1]);
      callerOnStdio = true;
      break;
    }
    case CallerKind::kTcp: {
      const auto [client, accepted] = TcpPair();
      fds_->caller = client;
      childOnly.push_back(accepted);
      plan.fds.emplace_back(o.socketDescriptor, accepted);
      plan.controllingTerminal = o.console;
      break;
    }
    case CallerKind::kPty: {
      const Pty pty = OpenPty();
      fds_->caller = pty.master;
      fds_->callerSlave = pty.slave;
      stdio = pty.slave;
      plan.controllingTerminal = true;
      callerOnStdio = true;
      break;
    }
    case CallerKind::kNone:
    case CallerKind::kConnectBack:
      plan.controllingTerminal = o.console;
      break;
  }
  if (fds_->caller >= 0) SetNonBlocking(fds_->caller);

  const std::string errPath = dir_.PathOf("stderr.txt");
  const int errFd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (errFd < 0) Fail(errPath);
  childOnly.push_back(errFd);
  plan.fds.emplace_back(0, stdio);
  plan.fds.emplace_back(1, stdio);
  plan.fds.emplace_back(2, errFd);

  for (const auto& [k, v] : ChildEnvironment(o, o.console && callerOnStdio ? consolePath_ : "")) {
    plan.env.push_back(k + "=" + v);
  }
  try {
    pid_ = SpawnChild(plan);
  } catch (...) {
    for (int fd : childOnly) close(fd);
    throw;
  }
  for (int fd : childOnly) close(fd);
}

bool DoorProcess::ReadCaller() {
  bool got = false;
  char buf[65536];
  for (;;) {
    const ssize_t n = read(fds_->caller, buf, sizeof buf);
    if (n > 0) {
      got = true;
      const std::string_view wire(buf, static_cast<std::size_t>(n));
      callerBytes_.append(wire);
      if (options_.caller == CallerKind::kTcp && options_.telnet) {
        std::string data;
        TelnetClientReceive(telnet_, wire, data);
        caller_->FeedCaller(data);
      } else {
        caller_->FeedCaller(wire);
      }
      if (options_.answerCaller && !caller_->Replies().empty()) {
        const std::string reply = caller_->TakeReplies();
        if (options_.caller == CallerKind::kPty) {
          (void)!write(fds_->caller, reply.data(), reply.size());
        } else {
          (void)!send(fds_->caller, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        }
      }
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) break;
    fds_->callerEof = true;  // end of file, or EIO from a pty nobody holds any more
    break;
  }
  return got;
}

bool DoorProcess::ReadConsole() {
  bool got = false;
  char buf[65536];
  for (;;) {
    const ssize_t n = read(fds_->consoleMaster, buf, sizeof buf);
    if (n > 0) {
      got = true;
      const std::string_view bytes(buf, static_cast<std::size_t>(n));
      consoleBytes_.append(bytes);
      console_->FeedConsole(bytes);
      if (options_.answerConsole && !console_->Replies().empty()) {
        const std::string reply = console_->TakeReplies();
        (void)!write(fds_->consoleMaster, reply.data(), reply.size());
      }
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) break;
    fds_->consoleEof = true;
    break;
  }
  return got;
}

bool DoorProcess::PumpFor(milliseconds wait) {
  pollfd p[3];
  int n = 0;
  int callerAt = -1, consoleAt = -1, listenerAt = -1;
  if (fds_->listener >= 0) {
    listenerAt = n;
    p[n++] = pollfd{fds_->listener, POLLIN, 0};
  }
  if (fds_->caller >= 0 && !fds_->callerEof) {
    callerAt = n;
    p[n++] = pollfd{fds_->caller, POLLIN, 0};
  }
  if (fds_->consoleMaster >= 0 && !fds_->consoleEof) {
    consoleAt = n;
    p[n++] = pollfd{fds_->consoleMaster, POLLIN, 0};
  }
  bool got = false;
  const int ready = poll(p, static_cast<nfds_t>(n), static_cast<int>(wait.count()));
  if (ready > 0) {
    if (callerAt >= 0 && p[callerAt].revents != 0) got = ReadCaller() || got;
    if (consoleAt >= 0 && p[consoleAt].revents != 0) got = ReadConsole() || got;
    if (listenerAt >= 0 && p[listenerAt].revents != 0) {
      const int accepted = accept4(fds_->listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (accepted >= 0) {
        fds_->caller = accepted;
        CloseFd(fds_->listener);
        got = true;
      }
    }
  }
  Reap(false);
  return got;
}

void DoorProcess::Pump() {
  if (pid_ > 0) PumpFor(milliseconds(0));
}

void DoorProcess::Reap(bool block) {
  if (pid_ <= 0 || status_) return;
  int st = 0;
  const pid_t r = waitpid(pid_, &st, block ? 0 : WNOHANG);
  if (r != pid_) return;
  ExitStatus s;
  if (WIFEXITED(st)) {
    s.exited = true;
    s.code = WEXITSTATUS(st);
  } else if (WIFSIGNALED(st)) {
    s.signal = WTERMSIG(st);
  }
  status_ = s;
  DrainAfterExit();
}

void DoorProcess::DrainAfterExit() {
  const auto giveUp = Clock::now() + milliseconds(500);
  while (PumpFor(kQuietAfterExit) && Clock::now() < giveUp) {
  }
}

bool DoorProcess::Running() {
  Pump();
  return pid_ > 0 && !status_;
}

bool DoorProcess::WriteAll(int fd, std::string_view bytes, bool socket) {
  if (fd < 0) return false;
  const auto giveUp = Clock::now() + kDefaultTimeout;
  while (!bytes.empty()) {
    const ssize_t n =
        socket ? send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) : write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN && Clock::now() < giveUp) {
      PumpFor(milliseconds(10));  // the program may be waiting for its output to be taken
      continue;
    }
    return false;
  }
  Pump();
  return true;
}

bool DoorProcess::SendCaller(std::string_view bytes) {
  return WriteAll(fds_->caller, bytes, options_.caller != CallerKind::kPty);
}

bool DoorProcess::SendConsole(std::string_view bytes) { return WriteAll(fds_->consoleMaster, bytes, false); }

void DoorProcess::CloseCaller() {
  Pump();
  CloseFd(fds_->caller);
  CloseFd(fds_->callerSlave);
}

std::string DoorProcess::Report() const {
  std::string out = "program " + options_.program + ": ";
  out += status_ ? status_->Describe() : (pid_ > 0 ? "running" : "not started");
  out += "\ngame directory " + dir_.Path();
  const std::string err = Stderr();
  if (!err.empty()) out += "\nstandard error:\n" + Tail(err, 2000);
  if (caller_) {
    out +=
        "\ncaller's screen (" + std::to_string(callerBytes_.size()) + " bytes received):\n" + caller_->Dump();
  }
  if (console_ && fds_->consoleSlave >= 0) {
    out += "console's screen (" + std::to_string(consoleBytes_.size()) + " bytes received):\n" +
           console_->Dump();
  }
  return out;
}

::testing::AssertionResult DoorProcess::WaitUntil(const std::function<bool()>& pred, milliseconds timeout,
                                                  std::string_view what) {
  if (pid_ <= 0) return ::testing::AssertionFailure() << "the program was never started";
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    PumpFor(milliseconds(0));
    if (pred()) return ::testing::AssertionSuccess();
    if (status_) {
      return ::testing::AssertionFailure() << "the program ended before " << what << "\n" << Report();
    }
    const auto now = Clock::now();
    if (now >= deadline) {
      return ::testing::AssertionFailure() << "no " << what << " within " << timeout.count() << " ms\n"
                                           << Report();
    }
    PumpFor(std::min(kStep, std::chrono::duration_cast<milliseconds>(deadline - now)));
  }
}

::testing::AssertionResult DoorProcess::WaitForCaller(std::string_view text, milliseconds timeout) {
  return WaitUntil([&] { return caller_->Contains(text); }, timeout,
                   "\"" + cp437::ToUtf8Glyphs(text) + "\" on the caller's screen");
}

::testing::AssertionResult DoorProcess::WaitForCaller(const std::function<bool(const ScreenOracle&)>& pred,
                                                      milliseconds timeout, std::string_view what) {
  return WaitUntil([&] { return pred(*caller_); }, timeout, what);
}

::testing::AssertionResult DoorProcess::WaitForConsole(std::string_view text, milliseconds timeout) {
  return WaitUntil([&] { return console_->Contains(text); }, timeout,
                   "\"" + cp437::ToUtf8Glyphs(text) + "\" on the console's screen");
}

::testing::AssertionResult DoorProcess::WaitForConsole(const std::function<bool(const ScreenOracle&)>& pred,
                                                       milliseconds timeout, std::string_view what) {
  return WaitUntil([&] { return pred(*console_); }, timeout, what);
}

ExitStatus DoorProcess::WaitExit(milliseconds timeout) {
  if (pid_ <= 0) {
    ADD_FAILURE() << "WaitExit: the program was never started";
    return ExitStatus{};
  }
  const auto deadline = Clock::now() + timeout;
  while (!status_) {
    const auto now = Clock::now();
    if (now >= deadline) {
      kill(-pid_, SIGKILL);
      kill(pid_, SIGKILL);
      Reap(true);
      ExitStatus s = status_.value_or(ExitStatus{});
      s.timedOut = true;
      status_ = s;
      ADD_FAILURE() << "the program did not end within " << timeout.count() << " ms\n" << Report();
      return s;
    }
    PumpFor(std::min(kStep, std::chrono::duration_cast<milliseconds>(deadline - now)));
  }
  return *status_;
}

const std::string& DoorProcess::CallerBytes() {
  Pump();
  return callerBytes_;
}

const std::string& DoorProcess::ConsoleBytes() {
  Pump();
  return consoleBytes_;
}

ScreenOracle& DoorProcess::Caller() {
  if (!caller_) throw std::logic_error("DoorProcess not started");
  Pump();
  return *caller_;
}

ScreenOracle& DoorProcess::Console() {
  if (!console_) throw std::logic_error("DoorProcess not started");
  Pump();
  return *console_;
}

void DoorProcess::Kill(int sig) {
  if (pid_ > 0 && !status_) kill(pid_, sig);
}

}  // namespace qvtest
