#include "common/data_lock.h"

namespace game {

bool LockGameData(const GameFiles& files, const WaitStep& step, DataLock& lock, std::string* error) {
  UnlockGameData(lock);
  return OpenUnlocked(files.lockFile, platform::OpenMode::Append, platform::Share::Exclusive, lock.held, step,
                      error) == platform::OpenStatus::Ok;
}

void UnlockGameData(DataLock& lock) { lock.held.Close(); }

}  // namespace game
