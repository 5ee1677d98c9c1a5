#include "league/local_screen.h"

#include <iostream>

#include "common/data_line.h"
#include "common/waits.h"
#include "doorkit/platform/cp437.h"
#include "doorkit/platform/std_streams.h"

namespace league {

namespace {

constexpr int kColumns = 80;

// SGR colour numbers of the PC colours 0-7.
constexpr int kSgrOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void Flush(LocalScreen& s) { s.out->flush(); }

// The code point of the UTF-8 sequence at text[i] and its length; 0 length when it is none.
std::pair<char32_t, std::size_t> DecodeUtf8(std::string_view text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  std::size_t extra = 0;
  char32_t c = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    c = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    c = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    c = lead & 0x07;
  } else {
    return {0, 0};
  }
  if (i + extra >= text.size()) return {0, 0};
  for (std::size_t k = 1; k <= extra; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xC0) != 0x80) return {0, 0};
    c = (c << 6) | (b & 0x3F);
  }
  return {c, extra + 1};
}

std::string Cp437OfTyped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b >= 0x80) {
      const auto [c, length] = DecodeUtf8(text, i);
      if (length > 0) {
        const int byte = cp437::ByteOf(c);
        if (byte >= 0x80) {
          out += static_cast<char>(byte);
          i += length;
          continue;
        }
      }
    }
    out += text[i++];
  }
  return out;
}

}  // namespace

LocalScreen StandardScreen(platform::BiosClock& clock) {
  LocalScreen s;
  s.out = &std::cout;
  s.in = &std::cin;
  s.clock = &clock;
  s.terminal = platform::StandardOutputIsTerminal();
  s.echoAnswers = !platform::StandardInputIsTerminal();
  return s;
}

void ScreenClear(LocalScreen& s) {
  if (s.terminal) {
    *s.out << "\x1b[H\x1b[2J";
  }
  s.column = 1;
}

void ScreenColor(LocalScreen& s, int foreground, int background) {
  s.foreground = foreground & 15;
  s.background = background & 7;
  if (!s.terminal) return;
  *s.out << "\x1b[0;" << (s.foreground >= 8 ? "1;" : "") << 30 + kSgrOfPc[s.foreground & 7] << ';'
         << 40 + kSgrOfPc[s.background] << 'm';
}

void ScreenText(LocalScreen& s, std::string_view text) {
  // Every byte as its glyph, control bytes too: names from the configuration files and from other
  // nodes' files can never move the cursor or send a sequence to the sysop's terminal.
  *s.out << cp437::ToUtf8Glyphs(text);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (++s.column > kColumns) s.column = 1;
  }
}

void ScreenLine(LocalScreen& s, std::string_view text) {
  ScreenText(s, text);
  *s.out << '\n';
  s.column = 1;
}

void ScreenTitle(LocalScreen& s, int titleBlanks) {
  ScreenClear(s);
  ScreenColor(s, 14, 0);
  ScreenLine(s);
  ScreenLine(s, UtilityTitle(titleBlanks));
  ScreenColor(s, 4, 0);
  ScreenLine(s, kNoticeLine);
}

void ScreenTab(LocalScreen& s, int column) {
  if (s.column > column) ScreenLine(s);
  ScreenText(s, std::string(static_cast<std::size_t>(column - s.column), ' '));
}

void ScreenPause(LocalScreen& s, int ticks) {
  Flush(s);
  if (s.terminal && s.clock != nullptr) WaitTicks(*s.clock, ticks);
}

void ScreenEnd(LocalScreen& s) {
  if (s.terminal) *s.out << "\x1b[0m";
  Flush(s);
}

std::optional<std::string> AnswerOf(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  std::size_t start = 0;
  while (start < line.size() && line[start] == ' ') ++start;
  line.remove_prefix(start);
  for (char c : line) {
    const auto b = static_cast<unsigned char>(c);
    if (c == ',' || b < 0x20 || b == 0x7F) return std::nullopt;
  }
  if (line.starts_with('"')) {
    std::string item;
    dataline::ItemCursor cursor{line};
    dataline::NextItem(cursor, item);
    return Cp437OfTyped(item);
  }
  if (line.find('"') != std::string_view::npos) return std::nullopt;
  return Cp437OfTyped(line);
}

std::optional<std::string> ScreenAsk(LocalScreen& s, std::string_view prompt) {
  for (;;) {
    ScreenText(s, prompt);
    Flush(s);
    std::string line;
    if (!std::getline(*s.in, line)) {
      if (s.echoAnswers) ScreenLine(s);
      return std::nullopt;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (s.echoAnswers) {
      ScreenLine(s, Cp437OfTyped(line));  // control bytes show as glyphs
    } else {
      s.column = 1;  // the terminal echoed the answer and the Enter
    }
    if (std::optional<std::string> answer = AnswerOf(line)) return answer;
  }
}

}  // namespace league
