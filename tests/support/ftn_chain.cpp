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

// The values a sample's placeholders are filled with.
struct SampleValues {
  std::vector<std::pair<std::string, std::string>> values;                  // {"FTN", "/srv/ftn/x"}
  std::vector<std::vector<std::pair<std::string, std::string>>> downlinks;  // {"DOWNLINK", ...}
};

// A sample's text with its placeholders filled in: each line that holds a "{DOWNLINK" placeholder
// is written once for every downlink, then every "{NAME}" of values is replaced.
std::string FillSample(const std::string& sample, const SampleValues& v) {
  auto replaceAll = [](std::string line, const std::vector<std::pair<std::string, std::string>>& values) {
    for (const auto& [name, value] : values) {
      const std::string key = "{" + name + "}";
      for (std::size_t at = line.find(key); at != std::string::npos; at = line.find(key, at + value.size()))
        line.replace(at, key.size(), value);
    }
    return line;
  };
  std::string out;
  std::istringstream lines(sample);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("{DOWNLINK") == std::string::npos) {
      out += replaceAll(line, v.values) + "\n";
      continue;
    }
    for (const auto& d : v.downlinks) out += replaceAll(replaceAll(line, d), v.values) + "\n";
  }
  return out;
}

// The password of the link between a hub and its downlink (at most 8 characters, as a packet
// password must be).
std::string LinkPassword(const std::string& downlink) {
  std::string digits;
  for (const char c : downlink) {
    if (c >= '0' && c <= '9') digits += c;
  }
  return "q" + digits.substr(digits.size() > 7 ? digits.size() - 7 : 0);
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
  for (const char* sub : {"net", "in", "in-unknown", "out", "tmp", "pkt", "tmpin"})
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

void FtnChain::Link(const std::string& hub, const std::string& downlink) {
  System(downlink).uplink = hub;
  System(hub).downlinks.push_back(downlink);
}

void FtnChain::WriteConfigs() {
  for (const FtnSystem& s : systems_) {
    const std::string kind = s.uplink.empty() ? "coordinator" : s.downlinks.empty() ? "node" : "hub";
    SampleValues v;
    v.values = {{"FTN", s.dir},
                {"ADDRESS", s.address},
                {"PORT", std::to_string(s.port)},
                {"LISTEN", "127.0.0.1:" + std::to_string(s.port)}};
    if (!s.uplink.empty()) {
      v.values.push_back({"UPLINK", s.uplink});
      v.values.push_back({"UPLINK_HOST", "127.0.0.1:" + std::to_string(System(s.uplink).port)});
      v.values.push_back({"UPLINK_PASSWORD", LinkPassword(s.address)});
    }
    for (const std::string& d : s.downlinks) {
      v.downlinks.push_back({{"DOWNLINK", d},
                             {"DOWNLINK_HOST", "127.0.0.1:" + std::to_string(System(d).port)},
                             {"DOWNLINK_PASSWORD", LinkPassword(d)}});
    }
    const std::string samples = std::string(QV_EXAMPLES_DIR) + "/" + kind + "/";
    for (const char* file : {"crashmail.prefs", "binkd.cfg"}) {
      const std::string sample = ReadText(samples + file);
      if (sample.empty()) throw std::runtime_error("no sample " + samples + file);
      const std::string text = FillSample(sample, v);
      if (text.find('{') != std::string::npos)
        throw std::runtime_error("a placeholder left in " + samples + file);
      WriteText(s.dir + "/" + file, text);
    }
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
