// A node runs on one thread through a whole call: at the name prompt, at the main menu, with a
// watcher attached, on the board of a running puzzle and in the score update at the game's end
// (held there by the data lock, which the test holds). The threads are the entries of
// /proc/PID/task.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "door_fixture.h"
#include "doorkit/platform/cp437.h"

namespace {

using qvtest::CallerKind;
using qvtest::DoorProcess;

int ThreadsOf(pid_t pid) {
  DIR* d = opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
  if (d == nullptr) return -1;
  int n = 0;
  while (const dirent* e = readdir(d)) {
    if (e->d_name[0] != '.') ++n;
  }
  closedir(d);
  return n;
}

TEST(Threads, ANodeHasOneThreadAtEveryPhaseOfACall) {
  DoorProcess node;
  node.Dir().WriteFile("DOOR.SYS", e2e::DoorSys("UNKNOWN"));
  node.Start({.args = {node.Dir().PathOf("DOOR.SYS")}});
  ASSERT_TRUE(node.WaitForCaller("Escriba su nombre completo"));
  EXPECT_EQ(ThreadsOf(node.Pid()), 1) << "at the name prompt";

  node.SendCaller("Eva Sanz\r");
  ASSERT_TRUE(node.WaitForCaller(e2e::kMenuTitle));
  EXPECT_EQ(ThreadsOf(node.Pid()), 1) << "at the main menu";

  {
    DoorProcess watcher;
    watcher.Start({.args = {"WATCH", "1"}, .installed = node.ProgramPath(), .caller = CallerKind::kNone});
    ASSERT_TRUE(watcher.WaitForConsole("You hold the node's keyboard."));
    EXPECT_EQ(ThreadsOf(node.Pid()), 1) << "with a watcher attached";
    watcher.SendConsole("\x1d");  // detaches
    EXPECT_TRUE(watcher.WaitExit().exited);
  }

  node.SendCaller("1");
  ASSERT_TRUE(node.WaitForCaller(" Presione C para empezar partida "));
  node.SendCaller("c");
  ASSERT_TRUE(node.WaitForCaller(" Escriba una palabra > "));
  EXPECT_EQ(ThreadsOf(node.Pid()), 1) << "on the board of a running puzzle";

  // The data lock held by another program: the card is drawn, and the update waits for the lock.
  const int held = open(node.Dir().PathOf("qqorv.lck").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  node.SendCaller("d\r");
  ASSERT_TRUE(node.WaitForCaller(" ¿Salir?  (S)í o (N)o "_cp));
  node.SendCaller("s");
  ASSERT_TRUE(node.WaitForCaller("SUS PUNTOS"));
  EXPECT_EQ(ThreadsOf(node.Pid()), 1) << "in the score update";
  node.Pump();
  EXPECT_FALSE(node.Caller().Contains("cualquier tecla")) << "the update went on with the lock held";
  close(held);
  ASSERT_TRUE(node.WaitForCaller("Déle a cualquier tecla para sequir"_cp));
  EXPECT_EQ(ThreadsOf(node.Pid()), 1) << "after the score update";
  node.SendCaller("x");
  ASSERT_TRUE(node.WaitForCaller(e2e::kMenuTitle));
  const auto status = e2e::LeaveTheMenu(node);
  EXPECT_TRUE(status.exited && status.code == 0) << status.Describe();
}

}  // namespace
