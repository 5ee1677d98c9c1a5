// The game's command line: empty, SETUP, or a drop-file path with an optional "/" and IRQ number.
#pragma once

#include <string>
#include <string_view>

namespace game {

struct CommandLine {
  std::string upper;   // the whole tail, upper-cased
  bool setup = false;  // exactly "SETUP"
  // The text before the IRQ suffix, unchanged (blanks kept); the whole tail when there is none.
  // A DOS path (with a backslash, or "/n" alone) has its suffix at the first "/"; a Linux path
  // only at a last "/" that a number follows ("/HOME/BBS/DOOR.SYS/5").
  std::string path;
  // The same text in the letter case it was given in: the path that is looked up (an exact name
  // first, so that of node1/door.sys and NODE1/DOOR.SYS the one named is the one read).
  std::string givenPath;
  int irqNumber = 0;  // the value after that "/", rounded to the nearest integer (ties to even)
};

// Parses the command-line tail (the arguments joined by single blanks).
CommandLine ParseCommandLine(std::string_view tail);

}  // namespace game
