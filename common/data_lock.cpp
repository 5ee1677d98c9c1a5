#include "common/data_lock.h"

namespace common {

platform::Status<> LockGameData(const GameFiles& files, const WaitStep& step, DataLock& lock) {
  UnlockGameData(lock);
  const platform::OpenResult opened =
      OpenUnlocked(files.lockFile, platform::OpenMode::Append, platform::Share::Exclusive, lock.held, step);
  if (!opened) return platform::Failure{opened.reason()};
  return {};
}

void UnlockGameData(DataLock& lock) { lock.held.Close(); }

}  // namespace common
