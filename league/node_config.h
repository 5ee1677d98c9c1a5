// The node configuration ibbs.cfg and the hub list ibbshub.cfg, and the two dialogs that write
// them (SETUP and SETUPHUB). Both files are in the program directory.
//
// ibbs.cfg: nine lines, each the bare text of a field and CR LF:
//
//   QORV002          game identifier; its last three characters are the node code
//   2:350/12         own address
//   QORV001          the hub's game identifier ("000" on the coordinator)
//   2:350/1          the hub's address (a placeholder on the coordinator)
//   ANORM            packet status: ANORM, AHOLD or ACRASH
//   /var/spool/ftn/net       the mailer's NET directory
//   /var/spool/ftn/inbound   the mailer's inbound directory
//   Madrid           the city and three blanks
//   Y                whether the mailer deletes a file once sent (kill-file-sent): Y or N
//
// ibbshub.cfg: one downlink a line, four quoted texts: "003","2:350/13","Sur BBS","AHOLD".
// Its existence, even empty, makes the node a hub.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "league/league_files.h"
#include "league/local_screen.h"

namespace league {

struct NodeConfig {
  std::string gameId;
  std::string ownAddress;
  std::string hubGameId;
  std::string hubAddress;
  std::string packetStatus;
  std::string netDir;
  std::string inboundDir;
  std::string location;
  std::string killFileSent;
  friend bool operator==(const NodeConfig&, const NodeConfig&) = default;
};

inline constexpr int kNodeConfigFields = 9;
// The coordinator's hub address: never sent to, only parsed.
inline constexpr std::string_view kPlaceholderAddress = "1:1/0";
inline constexpr std::string_view kCoordinatorCode = "001";

// The last three characters of the game identifier (all of it when shorter).
std::string NodeCodeOf(std::string_view gameId);

// The file's text, nine lines.
std::string NodeConfigText(const NodeConfig& config);
// Nine fields by the field rules (blanks before a field dropped, a quoted one to its closing
// quote, an unquoted one to the next comma or line end, blanks after it kept); the ninth is
// upper-cased. Fewer than nine fail with "Input past end of file".
NodeConfig ParseNodeConfig(std::string_view text);

struct DownlinkRecord {
  std::string code;
  std::string address;
  std::string bbsName;
  std::string packetStatus;
  friend bool operator==(const DownlinkRecord&, const DownlinkRecord&) = default;
};

std::string DownlinkLine(const DownlinkRecord& record);
DownlinkRecord ReadDownlink(ItemReader& reader);
// Every entry of the hub list in file order.
std::vector<DownlinkRecord> ReadHubList(std::string_view path);

// Why the processing could not use an answer as a downlink's code, "" when it can: the code is
// the three characters that end the downlink's game identifier, and it goes into the names of the
// files sent to it, where a blank or a slash would stop every run at that entry.
std::string DownlinkCodeProblem(std::string_view code);
// Why an answer is no address zone:net/node that the processing can parse, "" when it is one.
std::string DownlinkAddressProblem(std::string_view address);

// The packet status of an answer: n, h or c in either case; "" for anything else.
std::string PacketStatusOf(std::string_view answer);

// SETUP: asks for the node's configuration, writes ibbs.cfg once the sysop confirms it and makes
// the league directory. Ends without writing anything when the sysop declines or the input ends.
void RunNodeSetup(LocalScreen& screen, const LeaguePaths& paths);

// SETUPHUB: the hub list's menu (view, add, delete) until the sysop leaves or the input ends. A
// new entry's code and address are asked again, with the reason, until the processing can use
// them.
void RunHubSetup(LocalScreen& screen, const LeaguePaths& paths);

}  // namespace league
