#include "common/wait_unlocked.h"

#include "common/waits.h"

WaitStep SleepingStep(platform::BiosClock& clock) {
  return [&clock] { WaitTicks(clock, kUnlockRetryTicks); };
}

platform::OpenResult OpenUnlocked(std::string_view path, platform::OpenMode mode, platform::Share share,
                                  platform::File& out, const WaitStep& step) {
  for (;;) {
    platform::OpenResult opened = platform::OpenFile(path, mode, share, out);
    if (platform::StatusOf(opened) != platform::OpenStatus::Busy) return opened;
    step();
  }
}

platform::Status<> WaitUnlocked(std::string_view path, const WaitStep& step) {
  // Read access is enough to take the lock, and a file the sysop made read-only is still free.
  platform::File probe;
  const platform::OpenResult opened =
      OpenUnlocked(path, platform::OpenMode::Read, platform::Share::Exclusive, probe, step);
  if (opened.ok() || opened.failure().status == platform::OpenStatus::Missing) return {};
  return platform::Failure{opened.reason()};
}
