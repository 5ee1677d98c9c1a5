#include "doorkit/platform/console_keys.h"

#include <optional>
#include <string>

#include "doorkit/platform/cp437.h"

namespace platform {

namespace {

// The keys that arrive as sequences, each with the PC scan codes it has plain and with Shift,
// Ctrl or Alt held (the enhanced keyboard's codes; Shift leaves the cursor keys as they are).
enum class Extended : uint8_t {
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  Home,
  Up,
  PgUp,
  Left,
  Right,
  End,
  Down,
  PgDn,
  Insert,
  Delete,
};

struct ScanCodes {
  uint8_t plain, shift, ctrl, alt;
};

constexpr std::array<ScanCodes, 22> kScanCodes = {{
    {59, 84, 94, 104},    {60, 85, 95, 105},    {61, 86, 96, 106},  {62, 87, 97, 107},  {63, 88, 98, 108},
    {64, 89, 99, 109},    {65, 90, 100, 110},   {66, 91, 101, 111}, {67, 92, 102, 112}, {68, 93, 103, 113},
    {133, 135, 137, 139}, {134, 136, 138, 140}, {71, 71, 119, 151}, {72, 72, 141, 152}, {73, 73, 132, 153},
    {75, 75, 115, 155},   {77, 77, 116, 157},   {79, 79, 117, 159}, {80, 80, 145, 160}, {81, 81, 118, 161},
    {82, 82, 146, 162},   {83, 83, 147, 163},
}};

struct Modifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

// The xterm modifier parameter: 1 + (Shift 1 | Alt 2 | Ctrl 4 | Meta 8); Meta counts as Alt.
Modifiers ModifiersOf(int m) {
  if (m < 2 || m > 16) return {};
  const int bits = m - 1;
  return {(bits & 1) != 0, (bits & 4) != 0, (bits & 10) != 0};
}

LocalKey ExtendedKey(uint8_t scan, bool alt = false) {
  return {std::string{'\0', static_cast<char>(scan)}, alt};
}

LocalKey ExtendedKey(Extended key, Modifiers mods) {
  const ScanCodes& codes = kScanCodes[static_cast<std::size_t>(key)];
  const uint8_t scan = mods.alt ? codes.alt : mods.ctrl ? codes.ctrl : mods.shift ? codes.shift : codes.plain;
  return ExtendedKey(scan, mods.alt);
}

// The Alt scan code of a printable byte, by the key it sits on in the PC keyboard's rows.
uint8_t AltScanCode(uint8_t b) {
  constexpr std::string_view kShifted = "!@#$%^&*()_+{}:\"~|<>?";
  constexpr std::string_view kUnshifted = "1234567890-=[];'`\\,./";
  if (const auto at = kShifted.find(static_cast<char>(b)); at != std::string_view::npos) {
    b = static_cast<uint8_t>(kUnshifted[at]);
  }
  if (b >= 'A' && b <= 'Z') b = static_cast<uint8_t>(b - 'A' + 'a');
  constexpr std::array<std::pair<std::string_view, uint8_t>, 3> kRows = {
      {{"qwertyuiop[]", 16}, {"asdfghjkl;'`", 30}, {"zxcvbnm,./", 44}}};
  for (const auto& [keys, first] : kRows) {
    if (const auto at = keys.find(static_cast<char>(b)); at != std::string_view::npos) {
      return static_cast<uint8_t>(first + at);
    }
  }
  if (b >= '1' && b <= '9') return static_cast<uint8_t>(120 + (b - '1'));
  switch (b) {
    case '0':
      return 129;
    case '-':
      return 130;
    case '=':
      return 131;
    case '\\':
      return 43;
    case ' ':
      return 57;
    default:
      return 0;
  }
}

bool Printable(uint8_t b) { return b >= 0x20 && b < 0x7F; }

void EmitAlt(uint8_t printable, std::vector<LocalKey>& out) {
  if (const uint8_t scan = AltScanCode(printable); scan != 0) out.push_back(ExtendedKey(scan, true));
}

void EmitByte(uint8_t b, std::vector<LocalKey>& out) {
  out.push_back({std::string(1, static_cast<char>(b)), false});
}

void StartSequence(KeyDecoder& d, KeyDecoderState state) {
  d.state = state;
  d.paramCount = 0;
  d.overlong = false;
}

// The parameters of a sequence as at most two numbers; nullopt when they are anything else
// (private markers, sub-parameters, more numbers). A missing number is kept apart as -1.
struct Params {
  int first = -1;
  int second = -1;
  int count = 0;
};

std::optional<Params> ParseParams(const KeyDecoder& d) {
  Params p;
  if (d.overlong) return std::nullopt;
  int* target = &p.first;
  for (std::size_t i = 0; i < d.paramCount; ++i) {
    const char c = d.params[i];
    if (c == ';') {
      if (target == &p.second) return std::nullopt;
      target = &p.second;
      p.count = 2;
    } else if (c >= '0' && c <= '9') {
      // No key has a parameter near this; a longer run of digits stays past every known one
      // instead of overflowing.
      constexpr int kParamCap = 1'000'000;
      const int so_far = *target < 0 ? 0 : *target;
      *target = so_far >= kParamCap ? kParamCap : so_far * 10 + (c - '0');
      if (p.count == 0) p.count = 1;
    } else {
      return std::nullopt;
    }
  }
  return p;
}

std::optional<Extended> TildeKey(int n) {
  switch (n) {
    case 1:
    case 7:
      return Extended::Home;
    case 2:
      return Extended::Insert;
    case 3:
      return Extended::Delete;
    case 4:
    case 8:
      return Extended::End;
    case 5:
      return Extended::PgUp;
    case 6:
      return Extended::PgDn;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return static_cast<Extended>(static_cast<int>(Extended::F1) + n - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return static_cast<Extended>(static_cast<int>(Extended::F6) + n - 17);
    case 23:
      return Extended::F11;
    case 24:
      return Extended::F12;
    default:
      return std::nullopt;
  }
}

std::optional<Extended> LetterKey(char final) {
  switch (final) {
    case 'A':
      return Extended::Up;
    case 'B':
      return Extended::Down;
    case 'C':
      return Extended::Right;
    case 'D':
      return Extended::Left;
    case 'H':
      return Extended::Home;
    case 'F':
      return Extended::End;
    case 'P':
      return Extended::F1;
    case 'Q':
      return Extended::F2;
    case 'R':
      return Extended::F3;
    case 'S':
      return Extended::F4;
    default:
      return std::nullopt;
  }
}

// rxvt's shifted (ESC [ a-d) and control (ESC O a-d) cursor keys.
std::optional<Extended> RxvtArrow(char final) {
  if (final < 'a' || final > 'd') return std::nullopt;
  return LetterKey(static_cast<char>(final - 'a' + 'A'));
}

// A finished ESC [ ... final sequence.
void DispatchCsi(const KeyDecoder& d, char final, std::vector<LocalKey>& out) {
  const auto p = ParseParams(d);
  if (!p) return;
  if (final == '~' || final == '^' || final == '$' || final == '@') {
    // ESC [ n ~ (vt220, xterm, Linux console), ESC [ n ; m ~ (xterm modified), ESC [ n ^/$/@
    // (rxvt with Ctrl, Shift, Ctrl+Shift).
    const auto key = TildeKey(p->first);
    if (!key) return;
    Modifiers mods = ModifiersOf(p->second);
    if (final == '^' || final == '@') mods.ctrl = true;
    if (final == '$') mods.shift = true;
    out.push_back(ExtendedKey(*key, mods));
    return;
  }
  if (final == 'Z' && p->count == 0) {  // back-tab: Shift+Tab, 0;15 on the PC
    out.push_back(ExtendedKey(15));
    return;
  }
  if (const auto arrow = RxvtArrow(final); arrow && p->count == 0) {
    out.push_back(ExtendedKey(*arrow, Modifiers{true, false, false}));
    return;
  }
  // ESC [ A-D, H, F (xterm, vt100 normal mode), ESC [ 1 ; m X (xterm modified, F1-F4 as P-S).
  const auto key = LetterKey(final);
  if (!key) return;
  if (p->count != 0 && p->first != 1 && p->first != -1) return;
  out.push_back(ExtendedKey(*key, ModifiersOf(p->second)));
}

// A finished ESC O ... final sequence: vt100 application keys, F1-F4 as ESC O P-S; some terminals
// put a modifier in front of the final (ESC O 5 P).
void DispatchSs3(const KeyDecoder& d, char final, std::vector<LocalKey>& out) {
  const auto p = ParseParams(d);
  if (!p) return;
  const int modifier = p->count == 2 ? p->second : p->first;
  if (const auto arrow = RxvtArrow(final); arrow && p->count == 0) {
    out.push_back(ExtendedKey(*arrow, Modifiers{false, true, false}));
    return;
  }
  const auto key = LetterKey(final);
  if (!key) return;
  out.push_back(ExtendedKey(*key, ModifiersOf(modifier)));
}

void CollectParam(KeyDecoder& d, uint8_t b) {
  if (d.paramCount < d.params.size()) {
    d.params[d.paramCount++] = static_cast<char>(b);
  } else {
    d.overlong = true;
  }
}

bool ValidUtf8(char32_t value, uint8_t lead) {
  const char32_t minimum = lead >= 0xF0 ? 0x10000 : lead >= 0xE0 ? 0x800 : 0x80;
  return value >= minimum && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
}

// One byte in the Ground state.
void StepGround(KeyDecoder& d, uint8_t b, std::vector<LocalKey>& out) {
  if (b == 0x1B) {
    StartSequence(d, KeyDecoderState::Escape);
  } else if (b == '\r' || b == '\n') {
    EmitByte('\r', out);
  } else if (b == 0x7F) {
    EmitByte('\b', out);
  } else if (b == 0) {
    out.push_back(ExtendedKey(3));  // Ctrl+@ as the PC gives it
  } else if (b < 0x80) {
    EmitByte(b, out);
  } else if (b >= 0xC2 && b <= 0xF4) {
    d.state = KeyDecoderState::Utf8;
    d.utf8Lead = b;
    d.utf8Seen = 0;
    d.utf8Needed = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
    d.utf8Value = static_cast<char32_t>(b & (b >= 0xF0 ? 0x07 : b >= 0xE0 ? 0x0F : 0x1F));
  } else if (Printable(b & 0x7F)) {
    EmitAlt(b & 0x7F, out);  // the meta form: Alt sets the high bit
  }
}

// One byte; false when the byte ended the sequence in hand without being part of it and must be
// taken again in the Ground state.
bool Step(KeyDecoder& d, uint8_t b, std::vector<LocalKey>& out) {
  switch (d.state) {
    case KeyDecoderState::Ground:
      StepGround(d, b, out);
      return true;

    case KeyDecoderState::Escape:
      if (b == '[') {
        StartSequence(d, KeyDecoderState::Csi);
      } else if (b == 'O') {
        StartSequence(d, KeyDecoderState::Ss3);
      } else if (b == 0x1B) {
        EmitByte(0x1B, out);  // ESC ESC: the first is the ESC key, the second may start a sequence
      } else if (Printable(b)) {
        d.state = KeyDecoderState::Ground;
        EmitAlt(b, out);
      } else if (b == 0x7F || b == '\b' || b == '\r' || b == '\n' || b == '\t') {
        d.state = KeyDecoderState::Ground;
        out.push_back(ExtendedKey(b == '\t' ? 165 : (b == '\r' || b == '\n') ? 28 : 14, true));
      } else {
        d.state = KeyDecoderState::Ground;
        EmitByte(0x1B, out);
        return false;
      }
      return true;

    case KeyDecoderState::Csi:
      if (b == '[' && d.paramCount == 0 && !d.overlong) {
        d.state = KeyDecoderState::CsiLinux;
      } else if (b >= 0x30 && b <= 0x3F) {
        CollectParam(d, b);
      } else if (b >= 0x20 && b <= 0x2F) {
        d.overlong = true;  // intermediate bytes: no key has them
      } else if (b >= 0x40 && b <= 0x7E) {
        d.state = KeyDecoderState::Ground;
        DispatchCsi(d, static_cast<char>(b), out);
      } else {
        d.state = KeyDecoderState::Ground;
        return false;
      }
      return true;

    case KeyDecoderState::CsiLinux:
      if (!Printable(b)) {
        d.state = KeyDecoderState::Ground;
        return false;
      }
      d.state = KeyDecoderState::Ground;
      if (b >= 'A' && b <= 'E') out.push_back(ExtendedKey(static_cast<Extended>(b - 'A'), {}));
      return true;

    case KeyDecoderState::Ss3:
      if (b >= 0x30 && b <= 0x3F) {
        CollectParam(d, b);
      } else if (b >= 0x40 && b <= 0x7E) {
        d.state = KeyDecoderState::Ground;
        DispatchSs3(d, static_cast<char>(b), out);
      } else {
        d.state = KeyDecoderState::Ground;
        return false;
      }
      return true;

    case KeyDecoderState::Utf8:
      if ((b & 0xC0) != 0x80) {
        // Not a continuation: a lead byte on its own was the meta form of a key; a broken
        // character is dropped.
        if (d.utf8Seen == 0 && Printable(d.utf8Lead & 0x7F)) EmitAlt(d.utf8Lead & 0x7F, out);
        d.state = KeyDecoderState::Ground;
        return false;
      }
      d.utf8Value = (d.utf8Value << 6) | (b & 0x3F);
      if (++d.utf8Seen < d.utf8Needed) return true;
      d.state = KeyDecoderState::Ground;
      if (ValidUtf8(d.utf8Value, d.utf8Lead)) {
        if (const int cp = cp437::ByteOf(d.utf8Value); cp >= 0) EmitByte(static_cast<uint8_t>(cp), out);
      }
      return true;
  }
  return true;
}

}  // namespace

bool KeyDecoderPending(const KeyDecoder& decoder) { return decoder.state != KeyDecoderState::Ground; }

void KeyDecoderExpire(KeyDecoder& d, int64_t nowMs, std::vector<LocalKey>& out) {
  if (!KeyDecoderPending(d) || nowMs - d.lastByteMs < kEscapeTimeoutMs) return;
  const bool bare = d.paramCount == 0 && !d.overlong;
  switch (d.state) {
    case KeyDecoderState::Escape:
      EmitByte(0x1B, out);
      break;
    case KeyDecoderState::Csi:
      if (bare) EmitAlt('[', out);
      break;
    case KeyDecoderState::Ss3:
      if (bare) EmitAlt('O', out);
      break;
    case KeyDecoderState::Utf8:
      if (d.utf8Seen == 0 && Printable(d.utf8Lead & 0x7F)) EmitAlt(d.utf8Lead & 0x7F, out);
      break;
    case KeyDecoderState::CsiLinux:
    case KeyDecoderState::Ground:
      break;
  }
  d.state = KeyDecoderState::Ground;
}

void KeyDecoderFeed(KeyDecoder& d, std::string_view bytes, int64_t nowMs, std::vector<LocalKey>& out) {
  KeyDecoderExpire(d, nowMs, out);
  for (const char ch : bytes) {
    const auto b = static_cast<uint8_t>(ch);
    while (!Step(d, b, out)) {
    }
    d.lastByteMs = nowMs;
  }
}

}  // namespace platform
