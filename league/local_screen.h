// The utility's local text screen and keyboard: the terminal the sysop runs it in, or the pipe
// or log file of an event schedule.
//
// On a terminal, texts go out as UTF-8 (their code page 437 glyphs) with the PC colours as SGR
// sequences, "clear the screen" clears it, and pauses last their ticks so that the sysop can read
// what went by. Elsewhere the same texts are plain lines: no colours, no clearing and no pauses,
// since nobody reads along and a scheduled run should not wait for nothing.
//
// Answers are read from standard input line by line, so the dialogs can be fed by a script. A
// line is taken as one field: blanks before it are dropped, a line end (LF, CR LF) is not part
// of it, an answer that begins with a double quote runs to the next one (as a quoted item of the
// data files reads: what follows the closing quote is dropped), and UTF-8 letters typed on a
// terminal become their code page 437 bytes. An answer that holds a comma, a control character
// or a double quote inside it could not be stored in the configuration files and is asked again.
// When standard input is not a terminal, each answer is written after its prompt as a terminal
// would have echoed it.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "doorkit/platform/bios_clock.h"

namespace league {

// The line under the title of every screen of the utility.
inline constexpr std::string_view kNoticeLine =
    "          Liga entre BBS de Quorvel por correo FidoNet - programa para Linux";

struct LocalScreen {
  std::ostream* out = nullptr;
  std::istream* in = nullptr;
  platform::BiosClock* clock = nullptr;
  bool terminal = false;     // colours, clearing and pauses
  bool echoAnswers = false;  // input is not typed on a terminal
  int column = 1;            // where the next character goes, 1-80
  int foreground = 7;
  int background = 0;
};

// A screen on the program's standard input and output, the sysop's terminal when they are one.
LocalScreen StandardScreen(platform::BiosClock& clock);

void ScreenClear(LocalScreen& screen);
void ScreenColor(LocalScreen& screen, int foreground, int background);
// Code page 437 text, and a text followed by a new line.
void ScreenText(LocalScreen& screen, std::string_view text);
void ScreenLine(LocalScreen& screen, std::string_view text = {});
// A cleared screen headed by the utility's title (after titleBlanks blanks) and its notice line.
void ScreenTitle(LocalScreen& screen, int titleBlanks);
// Moves on to column (1-80) on this line with blanks, or on the next line when the line is
// already past it.
void ScreenTab(LocalScreen& screen, int column);
// Waits ticks (about 18.2 a second) on a terminal; nothing elsewhere.
void ScreenPause(LocalScreen& screen, int ticks);

// The end of the run: the terminal's colours back to its own.
void ScreenEnd(LocalScreen& screen);

// Shows prompt and reads one answer (see above); asks again while the answer cannot be stored.
// nullopt when the input has ended.
std::optional<std::string> ScreenAsk(LocalScreen& screen, std::string_view prompt);

// An input line as one answer: blanks before it dropped, a line end after it removed, a quoted
// answer's quotes taken off, UTF-8 letters that code page 437 has turned into its bytes (other
// bytes kept as they are); nullopt when the answer holds a comma, a control character or a double
// quote other than the quotes around it.
std::optional<std::string> AnswerOf(std::string_view line);

}  // namespace league

namespace league {

// text after blanks: the screens centre their lines by hand.
inline std::string Indented(int blanks, std::string_view text) {
  return std::string(static_cast<std::size_t>(blanks), ' ') + std::string(text);
}

// The title line of the utility's screens, after leadingBlanks blanks.
inline std::string UtilityTitle(int leadingBlanks) {
  return Indented(leadingBlanks, "Quorvel InterBBS Utility v2.2");
}

}  // namespace league
