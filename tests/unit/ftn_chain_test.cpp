// The test FidoNet chain itself: a stored netmail message with a file attached, written by hand in
// its plainest form, reaches the next system with its file.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/ftn_chain.h"
#include "tests/support/game_dir.h"

namespace {

void Put16(std::string& s, uint16_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>(v >> 8));
}

std::string Field(const std::string& text, std::size_t width) {
  std::string f = text.substr(0, width - 1);
  f.resize(width, '\0');
  return f;
}

// A stored message from 1:100/3 to 1:100/2 whose subject is the attached file's path.
std::string AttachMessage(const std::string& path) {
  std::string m = Field("Test", 36) + Field("Test", 36) + Field(path, 72) + Field("22 Dec 26  20:00:00", 20);
  const uint16_t words[] = {0, 2, 3, 0, 100, 100, 1, 1, 0, 0, 0, 0x0191, 0};
  for (uint16_t v : words) Put16(m, v);
  m += "\x01INTL 1:100/2 1:100/3\r\x01"
       "FLAGS KFS\r";
  m.push_back('\0');
  return m;
}

TEST(FtnChain, CarriesAFileAttachToTheNextSystem) {
  if (!qvtest::FtnChain::Available()) GTEST_SKIP() << "crashmail and binkd are not installed";
  qvtest::GameDir root;
  qvtest::FtnChain chain(root.Path());
  chain.AddSystem("1:100/2");
  chain.AddSystem("1:100/3");
  chain.Link("1:100/2", "1:100/3");
  chain.WriteConfigs();
  root.WriteFile("node3/SCORES.003", "scores\r\n");
  const std::string attached = root.PathOf("node3/SCORES.003");
  ASSERT_LT(attached.size(), 72u);
  std::ofstream(chain.System("1:100/3").netDir + "/2.msg", std::ios::binary) << AttachMessage(attached);

  std::string why;
  ASSERT_TRUE(chain.Carry("1:100/3", "1:100/2", &why)) << why;
  std::ifstream got(chain.System("1:100/2").inbound + "/SCORES.003", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(got)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, "scores\r\n");
  bool tossed = false;
  for (const auto& e : std::filesystem::directory_iterator(chain.System("1:100/2").netDir))
    tossed = tossed || e.path().extension() == ".msg";
  EXPECT_TRUE(tossed) << "the message was not tossed into the hub's NET directory";
}

}  // namespace
