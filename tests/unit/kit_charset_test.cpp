// The caller's character set found while the start goes on: the probe's wait inside the start's
// pause, or at the first wait for a key, on the kit's driven clock.
#include <string>

#include <gtest/gtest.h>

#include "doorkit/input.h"
#include "doorkit/output.h"
#include "kit_fixture.h"

namespace {

using kittest::KitFixture;
using platform::CallerCharset;

// A kit started on an ANSI line whose character set is being asked as InitDoor asks it.
struct ProbingKit : KitFixture {
  ProbingKit() {
    Start();
    kit.connection = platform::WithCharsetProbe(std::move(kit.connection), *clock, true);
    kit.callerCharset = CallerCharset::Auto;
    conn->sent.clear();
  }
  int64_t Ms() {
    const platform::LocalDateTime t = clock->Now();
    return ((t.hour * 60 + t.minute) * 60 + t.second) * int64_t{1000} + t.millisecond;
  }
};

TEST(StartCharset, ThePausesWaitIsTheProbesWaitAnsweredOrNot) {
  struct Case {
    const char* label;
    std::string answer;
    CallerCharset charset;
    std::string shown;  // the held notice as it reaches the caller
  } cases[] = {
      {"a terminal that never answers", "", CallerCharset::Cp437, "\xa4"},
      {"a BBS terminal", "\x1b[1;1R\x1b[1;4R", CallerCharset::Cp437, "\xa4"},
      {"a UTF-8 terminal", "\x1b[1;1R\x1b[1;2R", CallerCharset::Utf8, "\xc3\xb1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ProbingKit f;
    f.conn->Type(c.answer + "x");  // a key typed meanwhile comes after the answers
    doorkit::SendText(f.kit, "Espere \xa4");
    EXPECT_EQ(f.conn->sent, "Espere ") << "ASCII goes out at once";
    const int64_t start = f.Ms();
    doorkit::PauseTicks(f.kit, 18);
    EXPECT_NEAR(static_cast<double>(f.Ms() - start), 18 * 54.9, 55) << "the pause, and no more";
    EXPECT_EQ(f.kit.callerCharset, c.charset);
    EXPECT_EQ(f.conn->sent, "Espere " + c.shown);
    EXPECT_EQ(doorkit::WaitKey(f.kit), "x");
  }
}

TEST(StartCharset, WithoutAPauseTheFirstWaitForAKeyWaitsForTheAnswersAtMostASecond) {
  ProbingKit f;
  const int64_t start = f.Ms();
  f.conn->Type("5");
  EXPECT_EQ(doorkit::WaitKey(f.kit), "5");
  EXPECT_EQ(f.Ms() - start, platform::kCharsetProbeMs);
  EXPECT_EQ(f.kit.callerCharset, CallerCharset::Cp437);
}

}  // namespace
