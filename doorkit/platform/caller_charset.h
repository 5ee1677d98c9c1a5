// The caller's character set. The door's texts are code page 437 bytes; a caller on a UTF-8
// terminal (a Linux or macOS terminal, a web or mobile client) needs every glyph byte as UTF-8,
// and what it types comes as UTF-8 too. These are the byte filters of that translation, with no
// descriptors, so that each can be fed one byte at a time:
//
//   to the caller    bytes below 0x80 unchanged (controls and escape sequences act as before);
//                    0x80-0xFF as the UTF-8 of their glyphs; inside an AVATAR command the
//                    argument bytes pass unchanged (an attribute 0x9F is a number, not a glyph)
//   from the caller  ASCII unchanged; a character code page 437 has (ñ á ¿ ═ ...) as its byte;
//                    anything else (a character it lacks, a malformed or overlong sequence, a
//                    lone continuation or high byte) dropped
//
// Enter: whatever the character set, a CR followed at once by NUL or LF is one CR.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class CallerCharset {
  Cp437,  // the bytes as they are: BBS terminals
  Utf8,   // translated both ways
  Auto,   // asked of the terminal at start-up (ProbeCallerCharset)
};

// "cp437", "utf-8" (or "utf8"), "auto", in any letter case and with blanks around; nullopt for
// anything else.
std::optional<CallerCharset> ParseCallerCharset(std::string_view setting);

// Code page 437 to UTF-8 for the caller, AVATAR-aware when avatar is set.
struct Utf8Encoder {
  bool avatar = false;
  int argsLeft = 0;            // argument bytes of the current AVATAR command still to pass unchanged
  bool afterCtrlV = false;     // byte 22 seen: the next byte names the command
  bool patternLength = false;  // the next argument is the length of a repeat pattern (22 25 L ...)
};
void EncodeForCaller(Utf8Encoder& encoder, std::string_view cp437, std::string& out);

// UTF-8 from the caller to code page 437.
struct Utf8Decoder {
  char32_t code = 0;
  int need = 0;    // continuation bytes still expected
  int length = 0;  // the whole sequence's length in bytes
};
// Appends what byte completes (nothing, or one code page 437 byte) to out.
void DecodeFromCaller(Utf8Decoder& decoder, uint8_t byte, std::string& out);

// One Enter from CR NUL and CR LF: true when byte is to be dropped.
struct EnterFold {
  bool afterCr = false;
};
bool EnterFoldDrops(EnterFold& fold, uint8_t byte);

// The cursor-position reports (ESC [ row ; column R) among the caller's bytes, taken out; every
// other byte is kept in order, a sequence that turns out to be no report included.
struct PositionReports {
  std::string partial;  // an ESC [ ... that may still become a report
  std::string kept;     // the caller's other bytes
  int count = 0;        // reports seen
  int firstRow = 0, firstColumn = 0;
  int secondRow = 0, secondColumn = 0;
};
void ScanPositionReports(PositionReports& reports, uint8_t byte);
// The bytes of an unfinished sequence back among the kept ones.
void FinishPositionReports(PositionReports& reports);

// What the two reports around one UTF-8 character of one glyph say: an advance of one column is
// a UTF-8 terminal, anything else (three for a code page 437 one, no second report) code page 437.
CallerCharset CharsetOfReports(const PositionReports& reports);

// The probe: the cursor home, a position request, "═" as UTF-8 (E2 95 90), another request; then
// the erase: home, three blanks, home.
inline constexpr std::string_view kCharsetProbe = "\x1b[H\x1b[6n\xE2\x95\x90\x1b[6n";
inline constexpr std::string_view kCharsetProbeErase = "\x1b[H   \x1b[H";

}  // namespace platform
