// Drop files and screen comparisons shared by the whole-program tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/door_process.h"
#include "tests/support/game_steps.h"

namespace e2e {

using qvtest::GiveUpAPuzzle;
using qvtest::kMenuTitle;
using qvtest::PlayOneGame;

// Chooses 6 at the menu and goes on through whatever the door shows on the way out (the top ten
// and the league's bulletins wait for a key each) until it ends.
inline qvtest::ExitStatus LeaveTheMenu(qvtest::DoorProcess& door) {
  door.SendCaller("6");
  for (int i = 0;
       i < 10 && !door.WaitUntil([&] { return !door.Running(); }, std::chrono::milliseconds(500), "the end");
       ++i) {
    door.SendCaller("x");
  }
  return door.WaitExit();
}

using qvtest::DoorSys;

// A DOOR32.SYS for a caller on a socket at descriptor handle.
inline std::string Door32Sys(std::string_view name, int handle, std::string_view minutes = "45",
                             std::string_view emulation = "1", int commType = 2) {
  return std::to_string(commType) + "\r\n" + std::to_string(handle) +
         "\r\n38400\r\nQuorvel Test BBS\r\n7\r\n" + std::string(name) + "\r\nalias\r\n100\r\n" +
         std::string(minutes) + "\r\n" + std::string(emulation) + "\r\n1\r\n";
}

// Where UTF-8 slipped onto the caller's line (a text written without its code page 437
// conversion): a box-drawing or block character (E2 94..96 ..) or a Spanish letter (C3 A0..BF).
// The game's own bytes never hold those pairs: 0xE2 is Γ, and ├ (0xC3) is never followed by a
// letter. Returns npos when there is none.
// The character-set probe at the start of a call (a UTF-8 "═" between two position requests) is
// the one place where UTF-8 is meant to be there: it is passed over.
inline std::size_t Utf8OnTheLine(std::string_view bytes) {
  constexpr std::string_view kProbe = "\x1b[6n\xE2\x95\x90\x1b[6n";
  const std::size_t probe = bytes.find(kProbe);
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
    if (i == probe) {
      i += kProbe.size() - 1;
      continue;
    }
    const auto a = static_cast<uint8_t>(bytes[i]), b = static_cast<uint8_t>(bytes[i + 1]);
    if (a == 0xE2 && b >= 0x94 && b <= 0x96) return i;
    if (a == 0xC3 && b >= 0xA0 && b <= 0xBF) return i;
  }
  return std::string_view::npos;
}

// The text window (rows 1 to 23) of the caller's screen cell by cell against the sysop's.
inline ::testing::AssertionResult SameTextWindow(const qvtest::ScreenOracle& caller,
                                                 const qvtest::ScreenOracle& console) {
  for (int row = 1; row <= 23; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const auto a = caller.Cell(row, column);
      const auto b = console.Cell(row, column);
      if (!(a == b)) {
        return ::testing::AssertionFailure()
               << "row " << row << " column " << column << ": caller " << int(a.ch) << "/" << int(a.attr)
               << ", console " << int(b.ch) << "/" << int(b.attr) << "\ncaller:\n"
               << caller.Dump() << "\nconsole:\n"
               << console.Dump();
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// The attribute of every cell of a run of text on one row.
inline ::testing::AssertionResult RunHasAttribute(const qvtest::ScreenOracle& screen, std::string_view text,
                                                  uint8_t attr) {
  const auto at = screen.Find(text);
  if (!at) return ::testing::AssertionFailure() << "no \"" << text << "\" on\n" << screen.Dump();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto cell = screen.Cell(at->row, at->column + static_cast<int>(i));
    if (cell.attr != attr) {
      return ::testing::AssertionFailure()
             << "\"" << text << "\" column " << at->column + static_cast<int>(i) << " has attribute "
             << int(cell.attr) << ", not " << int(attr) << "\n"
             << screen.Dump();
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace e2e
