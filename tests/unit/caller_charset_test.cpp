// The caller's character set: the byte filters, the layer over a real connection, and the probe.
#include "doorkit/platform/caller_charset.h"

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "doorkit/platform/connection.h"
#include "doorkit/platform/connection_kinds.h"
#include "doorkit/platform/cp437.h"

namespace platform {
namespace {

std::string Encode(std::string_view cp437, bool avatar = false) {
  Utf8Encoder e;
  e.avatar = avatar;
  std::string out;
  EncodeForCaller(e, cp437, out);
  return out;
}

std::string Decode(std::string_view utf8) {
  Utf8Decoder d;
  std::string out;
  for (char c : utf8) DecodeFromCaller(d, static_cast<uint8_t>(c), out);
  return out;
}

TEST(CallerCharset, EveryGlyphByteGoesOutAsUtf8AndComesBackAsItself) {
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    const std::string out = Encode(byte);
    if (b < 0x80) {
      EXPECT_EQ(out, byte) << b;  // controls and escape sequences act as before
    } else {
      EXPECT_EQ(out, cp437::GlyphUtf8(static_cast<uint8_t>(b))) << b;
      EXPECT_EQ(Decode(out), byte) << b;
    }
  }
  EXPECT_EQ(Encode("\x1b[1;33m\xc9\xcd\xbb Men\xa3"), "\x1b[1;33m╔═╗ Menú");
}

TEST(CallerCharset, AvatarArgumentsPassUnchangedAndTheGlyphsAroundThemAreTranslated) {
  struct Case {
    const char* label;
    std::string cp437, utf8;
  } cases[] = {
      {"attribute", "\x16\x01\x9f\xc4", "\x16\x01\x9f─"},
      {"goto", "\x16\x08\x85\x90\xc4", "\x16\x08\x85\x90─"},
      {"repeat character", "\x19\xc4\x85\xb3", "\x19\xc4\x85│"},
      {"repeat pattern", "\x16\x19\x02\xc4\xb3\x83\xcd", "\x16\x19\x02\xc4\xb3\x83═"},
      {"fill area", "\x16\x0d\x1e\xb0\x85\x86\xb0", "\x16\x0d\x1e\xb0\x85\x86░"},
      {"scroll area", std::string("\x16\x0a\x81\x82\x83\x84\x85\xa4", 8), "\x16\x0a\x81\x82\x83\x84\x85ñ"},
      {"clear to end of line", "\x16\x07\xa4", "\x16\x07ñ"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Encode(c.cp437, true), c.utf8) << c.label;
    // Cut anywhere, the stream comes out the same.
    Utf8Encoder e;
    e.avatar = true;
    std::string piecewise;
    for (char ch : c.cp437) EncodeForCaller(e, std::string_view(&ch, 1), piecewise);
    EXPECT_EQ(piecewise, c.utf8) << c.label;
  }
  // Without AVATAR, byte 22 and byte 25 are glyphs' neighbours like any other control.
  EXPECT_EQ(Encode("\x19\xc4"), "\x19─");
}

TEST(CallerCharset, TheCallersUtf8BecomesCodePage437AndWhatItLacksIsDropped) {
  struct Case {
    const char* label;
    std::string utf8, cp437;
  } cases[] = {
      {"Spanish letters", "ñÑáéíóúü¿¡", "\xa4\xa5\xa0\x82\xa1\xa2\xa3\x81\xa8\xad"},
      {"a word", "MAÑANA\r",
       "MA\xa5"
       "ANA\r"},
      {"a box glyph", "═", "\xcd"},
      {"a character code page 437 lacks", "a€b😀c", "abc"},
      {"C1 control",
       "a\xc2\x9b"
       "b",
       "ab"},
      {"lone high byte (Meta)",
       "a\xea"
       "b",
       "ab"},
      {"code page 437 letters typed all the same",
       "ma\xa4"
       "ana \x82\xa0\xa1\xa2\xa3\x81\xa5\xa8\xad",
       "ma\xa4"
       "ana \x82\xa0\xa1\xa2\xa3\x81\xa5\xa8\xad"},
      {"a lone box-drawing continuation",
       "a\xb0\xbf"
       "b",
       "ab"},
      {"unfinished sequence",
       "a\xc3"
       "b\xe2\x95"
       "c",
       "abc"},
      {"overlong", "\xc0\xa4\xc1\xa4\xe0\x82\xa4", ""},
      {"surrogate", "\xed\xa0\x80", ""},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", ""},
      {"ESC sequences", "\x1b[A\x1bOP", "\x1b[A\x1bOP"},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.utf8), c.cp437) << c.label;
}

