// One league node in a fresh temporary game directory, run in this process: espqorv.cfg, ibbs.cfg
// with the mailer's NET and inbound directories inside the game directory, the league directory,
// and a driven clock, so that a run's date is the test's and its pauses cost nothing.
#pragma once

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "doorkit/platform/bios_clock.h"
#include "league/commands.h"
#include "league/local_screen.h"
#include "tests/support/temp_dir.h"

namespace leaguetest {

inline std::string Crlf(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (std::string_view l : lines) text += std::string(l) + "\r\n";
  return text;
}

// A stored message as the tests look at it.
struct Message {
  int number = 0;
  std::string from;
  std::string subject;
  uint16_t destNet = 0, destNode = 0;
  uint16_t attributes = 0;
};

struct Node {
  qvtest::TempDir dir;
  std::string code;
  std::string screen;  // what the last run printed

  // A node "QORV" + code at address, its hub at hubAddress; turns and minutes as espqorv.cfg
  // items 6 and 7.
  explicit Node(std::string nodeCode, std::string_view address = "1:100/3",
                std::string_view hubAddress = "1:100/2", std::string_view bbsName = "Sur BBS",
                std::string_view turns = "3", std::string_view minutes = "5",
                std::string_view killFileSent = "Y")
      : code(std::move(nodeCode)) {
    dir.WriteFile("espqorv.cfg", Crlf({"\"" + std::string(bbsName) + "\"", "\"\"", "0", "\"\"", "\"\"",
                                       std::string(turns), std::string(minutes)}));
    dir.WriteFile("ibbs.cfg",
                  Crlf({"QORV" + code, address, code == "001" ? "000" : "QORV002", hubAddress, "ANORM",
                        dir.PathOf("net"), dir.PathOf("in"), "Madrid   ", killFileSent}));
    dir.WriteFile("net/.keep", "");
    dir.WriteFile("in/.keep", "");
    dir.WriteFile("ibbs/.keep", "");
  }

  void Downlinks(std::initializer_list<std::string_view> lines) {
    std::string text;
    for (std::string_view l : lines) text += std::string(l) + "\r\n";
    dir.WriteFile("ibbshub.cfg", text);
  }

  // One run of command at local time when; atPoint is handed the run's points.
  void Run(std::string_view command, const platform::LocalDateTime& when,
           const league::PointHook& atPoint = {}) {
    platform::DrivenClock clock(when);
    std::ostringstream out;
    std::istringstream in;
    league::LocalScreen s;
    s.out = &out;
    s.in = &in;
    s.clock = &clock;
    league::RunLeague(command, dir.Path() + "/", clock, s, atPoint);
    screen = out.str();
  }

  // The points a run of command passes, in order (the run is made).
  std::vector<std::string> Points(std::string_view command, const platform::LocalDateTime& when) {
    std::vector<std::string> points;
    Run(command, when, [&](const league::RunContext&, std::string_view p) { points.emplace_back(p); });
    return points;
  }

  // A run of command in a process of its own, killed (SIGKILL) at its point number at (from 0), so
  // that nothing of it is finished or cleaned up; false when it ended before that point.
  bool RunKilledAt(std::string_view command, const platform::LocalDateTime& when, std::size_t at) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      std::size_t seen = 0;
      Run(command, when, [&](const league::RunContext&, std::string_view) {
        if (seen++ == at) ::kill(::getpid(), SIGKILL);
      });
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

  // The names in a directory of the game directory ("" for the game directory itself), sorted.
  std::vector<std::string> Names(std::string_view under) const {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.PathOf(std::string(under)).c_str())) {
      while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != ".." && name != ".keep") names.push_back(name);
      }
      closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string File(std::string_view name) const { return dir.ReadFile(name); }
  bool Has(std::string_view name) const { return dir.Exists(name); }

  std::vector<Message> Messages() const {
    std::vector<Message> found;
    const std::string net = dir.PathOf("net");
    if (DIR* d = opendir(net.c_str())) {
      while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() < 5 || name.substr(name.size() - 4) != ".msg") continue;
        const std::string bytes = dir.ReadFile("net/" + name);
        if (bytes.size() < 190) continue;
        auto word = [&](std::size_t at) {
          return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) |
                                       (static_cast<uint8_t>(bytes[at + 1]) << 8));
        };
        Message m;
        m.number = std::stoi(name);
        m.from = bytes.substr(0, 36).c_str();
        m.subject = std::string(bytes.substr(72, 72).c_str());
        m.destNode = word(166);
        m.destNet = word(174);
        m.attributes = word(186);
        found.push_back(m);
      }
      closedir(d);
    }
    std::sort(found.begin(), found.end(),
              [](const Message& a, const Message& b) { return a.number < b.number; });
    return found;
  }
};

inline platform::LocalDateTime Day(int year, int month, int day, int hour = 10, int minute = 0,
                                   int second = 0) {
  return platform::LocalDateTime{year, month, day, hour, minute, second, 0};
}

}  // namespace leaguetest
