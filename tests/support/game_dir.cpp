#include "tests/support/game_dir.h"

#include <filesystem>

namespace qvtest {

namespace fs = std::filesystem;

std::string GameDir::Install(const std::string& program) const {
  const fs::path target = fs::path(Path()) / fs::path(program).filename();
  fs::copy_file(program, target, fs::copy_options::overwrite_existing);
  fs::permissions(target, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  return target.string();
}

}  // namespace qvtest
