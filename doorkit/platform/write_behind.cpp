#include "doorkit/platform/write_behind.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "doorkit/platform/files.h"

namespace platform {

namespace {

constexpr std::size_t kMostQueued = 1;

// The flusher: each step asked for goes to the disk while the writer goes on. A failed flush fails
// the file as a failed write does.
void FlushLoop(WriteBehind& w) {
  std::unique_lock lock(w.mutex);
  int64_t flushed = 0;
  for (;;) {
    w.flushWanted.wait(lock, [&] { return w.flusherStops || w.flushTo > flushed; });
    if (w.flusherStops || w.error != 0) return;
    const int64_t to = w.flushTo;
    lock.unlock();
    const int err = ::fdatasync(w.fd) == 0 ? 0 : errno;
    lock.lock();
    if (err != 0 && w.error == 0) w.error = err;
    flushed = to;
  }
}

// Stops the flusher (after the flush it is in) before the last sync, so that any error of its
// flushes is the file's before that sync reports.
void StopFlusher(WriteBehind& w, std::unique_lock<std::mutex>& lock) {
  if (!w.flusher.joinable()) return;
  w.flusherStops = true;
  w.flushWanted.notify_all();
  lock.unlock();
  w.flusher.join();
  lock.lock();
}

void WriteLoop(WriteBehind& w) {
  std::unique_lock lock(w.mutex);
  for (;;) {
    w.changed.wait(lock, [&] { return !w.queued.empty() || w.finishing; });
    if (w.queued.empty()) {
      StopFlusher(w, lock);
      if (w.syncAtEnd && w.error == 0) {
        lock.unlock();
        const int err = ::fsync(w.fd) == 0 ? 0 : errno;
        lock.lock();
        if (err != 0) w.error = err;
      }
      return;
    }
    std::string block = std::move(w.queued.front());
    w.queued.pop_front();
    const int64_t at = w.written;
    const int64_t end = at + static_cast<int64_t>(block.size());
    const bool failed = w.error != 0;
    lock.unlock();
    int err = 0;
    if (!failed && !WriteAll(w.fd, block)) err = errno != 0 ? errno : EIO;
    // Only starts the writeback of what was written: the owner's sync still decides what is on
    // the disk, and reports any error of it.
    if (!failed && err == 0 && end - w.writebackFrom >= w.writebackEvery) {
      ::sync_file_range(w.fd, w.writebackFrom, end - w.writebackFrom, SYNC_FILE_RANGE_WRITE);
      w.writebackFrom = end;
    }
    lock.lock();
    if (w.flusher.joinable() && end - w.flushTo >= w.flushEvery) {
      w.flushTo = end;
      w.flushWanted.notify_all();
    }
    if (err != 0 && w.error == 0) w.error = err;
    w.written = end;
    block.clear();
    w.spare.push_back(std::move(block));
    w.changed.notify_all();
  }
}

}  // namespace

bool StartWriteBehind(WriteBehind& w, int fd) {
  w.fd = fd;
  // The thread allocates nothing: its first allocation would give it a memory arena of its own,
  // which a node would carry for the rest of the call.
  w.spare.reserve(kMostQueued + 2);
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  w.written = at > 0 ? at : 0;
  w.writebackFrom = w.written;
  // The thread takes no signals: a hang-up or the clock's signal still goes to the thread that
  // waits for it.
  sigset_t all;
  sigset_t before;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  // The flusher first, so that the writer finds it there or not at all; without one the sync at
  // the end does it all, as without steps.
  if (w.flushEvery > 0) {
    try {
      w.flusher = std::thread(FlushLoop, std::ref(w));
    } catch (const std::system_error&) {
    }
  }
  bool started = true;
  try {
    w.thread = std::thread(WriteLoop, std::ref(w));
  } catch (const std::system_error&) {
    started = false;
    std::unique_lock lock(w.mutex);
    StopFlusher(w, lock);
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return started;
}

bool WriteBehindBlock(WriteBehind& w, std::string& block) {
  std::unique_lock lock(w.mutex);
  w.changed.wait(lock, [&] { return w.queued.size() < kMostQueued || w.error != 0; });
  if (w.error != 0) return false;
  w.queued.push_back(std::move(block));
  block.clear();
  if (!w.spare.empty()) {
    block = std::move(w.spare.back());
    w.spare.pop_back();
  }
  w.changed.notify_all();
  return true;
}

void SyncBehind(WriteBehind& w) {
  {
    std::lock_guard lock(w.mutex);
    w.syncAtEnd = true;
    w.finishing = true;
  }
  w.changed.notify_all();
}

int FinishWriteBehind(WriteBehind& w) {
  {
    std::lock_guard lock(w.mutex);
    w.finishing = true;
  }
  w.changed.notify_all();
  if (w.thread.joinable()) w.thread.join();
  return w.error;
}

}  // namespace platform
