// The steps' one way of mailing a league file: a stored netmail message from this node with the
// file attached, and the progress lines and pauses of the screens.
#pragma once

#include <string_view>
#include <vector>

#include "league/netmail.h"
#include "league/node_config.h"
#include "league/run_context.h"

namespace league {

// A message from fromName to fromName with attachedPath, from the own address to destination.
void MailFile(RunContext& run, std::string_view name, std::string_view attachedPath,
              const NetAddress& destination, std::string_view packetStatus);

// Fails with "Too many files", before any of them is stored, when the NET directory has no room
// for count more messages: a step that mails every downlink mails all of them or none.
void ReserveMessages(RunContext& run, int count);

// A progress line in colour 11 on 0 (or the colour given) and its pause.
void Progress(RunContext& run, std::string_view text, int pauseTicks, int foreground = 11);

// The title of the OUTBOUND and INBOUND screens, with the command's name under it.
void ProcessingTitle(RunContext& run, std::string_view commandLine);

// Whether the hub list exists (even empty): the node is a hub.
bool IsHub(const RunContext& run);

// The hub list's entries; each one's code becomes the run's Node ID as it is handed out by
// ForEachDownlink.
std::vector<DownlinkRecord> Downlinks(RunContext& run);

template <typename Visit>
void ForEachDownlink(RunContext& run, const std::vector<DownlinkRecord>& downlinks, Visit visit) {
  for (const DownlinkRecord& d : downlinks) {
    run.nodeId = d.code;
    visit(d);
  }
}

}  // namespace league
