// The caller's steps through the game that many whole-program tests take on the way to what
// they look at.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "doorkit/platform/cp437.h"
#include "tests/support/door_process.h"

namespace qvtest {

// A DOOR.SYS of 20 lines for a remote caller.
inline std::string DoorSys(std::string_view name, std::string_view location = "Madrid",
                           std::string_view minutes = "45", std::string_view graphics = "GR",
                           std::string_view port = "COM1:") {
  const std::vector<std::string_view> lines = {
      port,     "38400",    "8",        "1",      "N",   "Y",  "Y",          "Y",    "Y",     name,
      location, "555-1234", "555-4321", "secret", "100", "12", "12-20-2026", "3600", minutes, graphics};
  std::string out;
  for (auto line : lines) {
    out += line;
    out += "\r\n";
  }
  return out;
}

// The main menu's title on its box: the door has started and is at home.
inline const std::string kMenuTitle = std::string(" Men\xA3 principal ");

// From the main menu into a puzzle, given up at once: the game's end (the score file's update and
// the bulletins, then the score card) comes next.
inline ::testing::AssertionResult GiveUpAPuzzle(DoorProcess& door) {
  using namespace std::chrono_literals;
  door.SendCaller("1");
  if (auto r = door.WaitForCaller(" Presione C para empezar partida ", 20s); !r) return r;
  door.SendCaller("c");
  if (auto r = door.WaitForCaller(" Escriba una palabra > "); !r) return r;
  door.SendCaller("d\r");
  if (auto r = door.WaitForCaller(" ¿Salir?  (S)í o (N)o "_cp); !r) return r;
  door.SendCaller("s");
  return ::testing::AssertionSuccess();
}

// From the main menu through one puzzle, given up at once, and its score card back to the menu:
// the score file's update and the bulletins happen on the way.
inline ::testing::AssertionResult PlayOneGame(DoorProcess& door) {
  using namespace std::chrono_literals;
  if (auto r = GiveUpAPuzzle(door); !r) return r;
  if (auto r = door.WaitForCaller("SUS PUNTOS", 20s); !r) return r;
  if (auto r = door.WaitForCaller("Déle a cualquier tecla para sequir"_cp, 20s); !r) return r;
  door.SendCaller("x");
  return door.WaitForCaller(kMenuTitle, 20s);
}

}  // namespace qvtest
