// The caller's keys that arrive as escape sequences, read as one unit each (ECMA-48):
//
//   CSI  ESC [ P... I... F   parameter bytes 0x30-0x3F, intermediate bytes 0x20-0x2F, one final
//                            byte 0x40-0x7E (the Linux console's F1-F5, ESC [ [ A-E, take one
//                            byte more)
//   SS3  ESC O x             one byte 0x20-0x7E (xterm's application cursor keys, F1-F4)
//   Alt  ESC x               a printable byte or a high one after ESC: the Meta form of a key
//   ESC                      alone, when nothing follows within the wait: the Escape key
//
// The cursor keys of both forms, Home, End and Delete become the kit's extended keys; every other
// sequence (function keys, Insert, Page Up/Down, a modified key, an Alt key) is dropped whole, so
// that none of its bytes reaches a menu, a prompt or a word field. A byte that cannot go on a
// sequence ends it: the sequence so far is dropped and the byte is a key of its own (a CR among a
// broken sequence is still Enter; an ESC starts the next sequence).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace doorkit {

struct KeyAssembler {
  std::string sequence;  // ESC and what followed it, while the sequence is unfinished
};

// True while a sequence is unfinished: its rest may still arrive.
inline bool SequenceOpen(const KeyAssembler& a) { return !a.sequence.empty(); }

// Feeds one received byte; appends to keys what it completes: nothing, one key, or two (a
// sequence ended early and the byte that ended it). A dropped sequence appends nothing.
void AssembleKey(KeyAssembler& a, uint8_t byte, std::vector<std::string>& keys);

// The wait for the rest is over: a lone ESC is the Escape key, an unfinished sequence is dropped.
void AssembleTimeout(KeyAssembler& a, std::vector<std::string>& keys);

// The key of one whole sequence (ESC included): an extended key, or "" when it is dropped.
std::string KeyOfSequence(std::string_view sequence);

}  // namespace doorkit
