#include "bench/door_run.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace fs = std::filesystem;

namespace bench {

namespace {

// The descriptor the door finds its TCP socket on (named in DOOR32.SYS).
constexpr int kSocketHandle = 7;

std::string Program() {
  const char* other = std::getenv("QV_BENCH_ESPQORV");
  return other != nullptr && *other != '\0' ? other : QV_ESPQORV_PATH;
}

std::string Door32Sys(std::string_view name, int handle) {
  return "2\r\n" + std::to_string(handle) + "\r\n38400\r\nBench BBS\r\n7\r\n" + std::string(name) +
         "\r\nalias\r\n100\r\n60\r\n1\r\n1\r\n";
}

// {door's end, caller's end} of a TCP connection on the loopback.
std::pair<int, int> TcpPair() {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  listen(listener, 1);
  getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  const int caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  connect(caller, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  const int door = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  close(listener);
  return {door, caller};
}

}  // namespace

std::string MakeGameDir() {
  char pattern[] = "/tmp/qv-bench-XXXXXX";
  const fs::path dir = mkdtemp(pattern);
  fs::copy_file(Program(), dir / "espqorv");
  for (const char* name : {"espqorv.cfg", "qqorv.esp", "puzzle.esp", "qqorvesp.ins"}) {
    fs::copy_file(fs::path(QV_DATA_DIR) / name, dir / name);
  }
  return dir.string();
}

void RemoveGameDir(const std::string& dir) { fs::remove_all(dir); }

void WriteFile(const std::string& path, std::string_view bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string DoorSys(std::string_view name) {
  const std::vector<std::string_view> lines = {"COM1:", "38400", "8", "1", "N",   "Y", "Y", "Y", "Y",  name,
                                               "Lugo",  "",      "",  "",  "100", "",  "",  "",  "60", "GR"};
  std::string out;
  for (auto l : lines) {
    out += l;
    out += "\r\n";
  }
  return out;
}

Door StartDoor(const std::string& dir, int node, std::string_view name, Line line,
               const std::vector<std::string>& env) {
  const std::string nodeDir = dir + "/node" + std::to_string(node);
  int doorEnd = -1, callerEnd = -1;
  std::string drop;
  if (line == Line::Tcp) {
    std::tie(doorEnd, callerEnd) = TcpPair();
    drop = nodeDir + "/DOOR32.SYS";
    WriteFile(drop, Door32Sys(name, kSocketHandle));
  } else {
    int sv[2];
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv);
    doorEnd = sv[0];
    callerEnd = sv[1];
    drop = nodeDir + "/DOOR.SYS";
    WriteFile(drop, DoorSys(name));
  }
  const std::string program = dir + "/espqorv";
  const pid_t pid = fork();
  if (pid == 0) {
    if (line == Line::Tcp) {
      if (doorEnd == kSocketHandle) {
        fcntl(doorEnd, F_SETFD, 0);  // dup2 onto itself would leave close-on-exec set
      } else {
        dup2(doorEnd, kSocketHandle);
      }
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
    } else {
      dup2(doorEnd, 0);
      dup2(doorEnd, 1);
    }
    const int err = open("/dev/null", O_WRONLY);
    dup2(err, 2);
    bool console = false;
    for (const std::string& e : env) {
      putenv(const_cast<char*>(e.c_str()));
      console = console || e.rfind("DOORKIT_CONSOLE=", 0) == 0;
    }
    if (!console) setenv("DOORKIT_CONSOLE", "none", 1);
    execl(program.c_str(), program.c_str(), drop.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(doorEnd);
  fcntl(callerEnd, F_SETFL, fcntl(callerEnd, F_GETFL) | O_NONBLOCK);
  Door door;
  door.pid = pid;
  door.fd = callerEnd;
  door.procDir = "/proc/" + std::to_string(pid);
  return door;
}

bool Pump(Door& door) {
  bool any = false;
  char buf[65536];
  for (;;) {
    const ssize_t n = recv(door.fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n <= 0) break;
    door.seen.append(buf, static_cast<std::size_t>(n));
    any = true;
  }
  return any;
}

bool WaitFor(Door& door, std::string_view needle, std::chrono::milliseconds timeout, std::size_t from) {
  const auto until = Clock::now() + timeout;
  for (;;) {
    Pump(door);
    if (door.seen.size() >= from && door.seen.find(needle, from) != std::string::npos) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{door.fd, POLLIN, 0};
    poll(&p, 1, static_cast<int>(std::min<long>(left, 1000)));
  }
}

void Send(Door& door, std::string_view bytes) { send(door.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

void HangUp(Door& door) {
  if (door.fd >= 0) close(door.fd);
  door.fd = -1;
  for (int i = 0; i < 500; ++i) {
    if (waitpid(door.pid, nullptr, WNOHANG) == door.pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(door.pid, SIGKILL);
  waitpid(door.pid, nullptr, 0);
}

void HangUpAll(std::vector<Door>& doors) {
  for (Door& d : doors) {
    if (d.fd >= 0) close(d.fd);
    d.fd = -1;
  }
  for (Door& d : doors) HangUp(d);
}

std::pair<pid_t, int> StartOnTcp(const std::vector<std::string>& argv) {
  auto [inner, outer] = TcpPair();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(inner, 0);
    dup2(inner, 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(inner);
  return {pid, outer};
}

int ThreadsOf(const std::string& procDir) {
  std::error_code error;
  int n = 0;
  for (fs::directory_iterator it(procDir + "/task", error), end; !error && it != end; it.increment(error))
    ++n;
  return error ? -1 : n;
}

Memory MemoryOf(const std::string& procDir) {
  std::ifstream in(procDir + "/smaps_rollup");
  Memory m;
  long privateKb = 0;
  int privateLines = 0;
  std::string line;
  const auto value = [&line](std::string_view field, long& to) {
    if (line.rfind(field, 0) != 0) return false;
    to = std::atol(line.c_str() + field.size());
    return true;
  };
  while (std::getline(in, line)) {
    long kb = 0;
    if (value("Private_Clean:", kb) || value("Private_Dirty:", kb)) {
      privateKb += kb;
      ++privateLines;
    }
    value("Pss:", m.pssKb);
    value("Rss:", m.rssKb);
  }
  if (privateLines == 2) m.ussKb = privateKb;
  return m;
}

double Percentile(std::vector<double>& values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(p / 100.0 * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

double MsSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

}  // namespace bench
