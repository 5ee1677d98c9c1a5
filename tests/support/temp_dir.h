// A fresh directory for one test: made under $TMPDIR (or /tmp), filled by the test, removed at the
// end unless the test failed (or QV_KEEP_GAMEDIR is set), so that a failure can be looked at; its
// path is printed then. Every test that needs files on disk makes them in one of these.
#pragma once

#include <string>
#include <string_view>

namespace qvtest {

class TempDir {
 public:
  TempDir();  // throws std::runtime_error when no directory can be made
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string PathOf(std::string_view name) const;  // Path() + "/" + name
  // Writes bytes as file name (parent directories made as needed); throws on failure.
  void WriteFile(std::string_view name, std::string_view bytes) const;
  // The whole file; empty when it does not exist.
  std::string ReadFile(std::string_view name) const;
  bool Exists(std::string_view name) const;
  void Keep() { keep_ = true; }

 private:
  std::string path_;
  bool keep_ = false;
};

}  // namespace qvtest
