// The sysop's keyboard as the terminal reports it: a byte stream of plain keys, UTF-8 characters
// and escape sequences, turned into the PC keys of the local keyboard (LocalKey).
//
// What comes out:
//   ordinary bytes          one byte; CR and LF both as 13 (Enter), DEL as 8 (Backspace),
//                           Ctrl+@ (NUL) as 0;3 as the PC keyboard gives it
//   UTF-8 characters        their code page 437 byte (ñ, C3 B1, is 164); others are dropped
//   function/cursor keys    NUL + scan code, from the xterm, vt100/vt220, rxvt and Linux console
//                           forms; a modifier turns the scan code into the PC's Shift, Ctrl or Alt
//                           code of the key (Alt+F1 0;104, Ctrl+Home 0;119) and Alt also sets alt
//   ESC + key, meta byte    alt set, NUL + the key's Alt scan code (Alt+J 0;36); shifted symbols
//                           count as the key they sit on ('!' is Alt+1, '_' is Alt+-)
//   lone ESC                27, once kEscapeTimeoutMs pass without a following byte
// A sequence the decoder does not know is dropped whole: none of its bytes become typed keys. The
// decoder holds a fixed amount of state whatever it is fed.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "doorkit/platform/console.h"

namespace platform {

inline constexpr int64_t kEscapeTimeoutMs = 50;

enum class KeyDecoderState : uint8_t {
  Ground,    // between keys
  Escape,    // ESC seen
  Csi,       // ESC [ seen, collecting parameters
  CsiLinux,  // ESC [ [ seen (Linux console F1-F5)
  Ss3,       // ESC O seen, collecting parameters
  Utf8,      // inside a multi-byte UTF-8 character
};

struct KeyDecoder {
  KeyDecoderState state = KeyDecoderState::Ground;
  // Parameter bytes of the sequence in hand; a sequence with more is marked overlong and dropped
  // when it ends.
  static constexpr std::size_t kMaxParams = 12;
  std::array<char, kMaxParams> params{};
  std::size_t paramCount = 0;
  bool overlong = false;
  // The UTF-8 character in hand.
  uint8_t utf8Lead = 0;
  int utf8Needed = 0;  // continuation bytes still to come
  int utf8Seen = 0;    // continuation bytes already taken
  char32_t utf8Value = 0;
  int64_t lastByteMs = 0;
};

// Decodes bytes that arrived at nowMs (a steady clock in milliseconds) and appends the finished
// keys to out. A pending ESC or partial sequence older than the time-out is settled first.
void KeyDecoderFeed(KeyDecoder& decoder, std::string_view bytes, int64_t nowMs, std::vector<LocalKey>& out);

// Settles what is pending once kEscapeTimeoutMs have passed since its last byte: a lone ESC becomes
// the ESC key, ESC O and ESC [ become Alt+O and Alt+[, a lone meta byte its Alt key; anything
// longer is dropped.
void KeyDecoderExpire(KeyDecoder& decoder, int64_t nowMs, std::vector<LocalKey>& out);

// True while a sequence or character is incomplete.
bool KeyDecoderPending(const KeyDecoder& decoder);

}  // namespace platform
