// The kit's texts and options by the numbers it documents them by: every number reaches a field of
// its own, the documented numbers reach what they name, and the options the kit changes itself
// reach its state.
#include "doorkit/kit_settings.h"

#include <set>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "doorkit/clock.h"
#include "doorkit/kit_setup.h"
#include "doorkit/sysop_keys.h"
#include "kit_fixture.h"

namespace {

using kittest::KitFixture;

static_assert(sizeof(doorkit::KitTexts) == doorkit::kTextCount * sizeof(std::string),
              "every text has a number");

TEST(KitSettings, EveryTextNumberReachesAFieldOfItsOwn) {
  doorkit::DoorKit kit;
  for (int n = 1; n <= doorkit::kTextCount; ++n) doorkit::SetText(kit, n, "#" + std::to_string(n));
  std::set<std::string*> fields;
  for (int n = 1; n <= doorkit::kTextCount; ++n) {
    std::string* field = doorkit::NumberedText(kit.texts, n);
    ASSERT_NE(field, nullptr) << n;
    EXPECT_EQ(*field, "#" + std::to_string(n)) << "another number overwrote text " << n;
    fields.insert(field);
  }
  EXPECT_EQ(fields.size(), static_cast<std::size_t>(doorkit::kTextCount));
  for (int n : {0, doorkit::kTextCount + 1}) {
    EXPECT_EQ(doorkit::NumberedText(kit.texts, n), nullptr);
    EXPECT_THROW(doorkit::SetText(kit, n, "x"), std::out_of_range);
  }
  for (int n : {0, doorkit::kOptionCount + 1}) EXPECT_THROW(doorkit::SetOption(kit, n, 1), std::out_of_range);
}

TEST(KitSettings, TheStatusRowTextsByTheirNumbers) {
  KitFixture f;
  f.Start();
  doorkit::SetText(f.kit, 30, "Eva de Cuenca");
  doorkit::SetText(f.kit, 32, "19200 Baud");
  doorkit::SetText(f.kit, 37, " Mn. ");
  doorkit::SetOption(f.kit, 18, 40);   // the connection's column
  doorkit::SetOption(f.kit, 8, 0x1F);  // the status rows' colour
  doorkit::UpdateClock(f.kit, 1);
  EXPECT_EQ(f.Row(25).substr(1, 13), "Eva de Cuenca");
  EXPECT_EQ(f.Row(25).substr(39, 10), "19200 Baud");
  EXPECT_EQ(f.Row(25).substr(71, 8), " 30 Mn. ");
  EXPECT_EQ(f.kit.video.At(25, 1).attr, 0x1F);
  doorkit::SetOption(f.kit, 17, 2);  // a switch is on only at 1
  EXPECT_FALSE(f.kit.options.drawStatusRows);
}

TEST(KitSettings, TheOptionsTheKitChangesItselfAreItsState) {
  KitFixture f;
  f.Start();
  EXPECT_TRUE(f.kit.clockRunning);
  EXPECT_FALSE(f.kit.screenDisturbed);
  EXPECT_FALSE(f.kit.chatBlocked);
  doorkit::SetOption(f.kit, 9, 0);
  doorkit::UpdateClock(f.kit, 0);
  EXPECT_EQ(f.Row(25).substr(71, 8), " Paused ");
  doorkit::SetOption(f.kit, 9, 1);
  doorkit::SetOption(f.kit, 15, 1);
  doorkit::SetOption(f.kit, 16, 1);
  EXPECT_TRUE(f.kit.clockRunning);
  EXPECT_TRUE(f.kit.screenDisturbed);
  EXPECT_TRUE(f.kit.chatBlocked);
  // Alt+C with the kit's chat blocked starts no chat: nothing reaches the caller.
  f.console->keys.push_back({std::string{'\0', static_cast<char>(46)}, true});
  doorkit::CheckSysopKeys(f.kit);
  EXPECT_EQ(f.conn->sent, "");
}

TEST(KitSettings, EmulationNumbers) {
  const struct {
    int32_t n;
    doorkit::Emulation e;
  } cases[] = {{0, doorkit::Emulation::Plain},  {1, doorkit::Emulation::Ansi},
               {2, doorkit::Emulation::Avatar}, {3, doorkit::Emulation::Avatar},
               {-1, doorkit::Emulation::Plain}, {99, doorkit::Emulation::Avatar}};
  for (const auto& c : cases) EXPECT_EQ(doorkit::EmulationOf(c.n), c.e) << c.n;
}

}  // namespace
