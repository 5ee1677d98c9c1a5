#include "game/puzzle.h"

#include "doorkit/clock.h"
#include "doorkit/input.h"
#include "doorkit/kit_text.h"
#include "doorkit/node_log.h"
#include "doorkit/output.h"
#include "doorkit/platform/bios_clock.h"
#include "doorkit/platform/cp437.h"
#include "doorkit/status_rows.h"

namespace game {

namespace {

using doorkit::DoorKit;

constexpr std::string_view kPreparing = "Preparando el puzle..por favor espere";
constexpr std::string_view kPossible = "Palabras posibles: ";
constexpr std::string_view kComplexity = "Complejidad: ";
constexpr std::string_view kBackToMenu = " Pulse una tecla para volver al menú "_cp;

constexpr int16_t kCountColumn = 21;
constexpr int16_t kLevelColumn = 67;

// Upper case of "a"-"z" into buf, for a word of at most buf's size.
std::string_view UpperInto(std::string_view word, std::array<char, kRecordBytes>& buf) {
  const std::size_t n = word.size() < buf.size() ? word.size() : buf.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char c = word[i];
    buf[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return {buf.data(), n};
}

bool RowScanned(const LetterRange& row, std::string_view letters) {
  if (letters.find(static_cast<char>(row.letter)) != std::string_view::npos) return true;
  return row.letter == 'N' && letters.find(static_cast<char>(kEnye)) != std::string_view::npos;
}

void ShowCount(DoorKit& kit, int32_t count) {
  doorkit::MoveCursor(kit, 11, kCountColumn);
  doorkit::SetColor(kit, 11, 0);
  doorkit::SendText(kit, doorkit::ShownNumber(count));
}

// The board before each attempt's scan: the notice, an empty puzzle field and a zero count.
void ShowPreparing(DoorKit& kit) {
  doorkit::MoveCursor(kit, 21, 2);
  doorkit::SetColor(kit, 11, 0);
  doorkit::SendText(kit, kPreparing);
  doorkit::MoveCursor(kit, 11, 1);
  doorkit::SetColor(kit, 15, 4);
  doorkit::SendText(kit, doorkit::CenterText(kit, std::string(20, ' ')));
  doorkit::MoveCursor(kit, 11, 2);
  doorkit::SetColor(kit, 15, 0);
  doorkit::SendText(kit, std::string(24, ' '));
  doorkit::MoveCursor(kit, 11, 2);
  doorkit::SendText(kit, std::string(kPossible) + doorkit::ShownNumber(0) + "     ");
  doorkit::MoveCursor(kit, 11, 54);
  doorkit::SendText(kit, kComplexity);
}

// Reads record `record` of the puzzle list into word.
DataResult ReadPuzzleRecord(DoorKit& kit, const PuzzleFiles& files, int32_t record, std::string& word) {
  platform::File file;
  DataResult r = OpenWordFile(kit, files.puzzlePath, files.busyWait, file);
  if (r.ok()) r = CheckRecordCount(file, files.puzzlePath, kPuzzleRecords);
  if (r.ok()) r = ReadRecords(file, files.puzzlePath, record, record, word);
  return r;
}

// One attempt: steps from the reseed to the closed dictionary.
DataResult PickAttempt(DoorKit& kit, const PuzzleFiles& files, PuzzleState& state) {
  PuzzleReseed(state.random, platform::MsOfDay(kit.bios->Now()));
  const int32_t record = PuzzleRecordOf(PuzzleDraw(state.random), kPuzzleRecords);
  DataResult r = ReadPuzzleRecord(kit, files, record, state.puzzleWord);
  if (!r.ok()) return r;

  ShowPreparing(kit);
  state.possibleCount = 0;
  const std::string letters = doorkit::UpperAscii(state.puzzleWord);
  platform::File dictionary;
  r = OpenWordFile(kit, files.dictionaryPath, files.busyWait, dictionary);
  if (!r.ok()) return r;
  return CountPossibleWords(dictionary, files.dictionaryPath, letters, state.possibleCount,
                            [&kit](int32_t count) { ShowCount(kit, count); });
}

}  // namespace

int LetterRow(uint8_t firstChar) {
  if (firstChar == kEnye) return 13;
  if (firstChar >= 'a' && firstChar <= 'z') firstChar = static_cast<uint8_t>(firstChar - 'a' + 'A');
  if (firstChar >= 'A' && firstChar <= 'Z') return firstChar - 'A';
  return -1;
}

ComplexityLevel ComplexityOf(int32_t possibleCount) {
  if (possibleCount <= 50) return {Complexity::Hard, "Difícil"_cp};
  if (possibleCount <= 99) return {Complexity::Moderate, "Moderado"};
  if (possibleCount <= 199) return {Complexity::Normal, "Normal"};
  return {Complexity::Easy, "Fácil"_cp};
}

std::optional<char> CanForm(std::string_view word, std::string_view letters) {
  std::string pool(letters);  // eight letters: no allocation
  for (char c : word) {
    const std::size_t at = pool.find(c);
    if (at == std::string::npos) return c;
    pool.erase(at, 1);
  }
  return std::nullopt;
}

DataResult CountPossibleWords(platform::File& dictionary, std::string_view dictionaryPath,
                              std::string_view letters, int32_t& count,
                              const std::function<void(int32_t)>& onCount) {
  count = 0;
  const std::string pool = doorkit::UpperAscii(letters);
  DataResult r = CheckRecordCount(dictionary, dictionaryPath, kDictionaryRecords);
  if (!r.ok()) return r;
  std::string bytes;
  std::array<char, kRecordBytes> upper{};
  int32_t found = 0;
  for (const LetterRange& row : kLetterRanges) {
    if (!RowScanned(row, pool)) continue;
    r = ReadRecords(dictionary, dictionaryPath, row.first, row.last, bytes);
    if (!r.ok()) return r;
    for (std::size_t at = 0; at < bytes.size(); at += kRecordBytes) {
      const std::string_view word =
          UpperInto(RecordWord(std::string_view(bytes).substr(at, kRecordBytes)), upper);
      if (CanForm(word, pool)) continue;
      ++found;
      if (onCount) onCount(found);
    }
  }
  count = found;
  return r;
}

DataResult PickPuzzle(DoorKit& kit, const PuzzleFiles& files, PuzzleState& state) {
  DataResult r;
  for (int attempt = 1; attempt <= kMaxPickAttempts; ++attempt) {
    r = PickAttempt(kit, files, state);
    if (!r.ok()) break;
    if (state.possibleCount < kMinPossibleWords) continue;
    const ComplexityLevel level = ComplexityOf(state.possibleCount);
    state.level = level.level;
    ShowCount(kit, state.possibleCount);
    doorkit::MoveCursor(kit, 11, kLevelColumn);
    doorkit::SetColor(kit, 11, 0);
    doorkit::SendText(kit, level.text);
    return r;
  }
  if (r.ok()) {
    DataFailure none;
    none.kind = DataProblem::NoPuzzle;
    none.file = std::string(FileNameOf(files.puzzlePath));
    none.reason = "no puzzle of " + doorkit::IntText(kMaxPickAttempts) + " drawn had " +
                  doorkit::IntText(kMinPossibleWords) + " words in " +
                  std::string(FileNameOf(files.dictionaryPath));
    r = none;
  }
  state.puzzleWord.clear();
  state.possibleCount = 0;
  state.level = Complexity::Hard;
  return r;
}

bool LookUpWord(DoorKit& kit, const PuzzleFiles& files, std::string_view word, DataResult* problem) {
  if (problem) *problem = DataResult{};
  if (word.empty()) return false;
  const int row = LetterRow(static_cast<uint8_t>(word.front()));
  if (row < 0) return false;
  const std::string wanted = doorkit::UpperAscii(word);
  if (wanted.size() > static_cast<std::size_t>(kRecordBytes)) return false;  // no record holds it

  platform::File dictionary;
  DataResult r = OpenWordFile(kit, files.dictionaryPath, files.busyWait, dictionary);
  std::string bytes;
  if (r.ok()) r = CheckRecordCount(dictionary, files.dictionaryPath, kDictionaryRecords);
  const LetterRange& range = kLetterRanges[static_cast<std::size_t>(row)];
  if (r.ok()) r = ReadRecords(dictionary, files.dictionaryPath, range.first, range.last, bytes);
  dictionary.Close();
  if (!r.ok()) {
    if (problem) *problem = r;
    return false;
  }
  std::array<char, kRecordBytes> upper{};
  for (std::size_t at = 0; at < bytes.size(); at += kRecordBytes) {
    if (UpperInto(RecordWord(std::string_view(bytes).substr(at, kRecordBytes)), upper) == wanted) return true;
  }
  return false;
}

void ShowPuzzleProblem(DoorKit& kit, const DataFailure& problem) {
  std::string message;
  switch (problem.kind) {
    case DataProblem::Missing:
      message = " Lo lamento: falta el fichero " + problem.file + ". Avise al sysop. ";
      break;
    case DataProblem::Short:
    case DataProblem::Unreadable:
      message = std::string(" Lo lamento: el fichero "_cp) + problem.file +
                std::string(" está dañado. Avise al sysop. "_cp);
      break;
    case DataProblem::NoPuzzle:
      message = std::string(" Lo lamento: ningún puzle tiene palabras suficientes. "_cp);
      break;
  }
  if (message.size() > 77) message = message.substr(0, 77);
  doorkit::FlushInput(kit);  // keys typed during the pick must not dismiss the message unread
  doorkit::MoveCursor(kit, 11, 2);
  doorkit::SetColor(kit, 15, 0);
  doorkit::SendText(kit, std::string(77, ' '));
  doorkit::MoveCursor(kit, 11, 1);
  doorkit::SetColor(kit, 14, 4);
  doorkit::SendText(kit, doorkit::CenterText(kit, message));
  doorkit::MoveCursor(kit, 21, 2);
  doorkit::SetColor(kit, 14, 0);
  doorkit::SendText(kit, std::string(39, ' '));
  doorkit::MoveCursor(kit, 21, 2);
  doorkit::SetColor(kit, 15, 2);
  doorkit::SendText(kit, kBackToMenu);
  doorkit::StatusMessage(kit, problem.reason.substr(0, 80));
  if (problem.file.empty()) {
    doorkit::LogFault(kit, problem.reason);
  } else {
    doorkit::LogGameFileFault(kit, problem.reason);
  }
  doorkit::WaitKey(kit);
}

}  // namespace game
