// The puzzle and the dictionary: the random pick of an eight-letter puzzle from puzzle.esp, the
// count of dictionary words its letters can spell (a puzzle needs 40), its difficulty, and the
// lookup of the words the caller types. Both files are described in puzzle_files.h.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/letter_ranges.h"
#include "doorkit/kit_state.h"
#include "doorkit/platform/files.h"
#include "game/puzzle_files.h"
#include "game/puzzle_random.h"

namespace game {

// The game builds on the files and forms it shares with the league.
using namespace ::common;

inline constexpr int32_t kMinPossibleWords = 40;  // fewer, and the puzzle is drawn again
// Each attempt reads a whole puzzle's worth of dictionary; on data where no puzzle qualifies the
// pick gives up after this many instead of keeping the caller waiting for ever.
inline constexpr int kMaxPickAttempts = 50;

inline constexpr uint8_t kEnye = 164;  // ñ in code page 437; it has no upper case here

// The index into kLetterRanges of a word's first character: "a"-"z" fold to their capitals, ñ
// gives the N row; anything else (digits, punctuation, Ñ) has no row: -1.
int LetterRow(uint8_t firstChar);

enum class Complexity { Hard, Moderate, Normal, Easy };

struct ComplexityLevel {
  Complexity level;
  std::string_view text;  // code page 437, as the board and the card show it
};

// 50 or less: Hard "Difícil"; 51-99: Moderate "Moderado"; 100-199: Normal "Normal"; 200 or more:
// Easy "Fácil".
ComplexityLevel ComplexityOf(int32_t possibleCount);

// The first character of word that the pool letters cannot supply, each letter of the pool used
// at most once; nullopt when word can be spelled. Both are compared byte for byte, so the caller
// upper-cases them first.
std::optional<char> CanForm(std::string_view word, std::string_view letters);

// The game's two word files; the lead fills them from the game's file set.
struct PuzzleFiles {
  std::string puzzlePath;      // puzzle.esp
  std::string dictionaryPath;  // qqorv.esp
  WaitStep busyWait;           // between tries while a file is held; empty: the kit's supervised wait
};

// The puzzle of the current game, set by PickPuzzle and read until the next pick.
struct PuzzleState {
  std::string puzzleWord;     // the eight bytes of the record as stored: not trimmed, not upper-cased
  int32_t possibleCount = 0;  // dictionary records its letters can spell, boundary records per row
  Complexity level = Complexity::Hard;
  PuzzleRandom random;  // kept from pick to pick; each attempt reseeds it from the clock
};

// Counts the dictionary records that the upper-cased letters can spell. Every row whose letter
// occurs in letters (row 14: N or ñ) is read whole, in table order, so a boundary record counts
// once for each scanned row it belongs to. onCount, when given, sees the count after every word
// counted. The file must hold the whole table, or the result is Short and count is 0.
DataResult CountPossibleWords(platform::File& dictionary, std::string_view dictionaryPath,
                              std::string_view letters, int32_t& count,
                              const std::function<void(int32_t)>& onCount = {});

// One game's pick, on the drawn board: each attempt reseeds from the time of day (milliseconds
// since midnight), draws a record of puzzle.esp, shows "Preparando el puzle..." on row 21 and the
// running count on row 11, and counts the puzzle's words; a puzzle with fewer than 40 is drawn
// again, up to kMaxPickAttempts attempts. On success state holds the puzzle and row 11 shows the
// count and the level's text. Otherwise the result says which file failed and why, state's
// puzzle is cleared, and nothing has been charged: the caller shows the problem
// (ShowPuzzleProblem) and goes back to the menu without playing.
DataResult PickPuzzle(doorkit::DoorKit& kit, const PuzzleFiles& files, PuzzleState& state);

// True when the dictionary holds word, compared upper-cased with each record of its first
// letter's row (trailing blanks removed), the row fetched in one read. A word whose first
// character has no row is not looked up. A missing, unreadable or short dictionary gives false
// and, when problem is given, the reason there (it stays Ok otherwise).
bool LookUpWord(doorkit::DoorKit& kit, const PuzzleFiles& files, std::string_view word,
                DataResult* problem = nullptr);

// Tells the caller and the sysop that the game cannot be played: the reason in Spanish in the
// puzzle box (row 11), the file and the cause for the sysop on the status row, a key prompt in the
// prompt area (row 21), then waits for a key.
void ShowPuzzleProblem(doorkit::DoorKit& kit, const DataFailure& problem);

}  // namespace game
