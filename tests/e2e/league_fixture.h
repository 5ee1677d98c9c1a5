// qorvibbs run as a process in a fresh game directory, its standard input and output on pipes as
// an event schedule or a sysop's script runs it; and the files a league run starts from.
#pragma once

#include <fcntl.h>
#include <glob.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/child_spawn.h"
#include "tests/support/game_dir.h"

namespace e2e {

struct LeagueRun {
  std::string out;  // standard output
  std::string err;  // standard error
  bool exited = false;
  int status = -1;
  bool timedOut = false;
};

inline std::string FaketimePreload() {
  glob_t g{};
  std::string found;
  if (glob("/usr/lib/*/faketime/libfaketime.so.1", 0, nullptr, &g) == 0 && g.gl_pathc > 0)
    found = g.gl_pathv[0];
  globfree(&g);
  if (found.empty()) throw std::runtime_error("no libfaketime.so.1 under /usr/lib/*/faketime");
  return found;
}

// The environment of a run: the test's own few variables, and faketime when fakeTime is set
// ("@2026-12-07 10:00:00").
inline std::vector<std::string> LeagueEnvironment(const std::string& fakeTime) {
  std::vector<std::string> env;
  std::string asan;
  for (const char* name : {"PATH", "HOME", "TMPDIR", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    const char* v = std::getenv(name);
    if (v == nullptr) continue;
    if (std::string_view(name) == "ASAN_OPTIONS") {
      asan = v;
      continue;
    }
    env.push_back(std::string(name) + "=" + v);
  }
  env.push_back("TERM=xterm");
  if (!fakeTime.empty()) {
    env.push_back("LD_PRELOAD=" + FaketimePreload());
    env.push_back("FAKETIME=" + fakeTime);
    env.push_back("FAKETIME_NO_CACHE=1");
    asan += std::string(asan.empty() ? "" : ":") + "verify_asan_link_order=0";
  }
  if (!asan.empty()) env.push_back("ASAN_OPTIONS=" + asan);
  return env;
}

// Runs the copy of qorvibbs in dir with args, input on its standard input (then closed), and
// waits for its end (killed after the time-out).
inline LeagueRun RunLeague(const qvtest::GameDir& dir, const std::vector<std::string>& args,
                           std::string_view input = {}, const std::string& fakeTime = {},
                           std::chrono::milliseconds timeout = std::chrono::milliseconds(15000)) {
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe");
  }
  qvtest::SpawnPlan plan;
  plan.program = dir.PathOf("qorvibbs");
  plan.argv.push_back(plan.program);
  plan.argv.insert(plan.argv.end(), args.begin(), args.end());
  plan.env = LeagueEnvironment(fakeTime);
  plan.fds = {{0, in[0]}, {1, out[1]}, {2, err[1]}};
  plan.workingDirectory = "/";
  const pid_t pid = qvtest::SpawnChild(plan);
  close(in[0]);
  close(out[1]);
  close(err[1]);
  signal(SIGPIPE, SIG_IGN);
  std::string_view left = input;
  while (!left.empty()) {
    const ssize_t n = write(in[1], left.data(), left.size());
    if (n <= 0) break;  // it ended without reading everything
    left.remove_prefix(static_cast<std::size_t>(n));
  }
  close(in[1]);

  LeagueRun run;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open = 2;
  while (open > 0) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      run.timedOut = true;
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      break;
    }
    const int wait =
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count());
    if (poll(fds, 2, wait) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[65536];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? run.out : run.err).append(buf, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (auto& f : fds) {
    if (f.fd >= 0) close(f.fd);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  run.exited = WIFEXITED(st);
  run.status = run.exited ? WEXITSTATUS(st) : -1;
  return run;
}

// ibbs.cfg of a node with the given identifier and address parts, its mailer directories inside
// the game directory.
inline std::string NodeConfigFor(const qvtest::GameDir& dir, std::string_view gameId = "QORV002",
                                 std::string_view own = "2:350/12", std::string_view killFileSent = "Y",
                                 std::string_view hub = "2:350/1") {
  std::string text;
  for (std::string_view line : {gameId, own, std::string_view("QORV001"), hub, std::string_view("ANORM")}) {
    text += std::string(line) + "\r\n";
  }
  text += dir.PathOf("net") + "\r\n" + dir.PathOf("in") + "\r\nMadrid   \r\n" + std::string(killFileSent) +
          "\r\n";
  return text;
}

inline constexpr std::string_view kGameConfig = "\"Quorvel BBS\"\r\n\"\"\r\n0\r\n\"\"\r\n\"\"\r\n3\r\n5\r\n";

// A game directory with the program, espqorv.cfg and ibbs.cfg (and the mailer's directories).
inline void LayOutNode(qvtest::GameDir& dir, const std::string& nodeConfig) {
  dir.Install(QV_QORVIBBS_PATH);
  dir.WriteFile("espqorv.cfg", kGameConfig);
  dir.WriteFile("ibbs.cfg", nodeConfig);
  dir.WriteFile("net/.keep", "");
  dir.WriteFile("in/.keep", "");
}

// What a run printed, without the blank-padded line ends of the screen.
inline bool Printed(const LeagueRun& run, std::string_view utf8) {
  return run.out.find(utf8) != std::string::npos;
}

}  // namespace e2e
