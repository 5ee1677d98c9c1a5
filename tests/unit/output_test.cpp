#include "doorkit/output.h"

#include <gtest/gtest.h>

#include "doorkit/kit_text.h"
#include "doorkit/platform/cp437.h"
#include "kit_fixture.h"

namespace {

using doorkit::ColorCode;
using kittest::KitFixture;

struct ColorCase {
  int emulation;
  int attribute;
  int16_t fg, bg;
  std::string expected;
};

TEST(OutputColor, MinimalSequencesAgainstTheLocalAttribute) {
  const ColorCase cases[] = {
      {1, 0x1F, 7, 1, "\x1b[0m\x1b[37m\x1b[44m"},   // bright to normal resets, which blacks the background
      {1, 0x07, 15, 1, "\x1b[1m\x1b[37m\x1b[44m"},  // normal to bright
      {1, 0x07, 7, 0, ""},                          // nothing changes
      {1, 0x07, 4, 0, "\x1b[31m"},                  // PC red is ANSI 31
      {1, 0x0E, 14, 1, "\x1b[44m"},                 // background only
      {1, 0x1E, 6, 0, "\x1b[0m\x1b[33m"},           // the reset already gave the black background
      {1, 0x87, 7, 0, "\x1b[40m"},                  // a blinking attribute always gets its background
      {2, 0x07, 14, 1, std::string("\x16\x01\x1e")},
      {2, 0x1E, 14, 1, ""},
      {0, 0x07, 14, 1, ""},
  };
  for (const auto& c : cases) {
    KitFixture f;
    f.kit.emulation = doorkit::EmulationOf(c.emulation);
    f.kit.ansi.attribute = c.attribute;
    EXPECT_EQ(ColorCode(f.kit, c.fg, c.bg), c.expected)
        << "emulation " << c.emulation << " attribute " << c.attribute << " -> " << c.fg << "/" << c.bg;
  }
}

TEST(OutputColor, SetColorMovesTheModelWithTheCaller) {
  KitFixture f;
  f.texts.emulation = "1";
  f.Start();
  doorkit::SetColor(f.kit, 14, 4);
  EXPECT_EQ(f.kit.ansi.attribute, 0x4E);
  EXPECT_EQ(f.conn->sent, "\x1b[1m\x1b[33m\x1b[41m");
  f.conn->sent.clear();
  doorkit::SetColor(f.kit, 14, 4);  // already in force: nothing sent
  EXPECT_EQ(f.conn->sent, "");
}

TEST(OutputColor, PlainTextSendsNothingAndKeepsTheAttribute) {
  KitFixture f;
  f.texts.emulation = "0";
  f.Start();
  const int before = f.kit.ansi.attribute;
  doorkit::SetColor(f.kit, 14, 1);
  EXPECT_EQ(f.conn->sent, "");
  EXPECT_EQ(f.kit.ansi.attribute, before);
}

// Drawn art's codes: the parts in a fixed order, PC colours mapped to the terminal's, and the
// same bytes whatever the current attribute; the local screen follows them.
TEST(OutputColor, ArtCodesAreFixedAndMoveTheLocalScreen) {
  struct Case {
    doorkit::AnsiColor color;
    std::string expected;
  };
  const Case cases[] = {
      {{.reset = true}, "\x1b[0m"},
      {{.bold = true}, "\x1b[1m"},
      {{.reset = true, .fg = 2}, "\x1b[0;32m"},
      {{.bold = true, .fg = 0}, "\x1b[1;30m"},
      {{.fg = 4, .bg = 1}, "\x1b[31;44m"},
      {{.reset = true, .bold = true, .fg = 6, .bg = 4}, "\x1b[0;1;33;41m"},
  };
  for (const Case& c : cases) EXPECT_EQ(doorkit::AnsiColorCode(c.color), c.expected) << c.expected.substr(1);
  EXPECT_EQ(doorkit::AnsiRightCode(13) + doorkit::AnsiUpCode(1), "\x1b[13C\x1b[1A");
  EXPECT_EQ(doorkit::AnsiPageStartCode(), "\x1b[?7h\x1b[40m\x1b[2J");

  for (int emulation : {1, 2}) {
    KitFixture f;
    f.texts.emulation = doorkit::IntText(emulation);
    f.Start();
    doorkit::SetColor(f.kit, 14, 1);
    f.conn->sent.clear();
    doorkit::MoveCursor(f.kit, 3, 1);
    f.conn->sent.clear();
    const std::string art = doorkit::AnsiColorCode({.reset = true, .fg = 2}) + "1." +
                            doorkit::AnsiRightCode(3) +
                            doorkit::AnsiColorCode({.bold = true, .fg = 4, .bg = 1}) + "x";
    doorkit::SendText(f.kit, art);
    EXPECT_EQ(f.conn->sent, art) << "emulation " << emulation;
    EXPECT_EQ(f.kit.video.At(3, 1).attr, 0x02) << "emulation " << emulation;
    EXPECT_EQ(f.kit.video.At(3, 6).ch, 'x') << "emulation " << emulation;
    EXPECT_EQ(f.kit.video.At(3, 6).attr, 0x1C) << "emulation " << emulation;
  }
}

struct MoveCase {
  int emulation;
  int16_t fromRow, fromCol, row, col;
  std::string expected;
  int endRow, endCol;
};

TEST(OutputCursor, MoveCursorInEachEmulation) {
  const MoveCase cases[] = {
      {1, 1, 1, 5, 10, "\x1b[5;10H", 5, 10},
      {2, 1, 1, 5, 10, std::string("\x16\x08\x05\x0a"), 5, 10},
      {0, 1, 1, 3, 5, "\r\n\r\n    ", 3, 5},  // down with line ends, right with blanks
      {0, 2, 7, 4, 3, "\r\n\r\n  ", 4, 3},    // the line ends went back to column 1
      {0, 4, 7, 2, 3, "", 4, 7},              // up or left is not possible
      {0, 4, 3, 2, 9, "      ", 4, 9},
  };
  for (const auto& c : cases) {
    KitFixture f;
    f.texts.emulation = doorkit::IntText(c.emulation);
    f.Start();
    f.kit.ansi.row = c.fromRow;
    f.kit.ansi.column = c.fromCol;
    doorkit::MoveCursor(f.kit, c.row, c.col);
    EXPECT_EQ(f.conn->sent, c.expected) << "emulation " << c.emulation;
    EXPECT_EQ(f.kit.ansi.row, c.endRow);
    EXPECT_EQ(f.kit.ansi.column, c.endCol);
  }
}

TEST(OutputCursor, CenterTextPrefixes) {
  const std::string twenty(20, 'x');
  KitFixture f;
  f.kit.ansi.row = 7;
  f.kit.emulation = doorkit::Emulation::Ansi;
  EXPECT_EQ(doorkit::CenterText(f.kit, twenty), "\x1b[29C" + twenty);
  EXPECT_EQ(doorkit::CenterText(f.kit, std::string(78, 'x')), "\x1b[0C" + std::string(78, 'x'));
  EXPECT_EQ(doorkit::CenterText(f.kit, std::string(79, 'x')), std::string(79, 'x'));
  f.kit.emulation = doorkit::Emulation::Avatar;
  EXPECT_EQ(doorkit::CenterText(f.kit, twenty), std::string("\x16\x08\x07\x1e") + twenty);
  EXPECT_EQ(doorkit::CenterText(f.kit, std::string(80, 'x')), std::string(80, 'x'));
  f.kit.emulation = doorkit::Emulation::Plain;
  EXPECT_EQ(doorkit::CenterText(f.kit, twenty), "\r" + std::string(30, ' ') + twenty);
  EXPECT_EQ(doorkit::CenterText(f.kit, std::string(90, 'x')), std::string(90, 'x'));
}

TEST(OutputCursor, CenteredTextLandsInTheMiddleOfTheLocalScreen) {
  for (int emulation : {0, 1, 2}) {
    KitFixture f;
    f.texts.emulation = doorkit::IntText(emulation);
    f.Start();
    doorkit::MoveCursor(f.kit, 5, 1);
    doorkit::SendText(f.kit, doorkit::CenterText(f.kit, std::string(20, 'x')));
    const std::string row = f.Row(5);
    EXPECT_EQ(row.find('x'), emulation == 0 ? 30u : 29u) << "emulation " << emulation;
  }
}

TEST(OutputText, IntTextAndTheRepeaters) {
  EXPECT_EQ(doorkit::IntText(0), "0");
  EXPECT_EQ(doorkit::IntText(-32768), "-32768");
  EXPECT_EQ(doorkit::IntText(1531), "1531");
  KitFixture f;
  f.Start();
  doorkit::NewLines(f.kit, 0);
  doorkit::NewLines(f.kit, -3);
  EXPECT_EQ(f.conn->sent, "");
  doorkit::NewLines(f.kit, 2);
  doorkit::BackSpaces(f.kit, 2);
  doorkit::CursorLeft(f.kit, 3);
  doorkit::CursorRight(f.kit, 12);
  EXPECT_EQ(f.conn->sent, "\r\n\r\n\b \b\b \b\x1b[3D\x1b[12C");
}

TEST(OutputText, EveryByteGoesUnchangedToTheCallerAndToTheLocalScreen) {
  KitFixture f;
  f.Start();
  std::string all;
  for (int b = 0x20; b < 0x100; ++b) all += static_cast<char>(b);
  doorkit::SendText(f.kit, all.substr(0, 80));
  EXPECT_EQ(f.conn->sent, all.substr(0, 80));
  EXPECT_EQ(f.Row(1), all.substr(0, 80));
  f.conn->sent.clear();
  doorkit::SendRemote(f.kit, "only remote");
  doorkit::ShowLocal(f.kit, "\r\nonly local");
  EXPECT_EQ(f.conn->sent, "only remote");
  EXPECT_EQ(f.Row(3).substr(0, 10), "only local");  // the full row wrapped the cursor to row 2
  EXPECT_EQ(f.kit.video.cursorRow, 3);
  EXPECT_EQ(f.kit.video.cursorColumn, 11);
}

// A field's echo (a letter; a backspace's blanks with the cursor put back) goes out whole at its
// first flush, and leaves the caller's bytes and both screens as the steps it stands for would.
TEST(OutputText, AnEchoIsOnePieceAndLeavesTheScreensAsItsSteps) {
  struct Case {
    int emulation;
    std::string text;
    int16_t cursorCol;
  };
  const Case cases[] = {{1, "a", -1},  {1, "  ", 25}, {2, "a", -1},
                        {2, "  ", 25}, {0, "a", -1},  {0, "  ", 25}};
  for (const Case& c : cases) {
    KitFixture echo, steps;
    for (KitFixture* f : {&echo, &steps}) {
      f->texts.emulation = doorkit::IntText(c.emulation);
      f->Start();
      doorkit::MoveCursor(f->kit, 21, 2);
      doorkit::SetColor(f->kit, 15, 2);
      f->conn->sent.clear();
      f->conn->flushedAt.clear();
    }
    doorkit::EchoAt(echo.kit, 21, 25, 11, 0, c.text, c.cursorCol);
    doorkit::MoveCursor(steps.kit, 21, 25);
    doorkit::SetColor(steps.kit, 11, 0);
    doorkit::SendText(steps.kit, c.text);
    if (c.cursorCol >= 0) doorkit::MoveCursor(steps.kit, 21, c.cursorCol);
    const std::string what = "emulation " + std::to_string(c.emulation) + " \"" + c.text + "\"";
    EXPECT_EQ(echo.conn->sent, steps.conn->sent) << what;
    ASSERT_FALSE(echo.conn->flushedAt.empty()) << what;
    EXPECT_EQ(echo.conn->flushedAt.front(), echo.conn->sent.size()) << what;
    EXPECT_EQ(echo.kit.ansi.row, steps.kit.ansi.row) << what;
    EXPECT_EQ(echo.kit.ansi.column, steps.kit.ansi.column) << what;
    EXPECT_EQ(echo.kit.ansi.attribute, steps.kit.ansi.attribute) << what;
    EXPECT_EQ(echo.Row(21), steps.Row(21)) << what;
  }
}

TEST(OutputText, LocalModeStillDrawsAndRefreshesTheClock) {
  KitFixture f;
  f.texts.portNumber = "0";
  f.hint.byHand = true;
  f.Start();
  EXPECT_EQ(f.kit.connection, nullptr);
  f.clock->AdvanceMs(5 * 60 * 1000);
  doorkit::SendText(f.kit, "hola");
  EXPECT_EQ(f.Row(1).substr(0, 4), "hola");
  EXPECT_EQ(f.Row(25).substr(71, 9), " 25 Min. ");
}

TEST(OutputText, ClearScreenInEachEmulation) {
  for (int emulation : {0, 1, 2}) {
    KitFixture f;
    f.texts.emulation = doorkit::IntText(emulation);
    f.Start();
    doorkit::SetColor(f.kit, 14, 1);
    doorkit::SendText(f.kit, "abc");
    f.conn->sent.clear();
    doorkit::ClearScreen(f.kit);
    // ESC [ 2 J does not home an xterm's cursor: the home follows it outright.
    EXPECT_EQ(f.conn->sent, emulation == 1 ? "\x1b[0m\x1b[2J\x1b[H" : "\f");
    EXPECT_EQ(f.kit.ansi.attribute, emulation == 1 ? 7 : 3);
    EXPECT_EQ(f.Row(1), std::string(80, ' '));
    EXPECT_EQ(f.kit.ansi.row, 1);
    EXPECT_EQ(f.kit.ansi.column, 1);
    EXPECT_EQ(f.Row(25).substr(1, 8), "Ana Test");  // the status rows are redrawn
  }
}

}  // namespace
