// The door started exactly as each Linux BBS of the sysop guide (docs/sysop-guide.md) starts it:
// the descriptors, the pseudo-terminal or socket, the drop file where and as that BBS writes it,
// and at hang-up SIGHUP (the BBS sends SIGTERM about five seconds later, so the door must be gone
// by then). A row here is a line of the guide; a new BBS form gets a row and a line.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "door_fixture.h"
#include "doorkit/platform/cp437.h"
#include "tests/support/door_process.h"

namespace {

using qvtest::CallerKind;
using qvtest::DoorOptions;
using qvtest::DoorProcess;

// How the BBS gets from its command line to the door.
enum class Launch {
  kDirect,  // the door's own path on the BBS's command line
  kScript,  // a shell script the BBS runs with the node number and the socket descriptor
  kSocat,   // socat connecting back to the BBS's port, the door on the connection (nofork)
};

struct Convention {
  const char* name;
  CallerKind caller;
  int descriptor;         // kTcp: the socket's descriptor number in the door
  bool doorSpeaksTelnet;  // the door's telnet layer is on (the BBS hands over a raw telnet socket)
  const char* dropPath;   // where the BBS writes the drop file, under its own directory
  std::string drop;       // the drop file as that BBS writes it
  std::vector<std::pair<std::string, std::string>> env;  // what the guide's line sets
  Launch launch = Launch::kDirect;
  const char* commandLinePath = nullptr;  // the drop file as the command line names it, if not dropPath
  const char* otherDropPath = nullptr;    // a second drop file the BBS writes beside the first
  std::string otherDrop;
  const char* minutesShown = nullptr;  // the time left the menu shows, where the row checks it
};

// WWIV's drop files for a caller with 253 minutes left: DOOR.SYS (%R) gives minutes, DOOR32.SYS
// (%E) comm type 0 whatever the exec mode, the socket's handle on line 2 and seconds on line 9.
std::string WwivDoorSys() { return e2e::DoorSys("Rosa Diaz", "Lugo", "253"); }
std::string WwivDoor32(int handle) { return e2e::Door32Sys("Rosa Diaz", handle, "15180", "1", 0); }

std::string Door32(int commType, int handle) {
  return e2e::Door32Sys("Rosa Diaz", handle, "45", "1", commType);
}

std::vector<Convention> Conventions() {
  return {
      // Native program, I/O method "Standard": forkpty, DOOR32.SYS with comm type 0 and handle -1.
      {"SynchronetStdio", CallerKind::kPty, 0, false, "sbbs/node1/DOOR32.SYS", Door32(0, -1), {}},
      // I/O method "Socket": %H is a loopback passthrough whose telnet Synchronet already handles.
      {"SynchronetSocket",
       CallerKind::kTcp,
       7,
       false,
       "sbbs/node1/DOOR32.SYS",
       Door32(2, 7),
       {{"DOORKIT_TELNET", "no"}}},
      // D3 menu command: DOOR32.SYS in the node's temporary directory (%P), comm type 0, the
      // caller on redirected standard input and output.
      // The guide's line says %P/door32.sys: %P ends with a slash already.
      {"MysticStdio",
       CallerKind::kSocketPair,
       0,
       false,
       "mystic/temp1/door32.sys",
       Door32(0, 1),
       {},
       Launch::kDirect,
       "mystic/temp1//door32.sys"},
      // abracadabra, io: stdio (node-pty); DOOR32.SYS says type 2 with no handle.
      {"EnigmaStdio", CallerKind::kPty, 0, false, "enigma/drop/node1/DOOR32.SYS", Door32(2, -1), {}},
      // abracadabra, io: socket: a port for the door to connect back to; ENiGMA½ keeps the telnet.
      {"EnigmaSocket",
       CallerKind::kConnectBack,
       0,
       false,
       "enigma/drop/node1/DOOR32.SYS",
       Door32(2, -1),
       {},
       Launch::kSocat},
      // A door with stdio = false: the script gets the node number and the caller's own socket,
      // which DOOR32.SYS names too; the door speaks telnet on it.
      {"TalismanSocket",
       CallerKind::kTcp,
       9,
       true,
       "talisman/temp/1/door32.sys",
       Door32(2, 9),
       {},
       Launch::kScript},
      // stdio = true: a pseudo-terminal, while DOOR32.SYS still names the socket.
      {"TalismanStdio",
       CallerKind::kPty,
       0,
       false,
       "talisman/temp/1/door32.sys",
       Door32(2, 9),
       {{"DOORKIT_CONNECTION", "stdio"}},
       Launch::kScript},
      // Exec mode STDIO: forkpty; %R the DOOR.SYS of the instance, whose minutes are minutes.
      {"WwivStdio",
       CallerKind::kPty,
       0,
       false,
       "wwiv/e/1/temp/DOOR.SYS",
       WwivDoorSys(),
       {},
       Launch::kDirect,
       nullptr,
       "wwiv/e/1/temp/DOOR32.SYS",
       WwivDoor32(-1),
       "253"},
      // Exec mode "DOOR32 (Socket)": the caller's telnet socket on %H, not on 0 or 1, which the
      // drop files do not say (DOOR32.SYS says comm type 0 even so): the guide's line names it.
      {"WwivSocket",
       CallerKind::kTcp,
       11,
       true,
       "wwiv/e/1/temp/DOOR.SYS",
       WwivDoorSys(),
       {{"DOORKIT_CONNECTION", "socket:11"}},
       Launch::kDirect,
       nullptr,
       "wwiv/e/1/temp/DOOR32.SYS",
       WwivDoor32(11),
       "253"},
  };
}

void PrintTo(const Convention& c, std::ostream* os) { *os << c.name; }

class BbsConventionTest : public ::testing::TestWithParam<Convention> {};

void CopyShippedFiles(const qvtest::GameDir& dir) {
  for (const char* name : {"espqorv.cfg", "qqorv.esp", "puzzle.esp", "qqorvesp.ins"}) {
    std::ifstream in(std::string(QV_DATA_DIR) + "/" + name, std::ios::binary);
    ASSERT_TRUE(in) << name;
    dir.WriteFile(name, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  }
}

TEST_P(BbsConventionTest, PlaysToTheMenuAndEndsAtTheHangUp) {
  const Convention& c = GetParam();
  DoorProcess door;
  door.Dir().WriteFile(c.dropPath, c.drop);
  if (c.otherDropPath != nullptr) door.Dir().WriteFile(c.otherDropPath, c.otherDrop);
  const std::string drop = door.Dir().PathOf(c.commandLinePath != nullptr ? c.commandLinePath : c.dropPath);

  DoorOptions o;
  o.caller = c.caller;
  o.socketDescriptor = c.descriptor > 0 ? c.descriptor : 5;
  o.telnet = c.doorSpeaksTelnet;
  o.console = false;  // the BBS gives the door no terminal of the sysop's
  o.env = c.env;
  switch (c.launch) {
    case Launch::kDirect:
      o.args = {drop};
      break;
    case Launch::kScript: {
      door.Dir().Install(QV_ESPQORV_PATH);
      // The guide's script, with the BBS's directory of this test.
      const std::string bbs = door.Dir().PathOf("talisman");
      door.Dir().WriteFile("bbs/quorvel.sh", "#!/bin/sh\nexec \"$(dirname \"$0\")/espqorv\" " + bbs +
                                                 "/temp/\"$1\"/door32.sys\n");
      o.program = door.Dir().PathOf("bbs/quorvel.sh");
      o.args = {"1", std::to_string(o.socketDescriptor)};
      break;
    }
    case Launch::kSocat: {
      const std::string espqorv = door.Dir().Install(QV_ESPQORV_PATH);
      CopyShippedFiles(door.Dir());
      o.installed = "/usr/bin/socat";
      o.args = {"TCP:127.0.0.1:{srvPort}", "EXEC:" + espqorv + " " + drop + ",nofork"};
      break;
    }
  }
  door.Start(o);

  ASSERT_TRUE(door.WaitForCaller(e2e::kMenuTitle, std::chrono::seconds(20)));
  const std::string& wire = door.CallerBytes();
  if (c.doorSpeaksTelnet) {
    EXPECT_NE(wire.find('\xFF'), std::string::npos) << "no telnet negotiation on a raw telnet socket";
  } else {
    EXPECT_EQ(wire.find('\xFF'), std::string::npos)
        << "telnet commands on a line whose telnet the BBS handles";
  }
  EXPECT_EQ(e2e::Utf8OnTheLine(wire), std::string::npos);
  if (c.minutesShown != nullptr) {
    EXPECT_TRUE(
        door.Caller().Contains(std::string(" Tiempo que le queda en l\xa1nea: ") + c.minutesShown + "  "))
        << door.Caller().Dump();
  }

  // The hang-up as the BBS does it: the line goes, then SIGHUP.
  door.CloseCaller();
  door.Kill(SIGHUP);
  const auto status = door.WaitExit(std::chrono::seconds(4));
  EXPECT_TRUE(status.exited && status.code == 0) << status.Describe();
  EXPECT_NE(door.Dir().ReadFile("qqorv.sco").find("\r\n"), std::string::npos) << "the score file is damaged";
}

INSTANTIATE_TEST_SUITE_P(Bbs, BbsConventionTest, ::testing::ValuesIn(Conventions()),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace

namespace {

// The guide's word on WWIV's DOOR32.SYS (%E): with the socket named on the line it plays as well,
// and the time left shows the seconds WWIV wrote there as minutes.
TEST(BbsWwiv, Door32SysPlaysWithTheSocketNamedAndShowsItsSecondsAsMinutes) {
  DoorProcess door;
  door.Dir().WriteFile("wwiv/e/1/temp/DOOR32.SYS", WwivDoor32(11));
  door.Start({.args = {door.Dir().PathOf("wwiv/e/1/temp/DOOR32.SYS")},
              .env = {{"DOORKIT_CONNECTION", "socket:11"}},
              .caller = CallerKind::kTcp,
              .socketDescriptor = 11,
              .console = false});
  ASSERT_TRUE(door.WaitForCaller(e2e::kMenuTitle, std::chrono::seconds(20)));
  EXPECT_TRUE(door.WaitForCaller(" Tiempo que le queda en l\xa1nea: 15180  "));
  door.CloseCaller();
  door.Kill(SIGHUP);
  const auto status = door.WaitExit(std::chrono::seconds(4));
  EXPECT_TRUE(status.exited && status.code == 0) << status.Describe();
}

// The guide's multi-node set-up: two nodes of one board, each with its own drop file, run the one
// game directory at once; both callers finish a puzzle and both land in the one score file.
TEST(BbsNodes, TwoNodesPlayFromOneGameDirectory) {
  DoorProcess node1;
  DoorProcess node2;
  node1.Dir().Install(QV_ESPQORV_PATH);
  CopyShippedFiles(node1.Dir());
  const std::string espqorv = node1.Dir().PathOf("espqorv");
  node1.Dir().WriteFile("sbbs/node1/DOOR32.SYS", e2e::Door32Sys("Rosa Diaz", -1, "45", "1", 0));
  node2.Dir().WriteFile("sbbs/node2/DOOR32.SYS", e2e::Door32Sys("Juan Sol", 7, "45", "1", 2));
  node1.Start({.args = {node1.Dir().PathOf("sbbs/node1/DOOR32.SYS")},
               .installed = espqorv,
               .caller = CallerKind::kPty,
               .console = false});
  node2.Start({.args = {node2.Dir().PathOf("sbbs/node2/DOOR32.SYS")},
               .installed = espqorv,
               .env = {{"DOORKIT_TELNET", "no"}},
               .caller = CallerKind::kTcp,
               .socketDescriptor = 7,
               .telnet = false,
               .console = false});
  for (DoorProcess* node : {&node1, &node2}) {
    ASSERT_TRUE(node->WaitForCaller(e2e::kMenuTitle, std::chrono::seconds(20)));
    node->SendCaller("1");
    ASSERT_TRUE(node->WaitForCaller(" Presione C para empezar partida ", std::chrono::seconds(20)));
    node->SendCaller("c");
    ASSERT_TRUE(node->WaitForCaller(" Escriba una palabra > "));
  }
  for (DoorProcess* node : {&node1, &node2}) {
    node->SendCaller("d\r");
    ASSERT_TRUE(node->WaitForCaller(" ¿Salir?  (S)í o (N)o "_cp));
    node->SendCaller("s");
  }
  for (DoorProcess* node : {&node1, &node2}) {
    ASSERT_TRUE(node->WaitForCaller("Déle a cualquier tecla para sequir"_cp, std::chrono::seconds(20)));
    node->SendCaller("x");
    ASSERT_TRUE(node->WaitForCaller(e2e::kMenuTitle, std::chrono::seconds(20)));
    const auto status = e2e::LeaveTheMenu(*node);
    EXPECT_TRUE(status.exited && status.code == 0) << status.Describe();
  }
  const std::string scores = node1.Dir().ReadFile("qqorv.sco");
  EXPECT_NE(scores.find("\"Rosa Diaz\""), std::string::npos) << scores;
  EXPECT_NE(scores.find("\"Juan Sol\""), std::string::npos) << scores;
}

}  // namespace
