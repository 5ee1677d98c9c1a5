#include "game/command_line.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

struct Case {
  std::string tail;
  bool setup;
  std::string path;
  int irq;
};

TEST(ParseCommandLine, SplitsPathAndIrqAndRecognisesSetup) {
  const Case cases[] = {
      {"", false, "", 0},
      {"setup", true, "SETUP", 0},
      {"SeTuP", true, "SETUP", 0},
      // With a slash the line is no longer SETUP but a drop file of that name.
      {"setup/2", false, "SETUP", 2},
      {"c:\\bbs\\door.sys", false, "C:\\BBS\\DOOR.SYS", 0},
      {"C:\\BBS\\DOOR.SYS/5", false, "C:\\BBS\\DOOR.SYS", 5},
      {"c:\\bbs\\door.sys/x", false, "C:\\BBS\\DOOR.SYS", 0},
      // Linux paths are full of slashes: only a number after the last one is an IRQ.
      {"/home/bbs/node1/door.sys", false, "/HOME/BBS/NODE1/DOOR.SYS", 0},
      {"/home/bbs/node1/door.sys/5", false, "/HOME/BBS/NODE1/DOOR.SYS", 5},
      {"/srv/bbs/2/door.sys", false, "/SRV/BBS/2/DOOR.SYS", 0},
      {"node1/door32.sys", false, "NODE1/DOOR32.SYS", 0},
      // The blank before the slash stays in the path.
      {"C:\\BBS\\INFO.BBS /5", false, "C:\\BBS\\INFO.BBS ", 5},
      {"/3", false, "", 3},
      {"/", false, "", 0},
      // Only a-z change case; code page 437 letters stay as they are (0xA4 is ñ).
      {"c:\\a\xa4o\\dorinfo1.def", false, "C:\\A\xa4O\\DORINFO1.DEF", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("tail \"" + c.tail + "\"");
    const game::CommandLine line = game::ParseCommandLine(c.tail);
    EXPECT_EQ(line.setup, c.setup);
    EXPECT_EQ(line.path, c.path);
    EXPECT_EQ(line.irqNumber, c.irq);
  }
}

TEST(ParseCommandLine, IrqIsTheRoundedNumericValueAfterTheFirstSlash) {
  const struct {
    std::string irq;
    int value;
  } cases[] = {
      {"5", 5},     {"2.5", 2},   {"3.5", 4},   {"0.5", 0}, {"1.5", 2},  {"2.51", 3},
      {"-2.5", -2}, {"-1.6", -2}, {"+2.6", 3},  {"  7", 7}, {"7 ", 7},   {"7abc", 7},
      {"4/9", 4},   {"x", 0},     {"", 0},      {"-", 0},   {".", 0},    {".5", 0},
      {".6", 1},    {"5.", 5},    {"1.2.3", 1}, {"1e3", 1}, {"&H10", 0}, {"99999999999", INT_MAX},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("irq text \"" + c.irq + "\"");
    const game::CommandLine line = game::ParseCommandLine("C:\\BBS\\DOOR.SYS/" + c.irq);
    EXPECT_EQ(line.path, "C:\\BBS\\DOOR.SYS");
    EXPECT_EQ(line.irqNumber, c.value);
  }
}

}  // namespace
