// A scratch game directory for a fuzz target, made once per process (in memory when /dev/shm is
// there, so that file-heavy targets run at the speed of the code rather than of the disk) and
// removed with everything in it when the process ends. Its name holds the process id, so that
// tools/fuzz.sh can remove what a process that crashed (and so ran no exit handler) left.
#pragma once

#include <ftw.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzdir {

inline std::vector<std::string>& Made() {
  static std::vector<std::string> made;
  return made;
}

inline void RemoveAll() {
  for (const std::string& dir : Made()) {
    ::nftw(
        dir.c_str(), [](const char* path, const struct stat*, int, FTW*) { return ::remove(path); }, 16,
        FTW_DEPTH | FTW_PHYS);
  }
  Made().clear();
}

inline std::string Make(const char* tag) {
  const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string pattern =
      std::string(base) + "/qv-fuzz-" + tag + "-" + std::to_string(static_cast<long>(::getpid())) + "-XXXXXX";
  const char* made = ::mkdtemp(pattern.data());
  if (made == nullptr) std::abort();
  // libFuzzer ends a run that has used its time or its runs by exit(): the handlers run then.
  if (Made().empty()) std::atexit(RemoveAll);
  Made().emplace_back(made);
  return std::string(made) + "/";
}

inline void Write(const std::string& path, std::string_view bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
  std::fclose(f);
}

inline std::string Read(const std::string& path) {
  std::string out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return out;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}

}  // namespace fuzzdir