// A BBS that converts the door's code page 437 for its UTF-8 caller passes the keys on as typed.
TEST(CallerCharset, OnACp437LineTheCallersUtf8LettersAreThoseLetters) {
  struct Case {
    const char* label;
    std::string typed, keys;
  } cases[] = {
      {"Spanish letters", "ñáéíóúüÑÉÜ¿¡", "\xa4\xa0\x82\xa1\xa2\xa3\x81\xa5\x90\x9a\xa8\xad"},
      {"a word", "MAÑANA\r",
       "MA\xa5"
       "ANA\r"},
      {"code page 437 letters",
       "ma\xa4"
       "ana",
       "ma\xa4"
       "ana"},
      {"a box glyph before a letter",
       "\xc3"
       "a\xc2\xc4",
       "\xc3"
       "a\xc2\xc4"},
      {"a box glyph before a UTF-8 letter", "\xc3\xc3\xb1", "\xc3\xa4"},
      {"a character code page 437 lacks", "\xc2\x9b\xc3\x81", "\xc2\x9b\xc3\x81"},
      {"other lead bytes are glyphs", "\xc4\xb1\xe2\x95\x90", "\xc4\xb1\xe2\x95\x90"},
      {"a lead byte with nothing after it", "a\xc3", "a\xc3"},
  };
  for (const auto& c : cases) {
    Cp437Keys keys;
    std::string out;
    for (char ch : c.typed) KeepCp437Key(keys, static_cast<uint8_t>(ch), out);
    EndCp437Key(keys, out);
    EXPECT_EQ(out, c.keys) << c.label;
  }
}

TEST(CallerCharset, ColoursAreMadeExplicitForATerminalWithDefaultsOfItsOwn) {
  struct Case {
    const char* label;
    std::string in, out;
  } cases[] = {
      {"a reset", "\x1b[0mA", "\x1b[0;37;40mA"},
      {"an empty reset", "\x1b[mA", "\x1b[0;37;40mA"},
      {"a reset and colours after it", "\x1b[0;1;33;44m", "\x1b[0;37;40;1;33;44m"},
      {"colours only", "\x1b[1;33m\x1b[41m", "\x1b[1;33m\x1b[41m"},
      {"the terminal's defaults", "\x1b[39;49m", "\x1b[37;40m"},
      {"an extended colour's zero", "\x1b[38;5;0m\x1b[48;2;0;0;0m", "\x1b[38;5;0m\x1b[48;2;0;0;0m"},
      {"other commands", "\x1b[2J\x1b[12;1H\x1b[?7h\x1b[6n", "\x1b[2J\x1b[12;1H\x1b[?7h\x1b[6n"},
      {"an ESC of no sequence", "\x1bj\x1b", "\x1bj\x1b"},
  };
  for (const auto& c : cases) {
    ExplicitColours colours;
    std::string whole, piecewise;
    MakeColoursExplicit(colours, c.in, whole);
    whole += colours.sequence;  // an ESC at the end waits for what follows it
    EXPECT_EQ(whole, c.out) << c.label;
    ExplicitColours cut;
    for (char ch : c.in) MakeColoursExplicit(cut, std::string_view(&ch, 1), piecewise);
    piecewise += cut.sequence;
    EXPECT_EQ(piecewise, c.out) << c.label << ", a byte at a time";
  }
}

TEST(CallerCharset, CrNulAndCrLfAreOneEnter) {
  EnterFold fold;
  std::string out;
  const std::string in("a\r\0b\r\nc\r\rd\n\0e\0", 13);
  for (char c : in) {
    if (!EnterFoldDrops(fold, static_cast<uint8_t>(c))) out += c;
  }
  EXPECT_EQ(out, std::string("a\rb\rc\r\rd\n\0e\0", 11));
}

