#include "league/league_mail.h"

#include "league/record_files.h"
#include "league/run_files.h"

namespace league {

void MailFile(RunContext& run, std::string_view name, std::string_view attachedPath,
              const NetAddress& destination, std::string_view packetStatus) {
  Netmail message;
  message.fromName = std::string(name);
  message.toName = std::string(name);
  message.attachedPath = std::string(attachedPath);
  message.origin = run.own;
  message.destination = destination;
  message.packetStatus = std::string(packetStatus);
  run.hub = destination;
  SendNetmail(run.messages, run.config.netDir, message, *run.clock);
  PointAfter(run, "mailed", attachedPath);
}

void ReserveMessages(RunContext& run, int count) {
  const int free = FreeMessageNumbers(run.messages, run.config.netDir);
  if (free >= count) return;
  Fail(kTooManyFiles, std::to_string(count) + " messages to store and " + std::to_string(free) +
                          " message numbers free in " + run.config.netDir +
                          ": the mailer has not sent what is there");
}

void Progress(RunContext& run, std::string_view text, int pauseTicks, int foreground) {
  ScreenColor(*run.screen, foreground, 0);
  ScreenLine(*run.screen, text);
  ScreenPause(*run.screen, pauseTicks);
}

void ProcessingTitle(RunContext& run, std::string_view commandLine) {
  LocalScreen& s = *run.screen;
  ScreenTitle(s, 26);
  ScreenColor(s, 15, 0);
  ScreenLine(s, commandLine);
}

bool IsHub(const RunContext& run) { return Exists(run.paths.hubList); }

std::vector<DownlinkRecord> Downlinks(RunContext& run) {
  run.fileAccessed = run.paths.hubList;
  return ReadHubList(run.paths.hubList);
}

}  // namespace league
