#include "common/data_lock.h"

#include "common/month_rollover.h"

namespace game {

bool LockGameData(const GameFiles& files, const WaitStep& step, DataLock& lock, std::string* error) {
  UnlockGameData(lock);
  if (OpenUnlocked(files.lockFile, platform::OpenMode::Append, platform::Share::Exclusive, lock.held, step,
                   error) != platform::OpenStatus::Ok) {
    return false;
  }
  // Temporaries of replacements cut short by a crash (a node killed mid-write) would pile up
  // unseen: the holder of the lock clears them, a live writer's own being kept by its lock.
  platform::SweepDeadTemporaries(files.dir);
  if (!FinishPendingRollOver(files, step, error)) {
    UnlockGameData(lock);
    return false;
  }
  return true;
}

void UnlockGameData(DataLock& lock) { lock.held.Close(); }

}  // namespace game
