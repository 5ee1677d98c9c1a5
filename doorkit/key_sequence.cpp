#include "doorkit/key_sequence.h"

#include <string_view>

#include "doorkit/input.h"

namespace doorkit {

namespace {

constexpr char kEsc = '\x1b';
// A sequence longer than this is no key of any terminal: it is dropped as it stands.
constexpr std::size_t kLongestSequence = 32;

bool IsParameter(uint8_t b) { return b >= 0x30 && b <= 0x3F; }
bool IsIntermediate(uint8_t b) { return b >= 0x20 && b <= 0x2F; }
bool IsFinal(uint8_t b) { return b >= 0x40 && b <= 0x7E; }

enum class Next { More, Whole, Broken };

// What byte b does to the unfinished sequence s (which already holds b at its end).
Next Classify(std::string_view s) {
  const auto b = static_cast<uint8_t>(s.back());
  if (s.size() == 2) {
    if (b == '[' || b == 'O') return Next::More;
    // ESC and a printable or high byte (or DEL, Alt+Backspace): an Alt key, whole.
    return b >= 0x20 ? Next::Whole : Next::Broken;
  }
  if (s[1] == 'O') return (b >= 0x20 && b <= 0x7E) ? Next::Whole : Next::Broken;
  // CSI.
  if (s.size() == 3 && b == '[') return Next::More;  // ESC [ [: the Linux console's F1-F5
  if (s.size() == 4 && s[2] == '[') return b >= 0x20 && b <= 0x7E ? Next::Whole : Next::Broken;
  if (s.size() > kLongestSequence) return Next::Broken;
  bool intermediates = false;  // parameters come before intermediates
  for (std::size_t i = 2; i + 1 < s.size(); ++i) {
    if (IsIntermediate(static_cast<uint8_t>(s[i]))) intermediates = true;
  }
  if (IsParameter(b)) return intermediates ? Next::Broken : Next::More;
  if (IsIntermediate(b)) return Next::More;
  if (IsFinal(b)) return Next::Whole;
  return Next::Broken;
}

}  // namespace

void AssembleKey(KeyAssembler& a, uint8_t byte, std::vector<std::string>& keys) {
  const char c = static_cast<char>(byte);
  if (a.sequence.empty()) {
    if (c == kEsc) {
      a.sequence = c;
    } else {
      keys.emplace_back(1, c);
    }
    return;
  }
  a.sequence += c;
  switch (Classify(a.sequence)) {
    case Next::More:
      return;
    case Next::Whole: {
      std::string key = KeyOfSequence(a.sequence);
      a.sequence.clear();
      if (!key.empty()) keys.push_back(std::move(key));
      return;
    }
    case Next::Broken:
      break;
  }
  // ESC followed at once by a control (ESC ESC, ESC CR): the Escape key, then that byte. Longer
  // broken sequences are dropped; the byte that broke them counts on its own.
  const bool loneEsc = a.sequence.size() == 2;
  a.sequence.clear();
  if (loneEsc) keys.emplace_back(1, kEsc);
  if (c == kEsc) {
    a.sequence = c;
  } else {
    keys.emplace_back(1, c);
  }
}

void AssembleTimeout(KeyAssembler& a, std::vector<std::string>& keys) {
  if (a.sequence.size() == 1) keys.emplace_back(1, kEsc);
  a.sequence.clear();
}

namespace {

// The cursor keys by the final byte of their sequence, the same in the SS3 and the CSI forms. K is
// End on the terminals the light-bar menus were first written for; it comes only as CSI.
std::string CursorKeyOf(char final, bool csi) {
  switch (final) {
    case 'A':
      return std::string(kKeyUp);
    case 'B':
      return std::string(kKeyDown);
    case 'C':
      return std::string(kKeyRight);
    case 'D':
      return std::string(kKeyLeft);
    case 'H':
      return std::string(kKeyHome);
    case 'F':
      return std::string(kKeyEnd);
    case 'K':
      return csi ? std::string(kKeyEnd) : "";
    default:
      return "";
  }
}

}  // namespace

std::string KeyOfSequence(std::string_view s) {
  if (s.size() < 3 || s[0] != kEsc) return "";
  if (s[1] == 'O') return s.size() == 3 ? CursorKeyOf(s[2], false) : "";
  if (s[1] != '[') return "";
  const std::string_view body = s.substr(2);
  if (body == "1~" || body == "7~") return std::string(kKeyHome);  // VT220 and rxvt
  if (body == "4~" || body == "8~") return std::string(kKeyEnd);
  if (body == "3~") return std::string(kKeyDelete);
  // Unmodified keys only: ESC [ A, or with the parameter 1 that some terminals add (ESC [ 1 A).
  if (body.size() == 1 || (body.size() == 2 && body[0] == '1')) return CursorKeyOf(body.back(), true);
  return "";
}

}  // namespace doorkit
