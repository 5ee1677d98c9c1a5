// A fresh game directory for one test: a TempDir into which the door can be installed.
#pragma once

#include <string>

#include "tests/support/temp_dir.h"

namespace qvtest {

class GameDir : public TempDir {
 public:
  // Copies program into the directory under its own file name, executable; returns the copy's
  // path. A copy, not a link: the door finds its files next to /proc/self/exe.
  std::string Install(const std::string& program) const;
};

}  // namespace qvtest
