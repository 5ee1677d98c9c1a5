// A fresh game directory under the system's temporary directory, removed with everything in it,
// with the game's file set made for it and helpers to lay out and read back files byte for byte.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "common/game_files.h"
#include "tests/support/temp_dir.h"

namespace gamedirtest {

class GameDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = temp_.Path() + "/";
    files = common::MakeGameFiles(dir);
  }

  void Write(std::string_view name, std::string_view contents) const {
    std::ofstream(dir + std::string(name), std::ios::binary) << contents;
  }
  std::string Contents(std::string_view name) const {
    std::ifstream in(dir + std::string(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Exists(std::string_view name) const { return std::filesystem::exists(dir + std::string(name)); }

  qvtest::TempDir temp_;
  std::string dir;
  common::GameFiles files;
};

}  // namespace gamedirtest
