// A FidoNet chain on this machine for the league's tests: each system is a crashmail tosser and a
// binkd mailer in a directory of its own, the systems talk binkp to each other on 127.0.0.1. Their
// settings are the shipped samples (docs/examples/), filled in for each system. The league
// utility writes stored messages into a system's NET directory; Carry moves them, with their
// attached files, to the next system the way a mailer's event would: scan, one binkp session, toss.
#pragma once

#include <string>
#include <vector>

namespace qvtest {

struct FtnSystem {
  std::string address;                 // "1:100/2"
  std::string dir;                     // the mailer's own directory
  std::string netDir;                  // stored netmail, read and written by crashmail: dir + "/net"
  std::string inbound;                 // where received files land: dir + "/in"
  int port = 0;                        // its binkp port on 127.0.0.1
  std::string uplink;                  // its hub's address; empty on the coordinator
  std::vector<std::string> downlinks;  // the systems below it
};

class FtnChain {
 public:
  // The systems' directories are made under root, which must exist.
  explicit FtnChain(std::string root);
  FtnChain(const FtnChain&) = delete;
  FtnChain& operator=(const FtnChain&) = delete;

  // crashmail and binkd are both installed.
  static bool Available();

  // Adds a system of zone 1 at address "1:N/M"; every system gets a free port of its own.
  FtnSystem& AddSystem(const std::string& address);
  // hub and downlink exchange mail directly: downlink is one of hub's downlinks.
  void Link(const std::string& hub, const std::string& downlink);
  // Writes every system's crashmail and binkd configuration from the samples for its kind
  // (coordinator, hub or node); call after the last Link.
  void WriteConfigs();

  FtnSystem& System(const std::string& address);

  // Carries what `from` has stored for `to`: crashmail SCAN on from, a binkd session from from to
  // to, crashmail TOSS on to. False, with the reason and the tools' logs in *why, when a step does
  // not end in time or the files did not arrive. The tools' exit codes say nothing of failures,
  // so success is judged by from's outbound being empty afterwards.
  bool Carry(const std::string& from, const std::string& to, std::string* why);

 private:
  std::string root_;
  std::vector<FtnSystem> systems_;
};

}  // namespace qvtest
