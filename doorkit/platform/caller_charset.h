// The caller's character set. The door's texts are code page 437 bytes; a caller on a UTF-8
// terminal (a Linux or macOS terminal, a web or mobile client) needs every glyph byte as UTF-8,
// and what it types comes as UTF-8 too. These are the byte filters of that translation, with no
// descriptors, so that each can be fed one byte at a time:
//
//   to the caller    bytes below 0x80 unchanged (controls and escape sequences act as before);
//                    0x80-0xFF as the UTF-8 of their glyphs; inside an AVATAR command the
//                    argument bytes pass unchanged (an attribute 0x9F is a number, not a glyph)
//   from the caller  ASCII unchanged; a character code page 437 has (ñ á ¿ ═ ...) as its byte;
//                    a lone byte of 0x80-0xAF (one no UTF-8 sequence is waiting for: a caller
//                    typing code page 437 all the same) as the letter or sign it is there;
//                    anything else (a character it lacks, a malformed or overlong sequence, a
//                    lone box-drawing or high byte) dropped
//
// A BBS may convert the door's output for its caller and pass the caller's keys through as typed,
// so the keys may come in either set whichever the line was found to be. On a code page 437 line
// a caller's UTF-8 letters (two bytes, C2 xx or C3 xx: the Latin-1 letters and signs) are taken as
// those letters; their lead bytes are box-drawing glyphs that nobody types in a word or a name.
//
// Colours on a UTF-8 line: such a terminal is a general-purpose one, whose default background may
// be white, so a reset (ESC [ 0 m) would not give the PC's light grey on black. There every
// reset is followed by the PC's colours outright (37 and 40, unless the same sequence sets them),
// and the terminal's own defaults (39, 49) are the PC's too.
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
  Auto,   // asked of the terminal at start-up (WithCharsetProbe)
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
  int need = 0;            // continuation bytes still expected
  int length = 0;          // the whole sequence's length in bytes
  bool malformed = false;  // after a byte that starts no sequence: its continuation bytes are no letters
};
// Appends what byte completes (nothing, or one code page 437 byte) to out.
void DecodeFromCaller(Utf8Decoder& decoder, uint8_t byte, std::string& out);

// A code page 437 line's keys, with the caller's two-byte UTF-8 letters folded into their bytes.
struct Cp437Keys {
  uint8_t lead = 0;  // C2 or C3 waiting for the byte after it
};
// Appends what byte completes to out: nothing while a lead byte waits for the next one.
void KeepCp437Key(Cp437Keys& keys, uint8_t byte, std::string& out);
// Nothing more has come after a lead byte: it was the glyph it is.
void EndCp437Key(Cp437Keys& keys, std::string& out);

// The colours of ANSI output made explicit for a terminal whose defaults may be anything.
struct ExplicitColours {
  std::string sequence;  // an ESC [ ... not ended yet
};
void MakeColoursExplicit(ExplicitColours& colours, std::string_view in, std::string& out);
// The reset that gives the caller's terminal back its own colours, sent as it is when the door ends.
inline constexpr std::string_view kTerminalReset = "\x1b[0m";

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
// the erase: home, three blanks, home. The erase goes out with the probe: the terminal answers
// each request where its cursor stands when it reaches it.
inline constexpr std::string_view kCharsetProbe = "\x1b[H\x1b[6n\xE2\x95\x90\x1b[6n";
inline constexpr std::string_view kCharsetProbeErase = "\x1b[H   \x1b[H";

}  // namespace platform