TEST(CallerCharset, PositionReportsAreTakenOutOfTheCallersBytes) {
  struct Case {
    const char* label;
    std::string in;
    CallerCharset charset;
    std::string kept;
  } cases[] = {
      {"UTF-8 terminal", "\x1b[1;1R\x1b[1;2R", CallerCharset::Utf8, ""},
      {"code page 437 terminal", "\x1b[1;1R\x1b[1;4R", CallerCharset::Cp437, ""},
      {"keys around the reports", "x\x1b[12;40Ry\x1b[12;41Rz", CallerCharset::Utf8, "xyz"},
      {"one report only", "\x1b[1;1R", CallerCharset::Cp437, ""},
      {"silence", "", CallerCharset::Cp437, ""},
      {"a cursor key is kept", "\x1b[A\x1b[1;1R\x1b[1;2R", CallerCharset::Utf8, "\x1b[A"},
      {"a wide glyph", "\x1b[1;1R\x1b[1;3R", CallerCharset::Cp437, ""},
      {"another row", "\x1b[1;80R\x1b[2;1R", CallerCharset::Cp437, ""},
      {"no report", "\x1b[1;R\x1b[;1R\x1b[99999999999;1R", CallerCharset::Cp437,
       "\x1b[1;R\x1b[;1R\x1b[99999999999;1R"},
  };
  for (const auto& c : cases) {
    PositionReports r;
    for (char ch : c.in) ScanPositionReports(r, static_cast<uint8_t>(ch));
    FinishPositionReports(r);
    EXPECT_EQ(CharsetOfReports(r), c.charset) << c.label;
    EXPECT_EQ(r.kept, c.kept) << c.label;
  }
}

TEST(CallerCharset, TheSettingNamesTheCharset) {
  const ConnectionHint none;
  auto chosen = [&](const char* value) {
    ConnectionSettings s;
    s.charset = value;
    return ChooseConnection(none, 0, s).charset;
  };
  EXPECT_EQ(chosen(""), CallerCharset::Auto);
  EXPECT_EQ(chosen("auto"), CallerCharset::Auto);
  EXPECT_EQ(chosen(" UTF-8 "), CallerCharset::Utf8);
  EXPECT_EQ(chosen("utf8"), CallerCharset::Utf8);
  EXPECT_EQ(chosen("CP437"), CallerCharset::Cp437);
  EXPECT_EQ(chosen("latin1"), CallerCharset::Auto) << "a value of no known form is ignored";
}

// ---- over a real connection ----------------------------------------------------------------

