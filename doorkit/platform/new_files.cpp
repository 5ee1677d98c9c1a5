#include "doorkit/platform/new_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "doorkit/platform/files.h"

namespace platform {

namespace {

std::string ErrnoText(int err) { return std::error_code(err, std::generic_category()).message(); }

PublishFailure Failed(FileFailure kind, int err, const std::string& where) {
  return PublishFailure{{where + ": " + ErrnoText(err)}, kind};
}

}  // namespace

Result<Published, PublishFailure> PublishNewFile(std::string_view pathView, std::string_view contents) {
  if (FindExisting(pathView)) return Published::kExists;
  const std::string path = PathForNew(pathView);
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // Hidden and without the final name's ending, so that no scanner takes it for the real file.
  const std::string temp = dir + "." + name + ".part." + std::to_string(::getpid());

  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0 && errno == EEXIST) {  // left by a crashed program that had this process id
    ::unlink(temp.c_str());
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  }
  if (fd < 0) {
    const int err = errno;
    return Failed(LastFileFailure(), err, temp);
  }
  if (!WriteAll(fd, contents) || ::fsync(fd) != 0) {
    const int err = errno;
    const FileFailure kind = LastFileFailure();
    ::close(fd);
    ::unlink(temp.c_str());
    return Failed(kind, err, temp);
  }
  if (::close(fd) != 0) {
    const int err = errno;
    const FileFailure kind = LastFileFailure();
    ::unlink(temp.c_str());
    return Failed(kind, err, temp);
  }
  // A link fails when the name is taken, where a rename would replace the file under it. File
  // systems without links (a mailer's directory on a shared or DOS disk) get a rename that refuses
  // to replace, or where even that is missing, a rename after a last look.
  if (::link(temp.c_str(), path.c_str()) != 0) {
    int err = errno;
    if (err == EPERM || err == ENOTSUP || err == EOPNOTSUPP || err == EMLINK) {
      if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
        return Published::kWritten;
      err = errno;
      if (err == EINVAL || err == ENOSYS) {
        if (FindExisting(pathView)) {
          ::unlink(temp.c_str());
          return Published::kExists;
        }
        if (::rename(temp.c_str(), path.c_str()) == 0) return Published::kWritten;
        err = errno;
      }
    }
    errno = err;
    const FileFailure kind = LastFileFailure();
    ::unlink(temp.c_str());
    if (err == EEXIST) return Published::kExists;
    return Failed(kind, err, path);
  }
  ::unlink(temp.c_str());
  // Another program may have made the same name in other letters meanwhile: the file is whole
  // either way, and both stay.
  return Published::kWritten;
}

bool MakeDirectory(std::string_view path) {
  if (FindExisting(path)) return true;
  const std::string target = PathForNew(path);
  return ::mkdir(target.c_str(), 0777) == 0 || errno == EEXIST;
}

}  // namespace platform
