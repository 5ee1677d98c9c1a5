// Code page 437: the byte form of every text the programs show or store.
//
// Texts are written in the source as UTF-8 literals and turned into code page 437 bytes at compile
// time with the _cp suffix ("gráficos"_cp); a character that code page 437 lacks is a compile error.
// The reverse direction (bytes to UTF-8) serves the sysop's console and the tests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace cp437 {

// The glyph of every byte as a Unicode code point, control codes included (0x01 is ☺, 0x7F is ⌂),
// as a PC shows them in text mode. Byte 0 is shown as a blank.
inline constexpr std::array<char32_t, 256> kGlyphs = {
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•',  U'◘', U'○', U'◙', U'♂', U'♀',  U'♪', U'♫', U'☼',
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨',  U'↑', U'↓', U'→', U'←', U'∟',  U'↔', U'▲', U'▼',
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',',  U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7',  U'8', U'9', U':', U';', U'<',  U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G',  U'H', U'I', U'J', U'K', U'L',  U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W',  U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g',  U'h', U'i', U'j', U'k', U'l',  U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w',  U'x', U'y', U'z', U'{', U'|',  U'}', U'~', U'⌂',
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç',  U'ê', U'ë', U'è', U'ï', U'î',  U'ì', U'Ä', U'Å',
    U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù',  U'ÿ', U'Ö', U'Ü', U'¢', U'£',  U'¥', U'₧', U'ƒ',
    U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º',  U'¿', U'⌐', U'¬', U'½', U'¼',  U'¡', U'«', U'»',
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖',  U'╕', U'╣', U'║', U'╗', U'╝',  U'╜', U'╛', U'┐',
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟',  U'╚', U'╔', U'╩', U'╦', U'╠',  U'═', U'╬', U'╧',
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫',  U'╪', U'┘', U'┌', U'█', U'▄',  U'▌', U'▐', U'▀',
    U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ',  U'Φ', U'Θ', U'Ω', U'δ', U'∞',  U'φ', U'ε', U'∩',
    U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈',  U'°', U'∙', U'·', U'√', U'ⁿ',  U'²', U'■', U'\u00A0',
};

// The byte that shows code point c; -1 when code page 437 has none. ASCII control codes map to
// themselves (they are sent as controls, not as glyphs), as does the blank.
constexpr int ByteOf(char32_t c) {
  if (c < 0x80) return static_cast<int>(c);
  for (int b = 0x80; b < 256; ++b) {
    if (kGlyphs[static_cast<std::size_t>(b)] == c) return b;
  }
  return -1;
}

// The UTF-8 text of one byte's glyph (control codes as their PC glyphs).
std::string GlyphUtf8(uint8_t b);

// A whole code page 437 text as UTF-8, every byte as its glyph (for a screen, not for a terminal
// stream: use ControlsKeptUtf8 for that).
std::string ToUtf8Glyphs(std::string_view bytes);

// A code page 437 byte stream as UTF-8 for a terminal: bytes below 0x80 stay as they are (controls
// keep acting), bytes from 0x80 become their glyphs.
std::string ControlsKeptUtf8(std::string_view bytes);

// Appends the UTF-8 form of code point c.
void AppendUtf8(std::string& out, char32_t c);

// A text from outside that may have been written in UTF-8 (a Linux BBS's drop file): when it is
// valid UTF-8 and holds at least one multi-byte character it is converted, a character code page
// 437 lacks becoming "?"; any other text is code page 437 already and comes back as it is.
std::string TextFromUtf8(std::string_view text);

// ---- compile-time conversion of UTF-8 literals ----------------------------------------------

template <std::size_t N>
struct Utf8Literal {
  char bytes[N]{};
  constexpr Utf8Literal(const char (&s)[N]) {
    for (std::size_t i = 0; i < N; ++i) bytes[i] = s[i];
  }
};

template <std::size_t N>
struct Converted {
  char bytes[N]{};
  std::size_t length = 0;
  constexpr std::string_view view() const { return {bytes, length}; }
};

template <std::size_t N>
consteval Converted<N> Convert(const char (&s)[N]) {
  Converted<N> out;
  std::size_t i = 0;
  while (i + 1 < N) {  // the last byte is the terminating NUL
    const auto lead = static_cast<unsigned char>(s[i]);
    char32_t c = 0;
    std::size_t extra = 0;
    if (lead < 0x80) {
      c = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      c = lead & 0x1F;
      extra = 1;
    } else if ((lead & 0xF0) == 0xE0) {
      c = lead & 0x0F;
      extra = 2;
    } else if ((lead & 0xF8) == 0xF0) {
      c = lead & 0x07;
      extra = 3;
    } else {
      throw "a _cp literal must be valid UTF-8";
    }
    for (std::size_t k = 1; k <= extra; ++k) {
      if (i + k + 1 >= N) throw "a _cp literal must be valid UTF-8";
      c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    const int b = ByteOf(c);
    if (b < 0) throw "a _cp literal holds a character that code page 437 lacks";
    out.bytes[out.length++] = static_cast<char>(b);
    i += extra + 1;
  }
  return out;
}

template <Utf8Literal L>
inline constexpr auto kLiteral = Convert(L.bytes);

}  // namespace cp437

// "Espere, Cargando"_cp is the code page 437 form of the literal, computed by the compiler.
template <cp437::Utf8Literal L>
constexpr std::string_view operator""_cp() {
  return cp437::kLiteral<L>.view();
}
