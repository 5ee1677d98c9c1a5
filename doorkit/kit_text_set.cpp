#include "doorkit/kit_text_set.h"

#include <algorithm>
#include <array>
#include <optional>
#include <set>

#include "doorkit/platform/files.h"
#include "doorkit/platform/line_reader.h"

namespace doorkit {

namespace {

constexpr std::size_t kLongestFile = 64 * 1024;  // a text set is a page of lines; more is no text set
constexpr std::string_view kNamePlaceholder = "{NAME}";

// The bytes a text stands for, or nullopt when an escape is bad.
std::optional<std::string> Unescaped(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\') {
      out += s[i];
      continue;
    }
    if (++i >= s.size()) return std::nullopt;
    switch (s[i]) {
      case 'r':
        out += '\r';
        break;
      case 'n':
        out += '\n';
        break;
      case 'f':
        out += '\f';
        break;
      case 'b':
        out += '\b';
        break;
      case '\\':
        out += '\\';
        break;
      case 'x': {
        auto hex = [](char c) -> int {
          if (c >= '0' && c <= '9') return c - '0';
          if (c >= 'a' && c <= 'f') return c - 'a' + 10;
          if (c >= 'A' && c <= 'F') return c - 'A' + 10;
          return -1;
        };
        if (i + 2 >= s.size()) return std::nullopt;
        const int hi = hex(s[i + 1]), lo = hex(s[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return out;
}

// The columns a text takes: the printable bytes of its widest line.
std::size_t Columns(std::string_view s) {
  std::size_t widest = 0, line = 0;
  for (const char c : s) {
    const auto b = static_cast<uint8_t>(c);
    if (b == '\r' || b == '\n' || b == '\f') {
      line = 0;
    } else if (b >= 32) {
      widest = std::max(widest, ++line);
    }
  }
  return widest;
}

std::string Replaced(std::string s, std::string_view what, std::string_view with) {
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size())) {
    s.replace(at, what.size(), with);
  }
  return s;
}

}  // namespace

std::span<const TextSetName> TextSetNames() {
  // clang-format off
  static const std::array<TextSetName, 35> names = {{
      {"CHAT_BANNER", &KitTexts::chatBanner},
      {"CHAT_HINT", &KitTexts::chatHint},
      {"CHAT_GREETING", &KitTexts::chatGreeting},
      {"CHAT_SYSOP_PREFIX", &KitTexts::chatSysopPrefix},
      {"CHAT_CALLER_PREFIX", &KitTexts::chatCallerPrefix},
      {"CHAT_END", &KitTexts::chatEnd},
      {"IDLE_WARNING", &KitTexts::idleWarning},
      {"IDLE_ENDING", &KitTexts::idleEnding},
      {"ERROR_PREFIX", &KitTexts::errorPrefix},
      {"HEADER_STOP_PAUSE", &KitTexts::headerStopPause},
      {"HEADER_PAUSE", &KitTexts::headerPause},
      {"PAUSE_KEY", &KitTexts::pauseKey},
      {"STOP_KEY", &KitTexts::stopKey},
      {"HANG_UP_STATUS", &KitTexts::hangUpStatus},
      {"CARRIER_LOST_STATUS", &KitTexts::carrierLostStatus},
      {"FILE_MISSING", &KitTexts::fileMissing},
      {"RETURNING_STATUS", &KitTexts::returningStatus},
      {"TIME_OUT_STATUS", &KitTexts::timeOutStatus},
      {"TIME_OUT_MESSAGE", &KitTexts::timeOutMessage},
      {"MORE_PROMPT", &KitTexts::morePrompt},
      {"MORE_YES_KEY", &KitTexts::moreYesKey},
      {"MORE_NO_KEY", &KitTexts::moreNoKey},
      {"AFTER_MORE", &KitTexts::afterMore},
      {"PAUSED_STATUS", &KitTexts::pausedStatus},
      {"SHELL_NOTICE", &KitTexts::shellNotice},
      {"SHELL_LOCAL_NOTICE", &KitTexts::shellLocalNotice},
      {"SHELL_RETURN_NOTICE", &KitTexts::shellReturnNotice},
      {"TIME_WARNING", &KitTexts::timeWarning},
      {"LOCAL_STATUS", &KitTexts::localStatus},
      {"MINUTES_SUFFIX", &KitTexts::minutesSuffix},
      {"CLOCK_STOPPED", nullptr, &KitWords::clockStopped},
      {"WATCHING_ONLY", nullptr, &KitWords::watchingOnly},
      {"KEYBOARD_HELD", nullptr, &KitWords::keyboardHeld},
      {"NO_SHELL_HERE", nullptr, &KitWords::noShellHere},
      {"NODE_ENDED", nullptr, &KitWords::nodeEnded},
  }};
  // clang-format on
  return names;
}

std::string ApplyTextSet(std::string_view path, KitTexts& texts, KitWords& words,
                         std::string_view callerName) {
  platform::File file;
  const platform::OpenResult opened =
      platform::OpenFile(path, platform::OpenMode::Read, platform::Share::Shared, file);
  if (platform::StatusOf(opened) == platform::OpenStatus::Missing) return "";
  const std::string where(path);
  if (!opened.ok()) return where + ": " + opened.reason();
  platform::LineReader reader =
      platform::LineReaderOf(file, {.longestLine = 1024, .readLimit = kLongestFile + 1});
  KitTexts newTexts = texts;
  KitWords newWords = words;
  std::set<std::string_view> given;
  std::string line;
  for (int number = 1; platform::NextLine(reader, line); ++number) {
    if (reader.bytesRead > kLongestFile)
      return where + ": longer than " + std::to_string(kLongestFile) + " bytes";
    const auto say = [&](const std::string& what) {
      return where + " line " + std::to_string(number) + ": " + what;
    };
    if (line.empty() || line.front() == '#') continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) return say("no NAME=text");
    const std::string_view name = std::string_view(line).substr(0, eq);
    const std::span<const TextSetName> names = TextSetNames();
    const auto entry =
        std::find_if(names.begin(), names.end(), [&](const TextSetName& n) { return n.name == name; });
    if (entry == names.end()) return say("no text is named " + std::string(name));
    if (!given.insert(entry->name).second) return say(std::string(name) + " given twice");
    std::optional<std::string> text = Unescaped(std::string_view(line).substr(eq + 1));
    if (!text) return say("a bad escape in " + std::string(name));
    std::string& english = entry->text ? texts.*(entry->text) : words.*(entry->word);
    std::string& target = entry->text ? newTexts.*(entry->text) : newWords.*(entry->word);
    if (entry->text == &KitTexts::chatGreeting) *text = Replaced(*text, kNamePlaceholder, callerName);
    if (Columns(*text) > Columns(english)) {
      return say(std::string(name) + " is " + std::to_string(Columns(*text)) +
                 " columns wide, its English text " + std::to_string(Columns(english)));
    }
    target = std::move(*text);
  }
  if (reader.failed) return where + ": cannot be read";
  texts = std::move(newTexts);
  words = std::move(newWords);
  return "";
}

}  // namespace doorkit
