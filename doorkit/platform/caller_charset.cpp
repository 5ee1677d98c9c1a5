#include "doorkit/platform/caller_charset.h"

#include <algorithm>
#include <cctype>

#include "doorkit/platform/cp437.h"

namespace platform {

namespace {

constexpr uint8_t kLastCp437Letter = 0xAF;  // », the end of the letters and their signs

constexpr uint8_t kCtrlV = 22;  // AVATAR command prefix
constexpr uint8_t kCtrlY = 25;  // AVATAR repeat character: 25 ch count

// Argument bytes of the AVATAR command after 22; -1 for the repeat pattern (22 25 L p1..pL k),
// whose length comes in its first argument.
int AvatarArgs(uint8_t command) {
  switch (command) {
    case 1:
      return 1;  // attribute
    case 8:
      return 2;  // row, column
    case 10:
    case 11:
      return 5;  // lines, top, left, bottom, right
    case 12:
      return 3;  // attribute, lines, columns
    case 13:
      return 4;  // attribute, character, lines, columns
    case 25:
      return -1;
    default:
      return 0;
  }
}

}  // namespace

std::optional<CallerCharset> ParseCallerCharset(std::string_view setting) {
  while (!setting.empty() && std::isspace(static_cast<unsigned char>(setting.front())))
    setting.remove_prefix(1);
  while (!setting.empty() && std::isspace(static_cast<unsigned char>(setting.back())))
    setting.remove_suffix(1);
  std::string word(setting);
  for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (word == "cp437") return CallerCharset::Cp437;
  if (word == "utf-8" || word == "utf8") return CallerCharset::Utf8;
  if (word == "auto") return CallerCharset::Auto;
  return std::nullopt;
}

void EncodeForCaller(Utf8Encoder& e, std::string_view cp437, std::string& out) {
  for (const char ch : cp437) {
    const auto b = static_cast<uint8_t>(ch);
    if (e.avatar) {
      if (e.patternLength) {
        // The pattern's bytes and the count that follows them are arguments.
        e.patternLength = false;
        e.argsLeft = b + 1;
        out += ch;
        continue;
      }
      if (e.argsLeft > 0) {
        --e.argsLeft;
        out += ch;
        continue;
      }
      if (e.afterCtrlV) {
        e.afterCtrlV = false;
        const int args = AvatarArgs(b);
        if (args < 0) {
          e.patternLength = true;
        } else {
          e.argsLeft = args;
        }
        out += ch;
        continue;
      }
      if (b == kCtrlV) {
        e.afterCtrlV = true;
        out += ch;
        continue;
      }
      if (b == kCtrlY) {
        e.argsLeft = 2;  // the character and its count
        out += ch;
        continue;
      }
    }
    if (b < 0x80) {
      out += ch;
    } else {
      cp437::AppendUtf8(out, cp437::kGlyphs[b]);
    }
  }
}

void DecodeFromCaller(Utf8Decoder& d, uint8_t b, std::string& out) {
  if (b >= 0x80 && b <= 0xBF) {  // a continuation byte
    if (d.need == 0) {
      // Of nothing: a caller typing code page 437, whose letters and their signs (ñ á é ¿ ¡ ...)
      // stand below the box-drawing block; after a byte that starts no sequence, part of a
      // malformed one.
      if (b <= kLastCp437Letter && !d.malformed) out += static_cast<char>(b);
      return;
    }
    d.code = (d.code << 6) | (b & 0x3F);
    if (--d.need > 0) return;
    constexpr char32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    const char32_t c = d.code;
    const bool overlong = c < kSmallest[d.length];
    d.length = 0;
    if (overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return;
    const int mapped = cp437::ByteOf(c);
    if (mapped >= 0x80) out += static_cast<char>(mapped);  // below 0x80 only by an overlong form
    return;
  }
  // Anything else ends an unfinished sequence, which is dropped.
  d.need = 0;
  d.length = 0;
  d.malformed = b == 0xC0 || b == 0xC1 || b >= 0xF5;  // overlong or beyond U+10FFFF whatever follows
  if (b < 0x80) {
    out += static_cast<char>(b);
  } else if (b >= 0xC2 && b <= 0xDF) {
    d.code = b & 0x1F;
    d.need = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    d.code = b & 0x0F;
    d.need = 2;
  } else if (b >= 0xF0 && b <= 0xF4) {
    d.code = b & 0x07;
    d.need = 3;
  }
  d.length = d.need + 1;
  if (d.need == 0) d.length = 0;
}

void KeepCp437Key(Cp437Keys& k, uint8_t b, std::string& out) {
  if (k.lead != 0) {
    const uint8_t lead = k.lead;
    k.lead = 0;
    if (b >= 0x80 && b <= 0xBF) {
      const int mapped = cp437::ByteOf(static_cast<char32_t>(((lead & 0x1F) << 6) | (b & 0x3F)));
      if (mapped >= 0x80) {
        out += static_cast<char>(mapped);
        return;
      }
    }
    out += static_cast<char>(lead);
  }
  if (b == 0xC2 || b == 0xC3) {
    k.lead = b;
    return;
  }
  out += static_cast<char>(b);
}

void EndCp437Key(Cp437Keys& k, std::string& out) {
  if (k.lead == 0) return;
  out += static_cast<char>(k.lead);
  k.lead = 0;
}

namespace {

constexpr std::size_t kLongestSequence = 64;  // longer ones are passed on as they are

// The parameters of an SGR sequence with every reset followed by the PC's colours (a colour the
// same sequence sets after it still wins) and the terminal's defaults replaced by the PC's.
std::string ExplicitSgr(std::string_view params) {
  std::string out;
  std::size_t start = 0;
  int extendedArgs = 0;  // the arguments of 38 or 48 still to come, which are no colours
  for (;;) {
    const std::size_t semi = params.find(';', start);
    const std::string_view p = params.substr(start, semi == std::string_view::npos ? semi : semi - start);
    int n = 0;
    for (const char ch : p) n = std::min(n * 10 + (ch - '0'), 9999);
    if (!out.empty()) out += ';';
    if (extendedArgs > 0) {
      // 38;5;n or 38;2;r;g;b
      extendedArgs = extendedArgs == 9 ? (n == 5 ? 1 : n == 2 ? 3 : 0) : extendedArgs - 1;
      out += p;
    } else if (n == 0) {
      out += "0;37;40";
    } else if (n == 39) {
      out += "37";
    } else if (n == 49) {
      out += "40";
    } else {
      if (n == 38 || n == 48) extendedArgs = 9;  // the kind of colour comes next
      out += p;
    }
    if (semi == std::string_view::npos) break;
    start = semi + 1;
  }
  return out;
}

}  // namespace

void MakeColoursExplicit(ExplicitColours& c, std::string_view in, std::string& out) {
  for (const char ch : in) {
    if (c.sequence.empty()) {
      if (ch == '\x1b') {
        c.sequence += ch;
      } else {
        out += ch;
      }
      continue;
    }
    c.sequence += ch;
    const auto b = static_cast<uint8_t>(ch);
    if (c.sequence.size() == 2) {
      if (ch != '[') {
        out += c.sequence;
        c.sequence.clear();
      }
      continue;
    }
    if ((b >= '0' && b <= '9') || b == ';') {
      if (c.sequence.size() > kLongestSequence) {
        out += c.sequence;
        c.sequence.clear();
      }
      continue;
    }
    if (ch == 'm') {
      out += "\x1b[";
      out += ExplicitSgr(std::string_view(c.sequence).substr(2, c.sequence.size() - 3));
      out += 'm';
    } else {
      out += c.sequence;  // another command, a private one, or no command at all
    }
    c.sequence.clear();
  }
}

bool EnterFoldDrops(EnterFold& fold, uint8_t b) {
  const bool drop = fold.afterCr && (b == 0 || b == '\n');
  fold.afterCr = b == '\r';
  return drop;
}

void ScanPositionReports(PositionReports& r, uint8_t b) {
  if (r.partial.empty()) {
    if (b == 0x1b) {
      r.partial += static_cast<char>(b);
    } else {
      r.kept += static_cast<char>(b);
    }
    return;
  }
  r.partial += static_cast<char>(b);
  const std::size_t n = r.partial.size();
  if (n == 2) {
    if (b != '[') FinishPositionReports(r);
    return;
  }
  if ((b >= '0' && b <= '9') || b == ';') {
    if (n > 11) FinishPositionReports(r);  // no report is that long (nor has numbers stoi cannot take)
    return;
  }
  if (b == 'R') {
    // ESC [ row ; column R, both numbers present.
    const std::string body = r.partial.substr(2, n - 3);
    const std::size_t semi = body.find(';');
    if (semi != std::string::npos && semi > 0 && semi + 1 < body.size() &&
        body.find(';', semi + 1) == std::string::npos) {
      const int row = std::stoi(body.substr(0, semi));
      const int column = std::stoi(body.substr(semi + 1));
      ++r.count;
      if (r.count == 1) {
        r.firstRow = row;
        r.firstColumn = column;
      } else if (r.count == 2) {
        r.secondRow = row;
        r.secondColumn = column;
      }
      r.partial.clear();
      return;
    }
  }
  FinishPositionReports(r);
}

void FinishPositionReports(PositionReports& r) {
  r.kept += r.partial;
  r.partial.clear();
}

CallerCharset CharsetOfReports(const PositionReports& r) {
  if (r.count >= 2 && r.secondRow == r.firstRow && r.secondColumn - r.firstColumn == 1) {
    return CallerCharset::Utf8;
  }
  return CallerCharset::Cp437;
}

}  // namespace platform
