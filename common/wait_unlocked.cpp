#include "common/wait_unlocked.h"

#include "common/waits.h"

WaitStep SleepingStep(platform::BiosClock& clock) {
  return [&clock] { WaitTicks(clock, kUnlockRetryTicks); };
}

platform::OpenStatus OpenUnlocked(std::string_view path, platform::OpenMode mode, platform::Share share,
                                  platform::File& out, const WaitStep& step, std::string* error) {
  for (;;) {
    const platform::OpenStatus status = platform::OpenFile(path, mode, share, out, error);
    if (status != platform::OpenStatus::Busy) return status;
    step();
  }
}

bool WaitUnlocked(std::string_view path, const WaitStep& step, std::string* error) {
  // Read access is enough to take the lock, and a file the sysop made read-only is still free.
  platform::File probe;
  const platform::OpenStatus status =
      OpenUnlocked(path, platform::OpenMode::Read, platform::Share::Exclusive, probe, step, error);
  if (status == platform::OpenStatus::Missing) {
    if (error != nullptr) error->clear();
    return true;
  }
  return status == platform::OpenStatus::Ok;
}
