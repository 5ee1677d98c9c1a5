#include "tests/support/ftn_chain.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/child_spawn.h"

namespace qvtest {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kCrashmail = "/usr/bin/crashmail";
constexpr const char* kBinkd = "/usr/sbin/binkd";

int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("socket");
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sa;
  if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
    close(fd);
    throw std::runtime_error("no free port");
  }
  close(fd);
  return ntohs(sa.sin_port);
}

bool Listening(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sa.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
  close(fd);
  return ok;
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Starts program with its output appended to log; the child is in a session of its own.
pid_t Start(const std::vector<std::string>& argv, const std::string& log) {
  const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  SpawnPlan plan;
  plan.program = argv.front();
  plan.argv = argv;
  plan.env = {"PATH=/usr/sbin:/usr/bin:/bin", "HOME=/tmp", "LC_ALL=C"};
  plan.fds = {{0, in}, {1, out}, {2, out}};
  const pid_t pid = SpawnChild(plan);
  close(out);
  close(in);
  return pid;
}

// Waits for pid to end within limit; kills it when it does not.
bool Finish(pid_t pid, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > end) {
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

bool Run(const std::vector<std::string>& argv, const std::string& log, std::chrono::milliseconds limit) {
  return Finish(Start(argv, log), limit);
}

bool OutboundEmpty(const FtnSystem& s) {
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(s.dir + "/out", ec)) {
    if (e.is_regular_file()) return false;
  }
  return true;
}

}  // namespace

FtnChain::FtnChain(std::string root) : root_(std::move(root)) {}

bool FtnChain::Available() { return access(kCrashmail, X_OK) == 0 && access(kBinkd, X_OK) == 0; }

FtnSystem& FtnChain::AddSystem(const std::string& address) {
  FtnSystem s;
  s.address = address;
  std::string name = address;
  for (char& c : name) {
    if (c == ':' || c == '/' || c == '.') c = '_';
  }
  s.dir = root_ + "/ftn_" + name;
  s.netDir = s.dir + "/net";
  s.inbound = s.dir + "/in";
  s.port = FreePort();
  for (const char* sub : {"net", "in", "out", "tmp", "pkt", "tmpin"})
    fs::create_directories(s.dir + "/" + sub);
  systems_.push_back(std::move(s));
  return systems_.back();
}

FtnSystem& FtnChain::System(const std::string& address) {
  for (FtnSystem& s : systems_) {
    if (s.address == address) return s;
  }
  throw std::runtime_error("no system " + address);
}

void FtnChain::Link(const std::string& a, const std::string& b) {
  System(a).links.push_back(b);
  System(b).links.push_back(a);
}

void FtnChain::WriteConfigs() {
  for (const FtnSystem& s : systems_) {
    const std::string& d = s.dir;
    std::ostringstream cm;
    cm << "SYSOP \"Sysop\"\nLOGFILE \"" << d << "/crashmail.log\"\nLOGLEVEL 6\nDEFAULTZONE 1\n"
       << "INBOUND \"" << d << "/in\"\nOUTBOUND \"" << d << "/out\"\nTEMPDIR \"" << d << "/tmp\"\n"
       << "CREATEPKTDIR \"" << d << "/tmp\"\nPACKETDIR \"" << d << "/pkt\"\n"
       << "STATSFILE \"" << d << "/crashmail.stats\"\n"
       << "IMPORTEMPTYNETMAIL\nALLOWKILLSENT\nAKA " << s.address << "\n";
    for (const std::string& l : s.links) cm << "NODE " << l << " \"\" \"\"\n";
    for (const std::string& l : s.links) cm << "ROUTE \"" << l << "\" \"" << l << "\" " << s.address << "\n";
    cm << "NETMAIL \"NETMAIL\" " << s.address << " MSG \"" << s.netDir << "\"\n";
    WriteText(d + "/crashmail.prefs", cm.str());

    std::ostringstream bk;
    bk << "log " << d << "/binkd.log\nloglevel 6\ndomain fidonet " << d << "/out 1\n"
       << "address " << s.address << "@fidonet\nsysname \"League test\"\nlocation \"Here\"\n"
       << "sysop \"Sysop\"\nnodeinfo 115200,TCP,BINKP\ninbound " << s.inbound << "\n"
       << "inbound-nonsecure " << s.inbound << "\ntemp-inbound " << d << "/tmpin\n"
       << "pid-file " << d << "/binkd.pid\niport " << s.port << "\nlisten 127.0.0.1:" << s.port << "\n";
    for (const std::string& l : s.links)
      bk << "node " << l << "@fidonet 127.0.0.1:" << System(l).port << " -\n";
    WriteText(d + "/binkd.cfg", bk.str());
  }
}

bool FtnChain::Carry(const std::string& from, const std::string& to, std::string* why) {
  using std::chrono::milliseconds;
  const FtnSystem& a = System(from);
  const FtnSystem& b = System(to);
  auto fail = [&](const std::string& step) {
    if (why != nullptr) {
      *why = step + "\n-- " + a.address + " crashmail:\n" + ReadText(a.dir + "/crashmail.log") + "-- " +
             a.address + " binkd:\n" + ReadText(a.dir + "/binkd.log") + "-- " + b.address + " binkd:\n" +
             ReadText(b.dir + "/binkd.log") + "-- " + b.address + " crashmail:\n" +
             ReadText(b.dir + "/crashmail.log");
    }
    return false;
  };
  // A stale lock of an earlier, killed run would make crashmail wait for ever.
  fs::remove(a.dir + "/crashmail.prefs.busy");
  fs::remove(b.dir + "/crashmail.prefs.busy");
  if (!Run({kCrashmail, "SETTINGS", a.dir + "/crashmail.prefs", "SCAN"}, a.dir + "/tools.out",
           milliseconds(20000)))
    return fail("crashmail SCAN did not end");
  const pid_t server = Start({kBinkd, "-s", b.dir + "/binkd.cfg"}, b.dir + "/tools.out");
  const auto end = Clock::now() + milliseconds(10000);
  while (!Listening(b.port) && Clock::now() < end) std::this_thread::sleep_for(milliseconds(10));
  const bool polled =
      Run({kBinkd, "-p", "-P", b.address, a.dir + "/binkd.cfg"}, a.dir + "/tools.out", milliseconds(30000));
  kill(-server, SIGTERM);
  if (!Finish(server, milliseconds(5000))) { /* killed */
  }
  if (!polled) return fail("binkd poll did not end");
  if (!Run({kCrashmail, "SETTINGS", b.dir + "/crashmail.prefs", "TOSS"}, b.dir + "/tools.out",
           milliseconds(20000)))
    return fail("crashmail TOSS did not end");
  if (!OutboundEmpty(a)) return fail("the outbound of " + a.address + " was not sent");
  return true;
}

}  // namespace qvtest