class CharsetLine : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv_), 0); }
  void TearDown() override {
    ::close(sv_[0]);
    ::close(sv_[1]);
  }
  std::unique_ptr<Connection> Door() { return std::move(*OpenSocketConnection(sv_[1], false, 1000)); }
  void CallerSends(std::string_view bytes) {
    ASSERT_EQ(::send(sv_[0], bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  }
  std::string CallerReceives() {
    std::string out;
    char buf[4096];
    for (;;) {
      const ssize_t n = ::recv(sv_[0], buf, sizeof buf, MSG_DONTWAIT);
      if (n <= 0) return out;
      out.append(buf, static_cast<std::size_t>(n));
    }
  }
  static std::string ReadAll(Connection& c) {
    std::string out;
    while (c.InputWaiting()) out += static_cast<char>(c.ReadByte());
    return out;
  }
  int sv_[2] = {-1, -1};
};

TEST_F(CharsetLine, Cp437PassesEveryByteUnchangedBothWaysButFoldsEnter) {
  auto c = WithCallerCharset(Door(), CallerCharset::Cp437, false, {}, true);
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  c->Send(all);
  c->Flush();
  EXPECT_EQ(CallerReceives(), all);
  CallerSends(all);
  CallerSends(std::string("\r\0x\r\ny", 6));
  std::string expected = all;
  expected += "\rx\ry";
  EXPECT_EQ(ReadAll(*c), expected);
}

TEST_F(CharsetLine, Utf8TranslatesBothWaysAcrossReads) {
  auto c = WithCallerCharset(Door(), CallerCharset::Utf8, false, "\xc3");  // typed ahead, cut short
  c->Send("\xc9\xcd Men\xa3 \x1b[0m\xa4");
  c->Flush();
  EXPECT_EQ(CallerReceives(), "╔═ Menú \x1b[0mñ");
  CallerSends(
      "\xb1"
      "ma\xc3");  // the ñ typed ahead finishes here; the next one is cut by a read
  EXPECT_EQ(ReadAll(*c), "\xa4ma");
  CallerSends(
      "\xb1"
      "ana\r\n");
  EXPECT_EQ(ReadAll(*c),
            "\xa4"
            "ana\r");
  ::shutdown(sv_[0], SHUT_WR);
  EXPECT_TRUE(c->CarrierLost());
}

TEST_F(CharsetLine, OnAUtf8LineTheColoursArePcColoursAndTheTerminalGetsItsOwnBackAtTheEnd) {
  auto c = WithCallerCharset(Door(), CallerCharset::Utf8, false, {}, true);
  c->Send("\x1b[0m\x1b[2J\x1b[1;33m\xa4\x1b[");
  c->Send("mA");
  c->Flush();
  EXPECT_EQ(CallerReceives(), "\x1b[0;37;40m\x1b[2J\x1b[1;33mñ\x1b[0;37;40mA");
  c->Close();
  EXPECT_EQ(CallerReceives(), "\x1b[0m");
}

TEST_F(CharsetLine, OnAUtf8LineACp437CallersLettersAreKeys) {
  auto c = WithCallerCharset(Door(), CallerCharset::Utf8, false);
  CallerSends(
      "ma\xa4"
      "ana \xc3\xb1");
  EXPECT_EQ(ReadAll(*c),
            "ma\xa4"
            "ana \xa4");
}

TEST_F(CharsetLine, OnACp437LineAUtf8CallersLettersAreKeys) {
  auto c = WithCallerCharset(Door(), CallerCharset::Cp437, false);
  CallerSends(
      "ma\xc3\xb1"
      "ana \xa4");
  EXPECT_EQ(ReadAll(*c),
            "ma\xa4"
            "ana \xa4");
  CallerSends("\xc3");  // a glyph's byte alone in its read is that glyph
  EXPECT_EQ(ReadAll(*c), "\xc3");
}

// The probe goes out with its erase at once; the output and the keys wait for the answers, which
// the program's wait reads.
TEST_F(CharsetLine, TheProbeTellsUtf8FromCp437AndKeepsKeysTypedMeanwhile) {
  struct Case {
    const char* label;
    std::string answer;
    CallerCharset expected;
    std::string output;
    std::string typedAhead;
  } cases[] = {
      {"UTF-8 terminal", "\x1b[1;1R\x1b[1;2R", CallerCharset::Utf8, "\xc3\xba\x1b[0;37;40m", ""},
      {"code page 437 terminal", "\x1b[1;1Rq\x1b[1;4R", CallerCharset::Cp437, "\xa3\x1b[0m", "q"},
  };
  auto clock = MakeSystemClock();
  for (const auto& c : cases) {
    auto door = WithCharsetProbe(Door(), *clock, true);
    // ASCII goes out at once; from the first glyph byte on the output waits for the answers.
    door->Send("\x1b[HMen\xa3\x1b[0m");
    door->Flush();
    EXPECT_EQ(CallerReceives(), std::string(kCharsetProbe) + std::string(kCharsetProbeErase) + "\x1b[HMen")
        << c.label;
    EXPECT_FALSE(door->InputWaiting());
    CallerSends(c.answer);
    EXPECT_EQ(door->SettleCharset(kCharsetProbeMs), c.expected) << c.label;
    EXPECT_EQ(CallerReceives(), c.output) << c.label;
    EXPECT_EQ(ReadAll(*door), c.typedAhead) << c.label;
  }
}

TEST_F(CharsetLine, ATerminalThatNeverAnswersIsCp437AfterASecondWaitedInPiecesOrAtClose) {
  DrivenClock clock({2026, 12, 22, 23, 59, 59, 700});  // across midnight
  auto elapsedMs = [&] {
    const LocalDateTime t = clock.Now();
    return (t.second * 1000 + t.millisecond + 300) % 60000;
  };
  auto door = WithCharsetProbe(Door(), clock, true);
  CallerSends("ab");
  door->Send("x\xa4");
  EXPECT_EQ(door->SettleCharset(400), CallerCharset::Auto) << "a wait shorter than the probe's";
  EXPECT_EQ(elapsedMs(), 400);
  EXPECT_FALSE(door->InputWaiting()) << "no key before the answers";
  EXPECT_EQ(door->SettleCharset(5000), CallerCharset::Cp437);
  EXPECT_EQ(elapsedMs(), 1000) << "one second waited in all, no more";
  EXPECT_EQ(ReadAll(*door), "ab");
  EXPECT_EQ(CallerReceives(), std::string(kCharsetProbe) + std::string(kCharsetProbeErase) + "x\xa4");

  // Closed before the answers: what has come decides, and the output held goes out.
  auto closed = WithCharsetProbe(Door(), clock, true);
  CallerSends("\x1b[1;1R\x1b[1;2R");
  closed->Send("\xa4\x1b[0m");
  closed->Close();
  EXPECT_EQ(CallerReceives(),
            std::string(kCharsetProbe) + std::string(kCharsetProbeErase) + "ñ\x1b[0;37;40m\x1b[0m");
}

}  // namespace
}  // namespace platform
