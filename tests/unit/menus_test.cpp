#include "doorkit/menus.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "doorkit/input.h"
#include "doorkit/kit_text.h"
#include "doorkit/output.h"
#include "doorkit/platform/cp437.h"
#include "kit_fixture.h"

namespace {

using kittest::KitFixture;

std::string Times(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

std::string Blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// A kit in the given emulation (0 plain, 1 ANSI, 2 AVATAR), started, nothing sent yet.
void StartIn(KitFixture& f, int emulation) {
  f.texts.emulation = doorkit::IntText(emulation);
  f.Start();
  f.conn->sent.clear();
}

// ---- DrawBox --------------------------------------------------------------------------------

TEST(DrawBox, DoubleBoxInAnsiByteForByte) {
  KitFixture f;
  StartIn(f, 1);
  doorkit::DrawBox(f.kit, 10, 5, 30, 9, 4, 0);
  const std::string inner = "\x1b[9C" + std::string("║"_cp) + Blanks(19) + std::string("║"_cp) + "\r\n";
  const std::string expected = "\x1b[5;10H" + std::string("╔"_cp) + Times("═"_cp, 19) + std::string("╗"_cp) +
                               "\r\n" + inner + inner + inner +  //
                               "\x1b[9;10H" + std::string("╚"_cp) + Times("═"_cp, 19) + std::string("╝"_cp) +
                               "\r\n";
  EXPECT_EQ(f.conn->sent, expected);  // the colours were 7 on 0 and still are: no colour codes
  // The local screen shows the frame where the caller's terminal does.
  EXPECT_EQ(f.Row(5).substr(9, 21), std::string("╔"_cp) + Times("═"_cp, 19) + std::string("╗"_cp));
  for (int row = 6; row <= 8; ++row) {
    EXPECT_EQ(f.Row(row).substr(9, 21), std::string("║"_cp) + Blanks(19) + std::string("║"_cp))
        << "row " << row;
  }
  EXPECT_EQ(f.Row(9).substr(9, 21), std::string("╚"_cp) + Times("═"_cp, 19) + std::string("╝"_cp));
}

TEST(DrawBox, EachStyleUsesItsSixCharacters) {
  struct Case {
    int16_t style;
    std::string_view chars;  // top-left, horizontal, top-right, bottom-right, bottom-left, vertical
  } cases[] = {
      {1, "┌─┐┘└│"_cp}, {2, "╒═╕╛╘│"_cp}, {3, "╓─╖╜╙║"_cp},
      {4, "╔═╗╝╚║"_cp}, {0, "┌─┐┘└│"_cp}, {9, "┌─┐┘└│"_cp},
  };
  for (const auto& c : cases) {
    KitFixture f;
    StartIn(f, 1);
    doorkit::DrawBox(f.kit, 3, 2, 8, 5, c.style, 0);
    auto at = [&](int row, int col) { return static_cast<char>(f.kit.video.At(row, col).ch); };
    const std::string got{at(2, 3), at(2, 5), at(2, 8), at(5, 8), at(5, 3), at(3, 3)};
    EXPECT_EQ(got, c.chars) << "style " << c.style;
    EXPECT_EQ(at(4, 8), c.chars[5]) << "style " << c.style;
    EXPECT_EQ(at(5, 4), c.chars[1]) << "style " << c.style;
  }
}

TEST(DrawBox, ShadowInAnsiAndColoursRestored) {
  KitFixture f;
  StartIn(f, 1);
  doorkit::SetColor(f.kit, 15, 1);
  f.conn->sent.clear();
  doorkit::DrawBox(f.kit, 1, 2, 4, 4, 1, 1);
  const std::string block = std::string("█"_cp);
  const std::string expected = "\x1b[2;1H" + std::string("┌──┐"_cp) + "\r\n" +  //
                               std::string("│  │"_cp) + "\r\n" +  // left at column 1: no cursor-forward
                               "\x1b[4;1H" + std::string("└──┘"_cp) + "\r\n" +  //
                               "\x1b[30m\x1b[40m" +  // dark grey on black from white on blue
                               "\x1b[3;5H" + block + block + "\x1b[4;5H" + block + block +  //
                               "\x1b[5;3H" + Times(block, 4) + "\r\n" + "\x1b[0m" +         //
                               "\x1b[1m\x1b[37m\x1b[44m";  // white on blue again
  EXPECT_EQ(f.conn->sent, expected);
  EXPECT_EQ(f.kit.ansi.attribute, 0x1F);

  // Shadow cells: two columns right of the box from its second row, and the row below it shifted
  // two columns right; the box's own top row has none.
  for (auto [row, col] : {std::pair{3, 5}, {3, 6}, {4, 5}, {4, 6}, {5, 3}, {5, 4}, {5, 5}, {5, 6}}) {
    EXPECT_EQ(f.kit.video.At(row, col).ch, 0xDB) << row << "," << col;
    EXPECT_EQ(f.kit.video.At(row, col).attr, 0x08) << row << "," << col;
  }
  for (auto [row, col] : {std::pair{2, 5}, {5, 1}, {5, 2}, {5, 7}}) {
    EXPECT_NE(f.kit.video.At(row, col).ch, 0xDB) << row << "," << col;
  }
  EXPECT_EQ(f.kit.video.At(3, 2).attr, 0x1F);  // the inside painted in the caller's colours
}

TEST(DrawBox, ShadowInAvatarUsesAvatarPositionsAndAnsiMoves) {
  KitFixture f;
  StartIn(f, 2);
  doorkit::SetColor(f.kit, 14, 1);
  f.conn->sent.clear();
  doorkit::DrawBox(f.kit, 3, 1, 6, 3, 3, 1);
  const std::string block = std::string("█"_cp);
  const std::string expected =
      std::string("\x16\x08\x01\x03") + std::string("╓──╖"_cp) + "\r\n" + "\x1b[2C" + std::string("║  ║"_cp) +
      "\r\n" +  // cursor-forward is ANSI here too
      std::string("\x16\x08\x03\x03") + std::string("╙──╜"_cp) + "\r\n" + std::string("\x16\x01\x08", 3) +  //
      std::string("\x16\x08\x02\x07") + block + block +                                                     //
      std::string("\x16\x08\x03\x07") + block + block +                                                     //
      std::string("\x16\x08\x04\x05") + Times(block, 4) + "\r\n" + "\x1b[0m" + std::string("\x16\x01\x1e");
  EXPECT_EQ(f.conn->sent, expected);
  EXPECT_EQ(f.Row(2).substr(2, 6), std::string("║  ║"_cp) + block + block);
  EXPECT_EQ(f.Row(4).substr(4, 4), Times(block, 4));
  EXPECT_EQ(f.kit.ansi.attribute, 0x1E);
}

TEST(DrawBox, PlainTextSendsNothing) {
  KitFixture f;
  StartIn(f, 0);
  doorkit::DrawBox(f.kit, 10, 5, 30, 9, 4, 1);
  EXPECT_EQ(f.conn->sent, "");
}

// ---- ListMenu -------------------------------------------------------------------------------

// The game's main menu: its title, six choices "1)" to "6)" and its colours and place.
const std::array<std::string, 6> kMainItems = {
    "1) Jugar el turno de hoy", "2) Jugar turnos pasados", "3) Adelantar turnos",
    "4) Instrucciones",         "5) Ver Puntuaciones",     "6) Volver a Club Quorvel",
};
// The longest choice has 24 characters: choices from column 28, box columns 25-56, rows 10-19,
// the bar's ">" at column 27 and "<" at column 54, choice i on row 11 + i.
constexpr int kBarLeft = 27;
constexpr int kBarRight = 54;

int16_t RunMainMenu(KitFixture& f, std::span<const std::string> items = kMainItems) {
  int16_t choice = -1;
  doorkit::ListMenu(f.kit, " Menú principal "_cp, items, static_cast<int16_t>(items.size()), choice, 11, 14,
                    1, 10, 2, 0);
  return choice;
}

// The choice whose row shows the bar; 0 for none, -1 when markers stand on more than one row.
int BarChoice(const KitFixture& f, int count) {
  int found = 0;
  for (int i = 1; i <= count; ++i) {
    const bool left = f.kit.video.At(11 + i, kBarLeft).ch == '>';
    const bool right = f.kit.video.At(11 + i, kBarRight).ch == '<';
    if (left != right) return -1;
    if (left) found = found == 0 ? i : -1;
  }
  return found;
}

TEST(ListMenu, SmallMenuInAnsiByteForByte) {
  KitFixture f;
  StartIn(f, 1);
  const std::array<std::string, 2> items = {std::string("1) Sí"_cp), "2) No"};
  f.conn->Type("\r");
  int16_t choice = -1;
  doorkit::ListMenu(f.kit, " T ", items, 2, choice, 11, 14, 1, 3, 1, 0);
  EXPECT_EQ(choice, 1);
  // Longest choice 5 characters: c = 37, r = 42; the box spans columns 34-46 and rows 3-8.
  const std::string inner = "\x1b[33C" + std::string("│"_cp) + Blanks(11) + std::string("│"_cp) + "\r\n";
  const std::string expected =
      std::string("\x1b[1m\x1b[36m\x1b[44m") +  // light cyan on blue from light grey on black
      "\x1b[3;34H" + std::string("┌"_cp) + Times("─"_cp, 11) + std::string("┐"_cp) + "\r\n" +  //
      inner + inner + inner + inner +                                                          //
      "\x1b[8;34H" + std::string("└"_cp) + Times("─"_cp, 11) + std::string("┘"_cp) + "\r\n" +  //
      "\x1b[3;36H T " +                                                    // title on the border
      "\x1b[4;35H" + Blanks(11) +                                          //
      "\x1b[5;35H   \x1b[33m1\x1b[36m" + std::string(") Sí"_cp) + "   " +  //
      "\x1b[6;35H   \x1b[33m2\x1b[36m) No   " +                            //
      "\x1b[7;35H" + Blanks(11) +                                          //
      "\x1b[4;36H \x1b[4;44H " +        // the markers of "row 0" blanked: the blank row under the title
      "\x1b[5;36H>\x1b[5;44H<\x1b[D" +  // the bar on choice 1, the cursor left on its "<"
      "\x1b[0m\x1b[37m";                // light grey on black again
  EXPECT_EQ(f.conn->sent, expected);
  EXPECT_EQ(f.kit.ansi.attribute, 0x07);
}

TEST(ListMenu, MainMenuOnTheLocalScreen) {
  for (int emulation : {1, 2}) {
    SCOPED_TRACE("emulation " + std::to_string(emulation));
    KitFixture f;
    StartIn(f, emulation);
    const int before = f.kit.ansi.attribute;  // the AVATAR clear leaves cyan
    f.console->keys.push_back({std::string(doorkit::kKeyDown), false});
    f.conn->Type("\r");
    EXPECT_EQ(RunMainMenu(f), 2);

    auto at = [&](int row, int col) { return f.kit.video.At(row, col); };
    EXPECT_EQ(at(10, 25).ch, static_cast<uint8_t>("╒"_cp[0]));
    EXPECT_EQ(at(10, 56).ch, static_cast<uint8_t>("╕"_cp[0]));
    EXPECT_EQ(at(19, 25).ch, static_cast<uint8_t>("╘"_cp[0]));
    EXPECT_EQ(at(19, 56).ch, static_cast<uint8_t>("╛"_cp[0]));
    EXPECT_EQ(at(15, 25).ch, static_cast<uint8_t>("│"_cp[0]));
    EXPECT_EQ(f.Row(10).substr(26, 16), " Menú principal "_cp);
    for (int i = 1; i <= 6; ++i) {
      const std::string& item = kMainItems[static_cast<std::size_t>(i - 1)];
      EXPECT_EQ(f.Row(11 + i).substr(28, item.size()), item) << "choice " << i;
      EXPECT_EQ(at(11 + i, 29).attr, 0x1E) << "hot key of choice " << i;  // yellow on blue
      EXPECT_EQ(at(11 + i, 30).attr, 0x1B) << "choice " << i;             // light cyan on blue
    }
    EXPECT_EQ(at(11, 40).attr, 0x1B);  // the blank rows above and below the choices
    EXPECT_EQ(at(18, 40).attr, 0x1B);
    // The bar moved from choice 1 to 2: the old row's markers are blanks again.
    EXPECT_EQ(BarChoice(f, 6), 2);
    EXPECT_EQ(at(13, kBarLeft).attr, 0x1B);
    EXPECT_EQ(f.kit.video.cursorRow, 13);  // resting on the "<"
    EXPECT_EQ(f.kit.video.cursorColumn, kBarRight);
    EXPECT_EQ(f.kit.ansi.attribute, before);
  }
}

struct Press {
  bool local;  // the sysop's keyboard, else the caller's bytes
  std::string bytes;
};
Press Local(std::string_view key) { return {true, std::string(key)}; }
Press Caller(std::string_view bytes) { return {false, std::string(bytes)}; }

const std::array<std::string, 2> kLetterItems = {std::string("S) Sí"_cp), "N) No"};

TEST(ListMenu, KeyScripts) {
  const std::string down = "\x1b[B", up = "\x1b[A", home = "\x1b[H", end = "\x1b[K";
  struct Case {
    const char* name;
    std::vector<Press> keys;  // local keys are read before the caller's, so they come first here
    int16_t choice;
    int bar;  // the choice the bar stands on at the end
    std::span<const std::string> items = kMainItems;
  } cases[] = {
      {"Enter takes the first choice", {Caller("\r")}, 1, 1},
      {"a hot key returns at once, the bar unmoved", {Caller("3")}, 3, 1},
      {"a hot key after moving", {Caller(down), Caller("5")}, 5, 2},
      {"down five times reaches 6",
       {Local(doorkit::kKeyDown), Local(doorkit::kKeyDown), Local(doorkit::kKeyDown),
        Local(doorkit::kKeyDown), Local(doorkit::kKeyDown), Caller("\r")},
       6,
       6},
      {"down six times wraps to 1",
       {Local(doorkit::kKeyDown), Local(doorkit::kKeyDown), Local(doorkit::kKeyDown),
        Local(doorkit::kKeyDown), Local(doorkit::kKeyDown), Local(doorkit::kKeyDown), Caller("\r")},
       1,
       1},
      {"the caller's down", {Caller(down + down + "\r")}, 3, 3},
      {"the caller's up wraps from 1 to 6", {Caller(up + "\r")}, 6, 6},
      {"the local up wraps, then up again",
       {Local(doorkit::kKeyUp), Local(doorkit::kKeyUp), Local("\r")},
       5,
       5},
      {"local end and home",
       {Local(doorkit::kKeyEnd), Local(doorkit::kKeyHome), Local(doorkit::kKeyDown), Local("\r")},
       2,
       2},
      {"the caller's end, then home", {Caller(end + "\r")}, 6, 6},
      {"the caller's home", {Caller(down + down + home + "\r")}, 1, 1},
      {"both sides", {Local(doorkit::kKeyDown), Caller(down + down + "\r")}, 4, 4},
      {"keypad 8 goes up", {Caller("8\r")}, 6, 6},
      {"keypad 7 goes home", {Caller(down + down + "7\r")}, 1, 1},
      // Keypad digits that are also hot keys move the bar and then pick their own choice.
      {"keypad 2 moves down, then picks 2", {Caller("2")}, 2, 2},
      {"keypad 1 goes to the end, then picks 1", {Caller("1")}, 1, 6},
      {"keys that select nothing",
       {Local(doorkit::kKeyLeft), Local(doorkit::kKeyRight), Local(std::string("\0I", 2)),
        Caller("x\x1b[C\x1bOZ\x1b[D"), Caller(down + "\r")},
       2,
       2},
      {"a letter hot key in lower case", {Caller("n")}, 2, 1, kLetterItems},
      {"keypad digits move letter menus", {Caller("1\r")}, 2, 2, kLetterItems},
      {"keypad 2 on a letter menu", {Caller("22\r")}, 1, 1, kLetterItems},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KitFixture f;
    StartIn(f, 1);
    for (const auto& key : c.keys) {
      if (key.local) {
        f.console->keys.push_back({key.bytes, false});
      } else {
        f.conn->Type(key.bytes);
      }
    }
    EXPECT_EQ(RunMainMenu(f, c.items), c.choice);
    if (c.items.size() == kMainItems.size()) {
      EXPECT_EQ(BarChoice(f, 6), c.bar);
    }
    EXPECT_TRUE(f.conn->incoming.empty()) << "keys left unread: " << f.conn->incoming.size();
  }
}

TEST(ListMenu, AHotKeyReadsNothingFurtherAndTheFirstMatchingChoiceWins) {
  KitFixture f;
  StartIn(f, 1);
  f.conn->Type("34");
  EXPECT_EQ(RunMainMenu(f), 3);
  ASSERT_EQ(f.conn->incoming.size(), 1u);
  EXPECT_EQ(f.conn->incoming.front(), '4');

  KitFixture g;
  StartIn(g, 1);
  const std::array<std::string, 3> twice = {"A) uno", "B) dos", "B) tres"};
  g.conn->Type("b");
  EXPECT_EQ(RunMainMenu(g, twice), 2);
}

TEST(ListMenu, PlainTextDrawsTheChoicesWithoutAFrame) {
  KitFixture f;
  StartIn(f, 0);
  f.conn->Type("4");
  EXPECT_EQ(RunMainMenu(f), 4);
  const std::string& sent = f.conn->sent;
  for (const auto& item : kMainItems) EXPECT_NE(sent.find(item.substr(1)), std::string::npos) << item;
  for (std::string_view frame : {"╒"_cp, "═"_cp, "│"_cp, "╛"_cp}) {
    EXPECT_EQ(sent.find(frame), std::string::npos);
  }
  EXPECT_EQ(sent.find('\x1b'), sent.find("\x1b[D"));  // no colour or position codes but the bar's cursor-left
}

TEST(ListMenu, WaitsUnderTheKitsSupervision) {
  // Nobody presses a key: the inactivity limit ends the call from inside the menu.
  KitFixture f;
  StartIn(f, 1);
  EXPECT_THROW(RunMainMenu(f), doorkit::DoorExit);
  EXPECT_NE(f.conn->sent.find("User inactivity timeout"), std::string::npos);

  // The carrier drops while the menu waits.
  KitFixture g;
  StartIn(g, 1);
  g.conn->lost = true;
  EXPECT_THROW(RunMainMenu(g), doorkit::DoorExit);
}

TEST(ListMenu, NoChoicesGivesZeroWithoutWaiting) {
  KitFixture f;
  StartIn(f, 1);
  const std::vector<std::string> none;
  int16_t choice = -1;
  doorkit::ListMenu(f.kit, " Vacío "_cp, none, 3, choice, 11, 14, 1, 10, 2, 0);  // count cut to the items
  EXPECT_EQ(choice, 0);
  EXPECT_EQ(f.kit.ansi.attribute, 0x07);
}

}  // namespace
