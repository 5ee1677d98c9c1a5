// Any bytes as a league file, ibbs.cfg or an address: the readers end, fail only by the run's own
// failures, and what a record reads back as writes and reads back the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "league/league_files.h"
#include "league/netmail.h"
#include "league/node_config.h"
#include "league/run_failure.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    league::ItemReader reader = league::ReaderOf(text);
    std::size_t records = 0;
    while (!league::AtEnd(reader)) {
      const league::ScoreRecord record = league::ReadScoreRecord(reader);
      league::ItemReader again = league::ReaderOf(league::ScoreRecordLine(record));
      const league::ScoreRecord back = league::ReadScoreRecord(again);
      if (back.score != record.score || !league::AtEnd(again)) __builtin_trap();
      if (++records > size) __builtin_trap();
    }
  } catch (const league::RunFailure&) {
  }
  try {
    const league::NodeConfig config = league::ParseNodeConfig(text);
    if (config.gameId.size() > size || config.location.size() > size) __builtin_trap();
  } catch (const league::RunFailure&) {
  }
  try {
    const league::NetAddress a = league::ParseAddress(text);
    if (a.zone < 0 || a.net < 0 || a.node < 0 || a.zone > 32767 || a.net > 32767 || a.node > 32767)
      __builtin_trap();
  } catch (const league::RunFailure&) {
  }
  return 0;
}
