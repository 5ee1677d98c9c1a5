// The kit's texts in another language, as the sysop chooses: espqorv.txt in the game directory,
// read at the start. One text a line, NAME=text, in code page 437; blank lines and lines that
// start with '#' are notes. The text is everything after the '=' (blanks at either end count);
// \r, \n, \f (form feed), \b (backspace), \\ and \xNN stand for those bytes, and {NAME} in
// CHAT_GREETING for the caller's name. A name may be left out (its English text stays); each text
// must fit the columns its English one has (its widest line, in printable bytes), so that the
// screens keep their shape.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "doorkit/kit_settings.h"

namespace doorkit {

inline constexpr std::string_view kTextSetFile = "espqorv.txt";

// The names, each with the text it replaces.
struct TextSetName {
  std::string_view name;
  std::string KitTexts::*text = nullptr;  // one of the two
  std::string KitWords::*word = nullptr;
};
std::span<const TextSetName> TextSetNames();

// Reads the text set at path over texts and words (the English ones, with the caller's name in the
// greeting). A missing file changes nothing and says nothing: "". A damaged one (a line of no
// known name, a bad escape, a text wider than its English one, a name given twice) changes
// nothing either and returns what was wrong, with the line's number.
std::string ApplyTextSet(std::string_view path, KitTexts& texts, KitWords& words,
                         std::string_view callerName);

}  // namespace doorkit
