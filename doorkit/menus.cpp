#include "doorkit/menus.h"

#include <algorithm>

#include "doorkit/input.h"
#include "doorkit/kit_text.h"
#include "doorkit/output.h"
#include "doorkit/platform/cp437.h"

namespace doorkit {

namespace {

struct BoxChars {
  std::string_view topLeft, horizontal, topRight, bottomRight, bottomLeft, vertical;
};

constexpr BoxChars kSingle{"┌"_cp, "─"_cp, "┐"_cp, "┘"_cp, "└"_cp, "│"_cp};
constexpr BoxChars kDoubleTop{"╒"_cp, "═"_cp, "╕"_cp, "╛"_cp, "╘"_cp, "│"_cp};
constexpr BoxChars kDoubleSide{"╓"_cp, "─"_cp, "╖"_cp, "╜"_cp, "╙"_cp, "║"_cp};
constexpr BoxChars kDouble{"╔"_cp, "═"_cp, "╗"_cp, "╝"_cp, "╚"_cp, "║"_cp};
constexpr std::string_view kBlock = "█"_cp;

const BoxChars& BoxStyle(int16_t style) {
  switch (style) {
    case kBoxDoubleTop:
      return kDoubleTop;
    case kBoxDoubleSide:
      return kDoubleSide;
    case kBoxDouble:
      return kDouble;
    default:
      return kSingle;
  }
}

// n copies of s; none for n <= 0 (a box narrower than its corners has no middle).
std::string Repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

std::string Blanks(int n) { return std::string(static_cast<std::size_t>(std::max(n, 0)), ' '); }

int16_t ForegroundNow(const DoorKit& kit) { return static_cast<int16_t>(kit.ansi.attribute % 16); }
int16_t BackgroundNow(const DoorKit& kit) { return static_cast<int16_t>(kit.ansi.attribute / 16); }

// The bar's ends sit in the blank margins of the choice's row; the cursor is left on the "<".
void MenuMarkRow(DoorKit& kit, int16_t row, int16_t leftCol, int16_t rightCol, std::string_view left,
                 std::string_view right) {
  MoveCursor(kit, row, leftCol);
  SendText(kit, left);
  MoveCursor(kit, row, rightCol);
  SendText(kit, right);
}

}  // namespace

void DrawBox(DoorKit& kit, int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t style,
             int16_t shadow) {
  if (kit.emulation == Emulation::Plain) return;
  const int16_t oldFg = ForegroundNow(kit);
  const int16_t oldBg = BackgroundNow(kit);
  const BoxChars& box = BoxStyle(style);
  const int w = right - left - 1;

  MoveCursor(kit, top, left);
  SendLine(kit, std::string(box.topLeft) + Repeat(box.horizontal, w) + std::string(box.topRight));
  // The inner rows follow each other through the line ends, each pushed over to the left edge.
  const std::string indent = left > 1 ? "\x1b[" + IntText(left - 1) + "C" : "";
  const std::string inner = indent + std::string(box.vertical) + Blanks(w) + std::string(box.vertical);
  for (int i = 0; i < bottom - top - 1; ++i) SendLine(kit, inner);
  MoveCursor(kit, bottom, left);
  SendLine(kit, std::string(box.bottomLeft) + Repeat(box.horizontal, w) + std::string(box.bottomRight));

  if (shadow != 0) {
    SetColor(kit, 8, 0);
    for (int row = top + 1; row <= bottom; ++row) {
      MoveCursor(kit, static_cast<int16_t>(row), static_cast<int16_t>(right + 1));
      SendText(kit, Repeat(kBlock, 2));
    }
    MoveCursor(kit, static_cast<int16_t>(bottom + 1), static_cast<int16_t>(left + 2));
    SendLine(kit, Repeat(kBlock, right - left + 1));
    SendText(kit, "\x1b[0m");
  }
  SetColor(kit, oldFg, oldBg);
}

void ListMenu(DoorKit& kit, std::string_view title, std::span<const std::string> items, int16_t count,
              int16_t& choice, int16_t fg, int16_t keyFg, int16_t bg, int16_t top, int16_t style,
              int16_t shadow) {
  const int available = static_cast<int>(std::min<std::size_t>(items.size(), 32767));
  count = static_cast<int16_t>(std::clamp<int>(count, 0, available));
  const auto choices = items.first(static_cast<std::size_t>(count));
  const int16_t oldFg = ForegroundNow(kit);
  const int16_t oldBg = BackgroundNow(kit);
  int width = 0;
  for (const auto& item : choices) width = std::max(width, static_cast<int>(item.size()));
  const auto c = static_cast<int16_t>((80 - width) / 2);  // column of the choices' hot keys, less one
  const auto r = static_cast<int16_t>(c + width);
  const auto markLeft = static_cast<int16_t>(c - 1);
  const auto markRight = static_cast<int16_t>(r + 2);
  const auto margin = static_cast<int16_t>(c - 2);

  SetColor(kit, fg, bg);
  DrawBox(kit, static_cast<int16_t>(c - 3), top, static_cast<int16_t>(r + 4),
          static_cast<int16_t>(top + count + 3), style, shadow);
  MoveCursor(kit, top, markLeft);
  SendText(kit, title);
  MoveCursor(kit, static_cast<int16_t>(top + 1), margin);
  SendText(kit, Blanks(width + 6));
  for (int16_t i = 1; i <= count; ++i) {
    const std::string& item = choices[static_cast<std::size_t>(i - 1)];
    MoveCursor(kit, static_cast<int16_t>(top + i + 1), margin);
    SendText(kit, Blanks(3));
    SetColor(kit, keyFg, bg);
    SendText(kit, std::string_view(item).substr(0, 1));
    SetColor(kit, fg, bg);
    SendText(kit, item.substr(std::min<std::size_t>(item.size(), 1)) +
                      Blanks(width - static_cast<int>(item.size()) + 3));
  }
  MoveCursor(kit, static_cast<int16_t>(top + count + 2), margin);
  SendText(kit, Blanks(width + 6));

  if (count < 1) {
    // Nothing to choose from: the empty box is shown and no key is waited for.
    choice = 0;
    SetColor(kit, oldFg, oldBg);
    return;
  }

  int16_t selected = 1;
  int16_t marked = 0;
  std::string key;  // none before the first turn
  for (;;) {
    if (marked != selected) {
      MenuMarkRow(kit, static_cast<int16_t>(top + marked + 1), markLeft, markRight, " ", " ");
      MenuMarkRow(kit, static_cast<int16_t>(top + selected + 1), markLeft, markRight, ">", "<\x1b[D");
      marked = selected;
    }
    // A hot key picks its choice and confirms it at once; a keypad digit that is also a hot key
    // has moved the bar already and picks its choice here, one turn later.
    for (int16_t i = 1; i <= count; ++i) {
      const std::string& item = choices[static_cast<std::size_t>(i - 1)];
      if (!key.empty() && !item.empty() && key == std::string_view(item).substr(0, 1)) {
        selected = i;
        key = "\r";
        break;
      }
    }
    if (key == "\r") break;

    WaitInput(kit);
    key = UpperAscii(PollKeyMapped(kit));
    if (key == kKeyUp || key == "8") {
      --selected;
    } else if (key == kKeyDown || key == "2") {
      ++selected;
    } else if (key == kKeyHome || key == "7") {
      selected = 1;
    } else if (key == kKeyEnd || key == "1") {
      selected = count;
    }
    if (selected < 1) selected = count;
    if (selected > count) selected = 1;
  }
  choice = selected;
  SetColor(kit, oldFg, oldBg);
}

}  // namespace doorkit
