// Files as the programs expect them of their platform: names found without regard to letter case,
// share modes as advisory locks that every process of this project honours, and whole-file
// replacement that a crash cannot leave half done.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "doorkit/platform/outcome.h"

namespace platform {

// The path of an existing directory entry that matches path with every component compared without
// regard to letter case, an exact match tried first; nullopt when there is none. "/HOME/BBS/DOOR.SYS"
// finds "/home/bbs/door.sys". A relative path is taken from the working directory. Only "a"-"z"
// fold; when several entries match and none exactly, the smallest name by byte order is taken.
std::optional<std::string> FindExisting(std::string_view path);

// The path to create a file at: the directory part found case-insensitively (the file name kept as
// written), or the path as it is when the directory is not found.
std::string PathForNew(std::string_view path);

// True when path names a regular file (found case-insensitively); directories do not count.
bool FileExists(std::string_view path);

enum class Share { Exclusive, Shared };
enum class OpenMode {
  Read,       // existing file, read only
  ReadWrite,  // existing file
  Create,     // created or emptied, read and write
  Append,     // created when missing, writes go to the end
};
enum class OpenStatus {
  Ok,
  Busy,     // another process holds a lock that excludes this open: worth waiting for
  Missing,  // no such file (Read, ReadWrite)
  Failed,   // anything no wait can cure: no permission, a directory in the way, ...
};

// Why an open gave no file; the reason names the file.
struct OpenFailure : Failure {
  OpenStatus status = OpenStatus::Failed;  // Busy, Missing or Failed
  bool notAFile = false;  // OpenRegularFile: a link, a FIFO, a device or a directory under the name
};
// An open's outcome: the file is in the caller's File when it is ok.
using OpenResult = Status<OpenFailure>;
// Ok, or the failure's status, for a caller that takes each outcome its own way.
inline OpenStatus StatusOf(const OpenResult& opened) {
  return opened.ok() ? OpenStatus::Ok : opened.failure().status;
}

// An open file with its advisory lock; the lock goes with the close.
class File {
 public:
  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  bool IsOpen() const { return fd_ >= 0; }
  // Reads up to n bytes into out (replacing it); false on an error. An empty out at the end.
  bool Read(std::size_t n, std::string& out);
  // Reads up to n bytes onto the end of out; false on an error (out as it was). Nothing added at
  // the end.
  bool ReadAppend(std::size_t n, std::string& out);
  // Reads from the current position to the end, at most maxBytes.
  bool ReadAll(std::string& out, std::size_t maxBytes = SIZE_MAX);
  bool Write(std::string_view bytes);
  bool Seek(int64_t offset);
  int64_t Size() const;
  // Writes the file's data to the disk.
  bool Sync();
  void Close();

 private:
  friend OpenResult OpenFile(std::string_view, OpenMode, Share, File&);
  friend OpenResult OpenRegularFile(std::string_view, File&);
  int fd_ = -1;
};

// Writes bytes whole to an open descriptor, going on after an interruption; false on an error
// (errno says which: ENOSPC when a write took nothing).
bool WriteAll(int fd, std::string_view bytes);

// Opens path (found case-insensitively; a new file is created as PathForNew names it) with the
// lock of share taken without waiting. Create empties the file only once it holds an exclusive
// lock, even when share is Shared (it keeps a shared lock afterwards), so a file that another
// process reads is Busy, never emptied.
OpenResult OpenFile(std::string_view path, OpenMode mode, Share share, File& out);

// Opens path (found case-insensitively) for reading with a shared lock, as OpenFile does, but only
// when the entry under that name is itself a regular file: a symbolic link there is not followed,
// and a FIFO, a device or a directory is neither opened for reading nor waited on (Failed, with
// notAFile set). For files that another program delivers into a directory others can write to.
OpenResult OpenRegularFile(std::string_view path, File& out);

// How far a replacement goes to the disk before it counts as done. Full: the new file's data, then
// the rename (the directory). FileOnly: the data before the rename, so a crash can never leave a
// short file under the name; the directory is left to a later SyncDirectoryOf (done outside a
// lock, say). None: renamed only, for files made afresh from others after every change.
enum class Sync { Full, FileOnly, None };

// Writes the directory of path (its entries, the renames in it) to the disk.
bool SyncDirectoryOf(std::string_view path);

// Writes everything of the file system that holds path to the disk: one wait for many files
// written one after another, where a sync of each would wait for each.
bool SyncFileSystemOf(std::string_view path);

// Replaces path whole with contents: a temporary file in the same directory, written, flushed to
// the disk and renamed over the old one, so that a crash leaves the old file or the new one. An
// existing file (found case-insensitively) keeps its name and permissions. The rename gives the
// name a new file: a lock held on the old one does not cover it, so a sequence that must not
// interleave needs a lock of its own.
Status<> ReplaceFile(std::string_view path, std::string_view contents, Sync sync = Sync::Full);

// ReplaceFile written in pieces, for a file too large to hold whole (a score file with a damaged
// line of a megabyte is copied through in bounded pieces). Nothing is visible under the name until
// Commit; a replacement dropped without Commit (an exception, a failed write) removes its
// temporary file and leaves the old file as it was. The temporary file ".NAME.tmp.PID.RANDOM" is
// created new in the target's directory with an unpredictable name, never through an existing
// entry or a symbolic link, and locked while it is written; one left by a process that died is
// removed by SweepDeadTemporaries. A large file's data is sent on its way to the disk as it is
// written (its writeback started every kWritebackStart bytes), so that the commit's sync finds
// little left to wait for.

class Replacement {
 public:
  Replacement();
  Replacement(Replacement&& other) noexcept;
  Replacement& operator=(Replacement&& other) noexcept;
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;
  ~Replacement();

  bool IsOpen() const { return fd_ >= 0; }
  // False once any write has failed; Commit then fails too.
  bool Write(std::string_view bytes);
  // Flushes the temporary file to the disk and renames it over the path. On failure the old file
  // stays. The replacement is closed either way.
  Status<> Commit(Sync sync = Sync::Full);
  // Removes the temporary file; the path is untouched.
  void Abort();

 private:
  friend Status<> BeginReplacement(std::string_view, Replacement&);
  // Written bytes past the last start of writeback that start the next one.
  static constexpr int64_t kWritebackStart = 256 * 1024;
  int fd_ = -1;
  int writeError_ = 0;
  int64_t written_ = 0;
  int64_t writebackFrom_ = 0;
  std::string temp_;
  std::string target_;
};

// Starts replacing path (found case-insensitively; a new file gets the name as written, and an
// existing one keeps its name and permissions).
Status<> BeginReplacement(std::string_view path, Replacement& out);

// Deletes path (found case-insensitively). Ok when it is gone, also when it was not there.
Status<> RemoveFile(std::string_view path);

// Removes the temporary files of replacements whose process has died (killed mid-write) from
// directory: entries named as Replacement names them that are regular files whose lock nobody
// holds (a live writer holds its own from creation to rename), and ".NAME.tmp.PID" files of the
// older, unlocked form whose process is gone. Returns how many were removed.
int SweepDeadTemporaries(std::string_view directory);

// The directory of the running program (from /proc/self/exe), ending in "/"; "" when unknown.
std::string ProgramDir();

}  // namespace platform
