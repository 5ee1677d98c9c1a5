// The round's full-screen board: the banner, the gauge that black squares eat from the right, the
// puzzle row, the 25 word slots and the prompt area.
//
//   row  8  RELOJ:  0 ■■■■■■■■■■...■■   3      the gauge: columns 13-72, one column a step
//   row 11  Palabras posibles:  57   C A N D E L I O   Complejidad: Moderado
//   rows 14-18  five columns of five slots, labels 1.-25., each word one blank after its label
//   row 21  the prompt area, columns 2-40, and the key box
#pragma once

#include <cstdint>
#include <string_view>

#include "doorkit/kit_state.h"
#include "game/round_state.h"

namespace game {

inline constexpr int16_t kPromptRow = 21;
inline constexpr int kMessageTicks = 36;  // how long a message in the prompt area stands
inline constexpr std::string_view kStartPrompt = " Presione C para empezar partida ";
inline constexpr std::string_view kWordPrompt = " Escriba una palabra > ";

// Where slot n (1-25) is written: rows 14-18, columns 6, 21, 37, 53, 69.
int16_t SlotRow(int slot);
int16_t SlotColumn(int slot);

// text at row, column in the colours fg on bg.
void PutText(doorkit::DoorKit& kit, int16_t row, int16_t column, int16_t fg, int16_t bg,
             std::string_view text);
// The prompt area blanked, then text in it in fg on bg.
void ShowPrompt(doorkit::DoorKit& kit, std::string_view text, int16_t fg, int16_t bg);
void ClearPromptArea(doorkit::DoorKit& kit);
// The puzzle's letters, spaced, centred on row 11.
void ShowPuzzleLetters(doorkit::DoorKit& kit, const RoundState& round);
void ShowSlot(doorkit::DoorKit& kit, int slot, std::string_view word);

// Clears the screen and draws the empty board for a game of minutes per game.
void DrawBoard(doorkit::DoorKit& kit, int32_t minutesPerGame);
// Draws the board again with the round's state; when the clock has started also the puzzle and the
// time used. The word prompt (or the start prompt) follows; promptLost is set when started.
void RefreshBoard(doorkit::DoorKit& kit, RoundState& round);
// The playing time; the time-up ending (message, 54 ticks, the phase TimeUp, true returned) or the
// gauge moved when its column changed.
bool CheckRoundClock(doorkit::DoorKit& kit, RoundState& round);

}  // namespace game
