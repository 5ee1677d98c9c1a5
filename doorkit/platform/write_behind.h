// A file's large writes done by a thread of its own, so that the program goes on making the next
// block while the last one is copied into the file and sent on its way to the disk. The blocks
// reach the file whole and in the order given; Finish waits for all of them.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {

struct WriteBehind {
  int fd = -1;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::string> queued;  // given, not yet written, in order
  std::vector<std::string> spare;  // written blocks, their memory kept for the next ones
  bool finishing = false;
  bool syncAtEnd = false;  // the data goes to the disk (fsync) after the last block
  int error = 0;  // the first failed write's (or the sync's) error number; nothing is written after it
  int64_t written = 0;
  // The writeback of what is written is started once this much has gathered since the last start:
  // a start a block costs the thread more than it saves the final sync.
  int64_t writebackEvery = 256 * 1024;
  int64_t writebackFrom = 0;
  // When set before the start, the data written goes to the disk in steps of this size while the
  // rest is written (fdatasync by a thread of its own), so that the sync at the end finds only the
  // last step left: a disk's flush costs by the bytes it finds. The sync at the end is still what
  // makes the file whole on the disk.
  int64_t flushEvery = 0;
  int64_t flushTo = 0;  // written bytes the flusher is asked to put on the disk
  bool flusherStops = false;
  std::condition_variable flushWanted;
  std::thread thread;
  std::thread flusher;
};

// Starts writing behind on fd, at its current position. False when no thread could be started:
// the writes are then the caller's own.
bool StartWriteBehind(WriteBehind& w, int fd);

// Hands block over to be written after the blocks before it; block comes back empty (with the
// memory of a block already written, when there is one). Waits while a block is still queued, so
// that no more than three blocks (written, queued, being made) are ever held. False once a write has failed.
bool WriteBehindBlock(WriteBehind& w, std::string& block);

// No more blocks come: once the last is written, the thread syncs the file's data to the disk and
// ends, while the caller goes on with something else.
void SyncBehind(WriteBehind& w);

// Waits until every block given is in the file (and synced, after SyncBehind), or a write failed,
// and ends the thread. Returns 0 or the failure's error number. Needed before fd is synced or
// closed.
int FinishWriteBehind(WriteBehind& w);

}  // namespace platform
