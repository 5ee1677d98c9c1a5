// The game's command line: empty, SETUP, or a drop-file path with an optional "/" and IRQ number.
#pragma once

#include <string>
#include <string_view>

namespace game {

struct CommandLine {
  std::string upper;     // the whole tail, upper-cased
  bool setup = false;    // exactly "SETUP"
  std::string path;      // the text before the first "/", unchanged (blanks kept); the whole tail without "/"
  int irqNumber = 0;     // the value after the first "/", rounded to the nearest integer (ties to even)
};

// Parses the command-line tail (the arguments joined by single blanks).
CommandLine ParseCommandLine(std::string_view tail);

}  // namespace game
