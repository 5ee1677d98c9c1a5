// The caller's steps through the game that many whole-program tests take on the way to what
// they look at.
#pragma once

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "doorkit/platform/cp437.h"
#include "tests/support/door_process.h"

namespace qvtest {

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
