// A fresh game directory for one test: made under $TMPDIR (or /tmp), filled by the test, removed
// at the end unless the test failed (or QV_KEEP_GAMEDIR is set), so that a failure can be looked
// at; its path is printed then.
#pragma once

#include <string>
#include <string_view>

namespace qvtest {

class GameDir {
 public:
  GameDir();  // throws std::runtime_error when no directory can be made
  ~GameDir();
  GameDir(const GameDir&) = delete;
  GameDir& operator=(const GameDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string PathOf(std::string_view name) const;  // Path() + "/" + name
  // Writes bytes as file name (parent directories made as needed); throws on failure.
  void WriteFile(std::string_view name, std::string_view bytes) const;
  // The whole file; empty when it does not exist.
  std::string ReadFile(std::string_view name) const;
  bool Exists(std::string_view name) const;
  // Copies program into the directory under its own file name, executable; returns the copy's
  // path. A copy, not a link: the door finds its files next to /proc/self/exe.
  std::string Install(const std::string& program) const;
  void Keep() { keep_ = true; }

 private:
  std::string path_;
  bool keep_ = false;
};

}  // namespace qvtest
