#include "doorkit/platform/cp437.h"

#include <gtest/gtest.h>

namespace {

TEST(Cp437, LiteralsBecomeCodePageBytes) {
  EXPECT_EQ("gráficos"_cp, std::string_view("gr\xA0"
                                            "ficos"));
  EXPECT_EQ("Edicíon Español"_cp, std::string_view("Edic\xA1on Espa\xA4ol"));
  EXPECT_EQ("■ ESC"_cp, std::string_view("\xFE ESC"));
  EXPECT_EQ("aquí"_cp, std::string_view("aqu\xA1"));
  EXPECT_EQ("\x16\x01"_cp, std::string_view("\x16\x01"));
}

TEST(Cp437, EveryGlyphHasOneByte) {
  for (int b = 0x80; b < 0x100; ++b) {
    EXPECT_EQ(cp437::ByteOf(cp437::kGlyphs[static_cast<std::size_t>(b)]), b) << b;
  }
}

TEST(Cp437, TerminalStreamKeepsControlsAndConvertsHighBytes) {
  EXPECT_EQ(cp437::ControlsKeptUtf8("\x1b[1m\xA4\x01"), "\x1b[1mñ\x01");
  EXPECT_EQ(cp437::ToUtf8Glyphs("\x01\xDB"), "☺█");
}

}  // namespace
