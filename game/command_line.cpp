#include "game/command_line.h"

#include "doorkit/kit_text.h"
#include "game/decimal_value.h"

namespace game {

namespace {

// Where the IRQ suffix starts, or npos. A DOS path (it holds a backslash, or its only "/" is its
// first character, as in "/3") keeps the old rule: the first "/" starts the suffix. A Linux path is
// made of slashes, so there only the last "/" can, and only when a number follows it:
// "/HOME/BBS/NODE1/DOOR.SYS" has no suffix, "/HOME/BBS/NODE1/DOOR.SYS/5" has IRQ 5.
std::size_t IrqSlash(std::string_view upper) {
  const std::size_t first = upper.find('/');
  if (first == std::string_view::npos) return first;
  const bool onlyLeadingSlash = first == 0 && upper.find('/', 1) == std::string_view::npos;
  const bool dosForm = upper.find('\\') != std::string_view::npos || onlyLeadingSlash;
  if (dosForm) return first;
  const std::size_t last = upper.rfind('/');
  return DecimalValue(upper.substr(last + 1)) ? last : std::string_view::npos;
}

}  // namespace

CommandLine ParseCommandLine(std::string_view tail) {
  CommandLine line;
  line.upper = doorkit::UpperAscii(tail);
  line.setup = line.upper == "SETUP";
  const std::size_t slash = IrqSlash(line.upper);
  if (slash == std::string::npos) {
    line.path = line.upper;
    line.givenPath = std::string(tail);
    return line;
  }
  // Everything after the slash is the IRQ text, further slashes included: its value simply ends
  // at the first character that is not part of a number.
  line.path = line.upper.substr(0, slash);
  line.givenPath = std::string(tail.substr(0, slash));  // upper-casing keeps every byte in its place
  line.irqNumber = RoundedValue(std::string_view(line.upper).substr(slash + 1));
  return line;
}

}  // namespace game
