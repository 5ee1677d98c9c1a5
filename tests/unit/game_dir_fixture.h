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

namespace gamedirtest {

class GameDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "qv-game-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern + "/";
    files = game::MakeGameFiles(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  void Write(std::string_view name, std::string_view contents) const {
    std::ofstream(dir + std::string(name), std::ios::binary) << contents;
  }
  std::string Contents(std::string_view name) const {
    std::ifstream in(dir + std::string(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Exists(std::string_view name) const { return std::filesystem::exists(dir + std::string(name)); }

  std::string dir;
  game::GameFiles files;
};

}  // namespace gamedirtest
