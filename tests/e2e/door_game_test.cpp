// Whole games as a caller plays them: the puzzle read off the caller's screen, words found for it
// in the shipped dictionary, every kind of answer checked on the board, and the score card. The
// game directory's puzzle list holds one puzzle only (a Normal one with an eight-letter anagram),
// so that the game is the same on every run.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "door_fixture.h"
#include "doorkit/kit_text.h"
#include "doorkit/platform/cp437.h"
#include "doorkit/platform/files.h"
#include "game/puzzle.h"

namespace {

using qvtest::DoorProcess;
using namespace std::chrono_literals;

const std::string kWordPrompt = " Escriba una palabra > ";

std::string Dictionary() {
  std::ifstream in(std::string(QV_DATA_DIR) + "/qqorv.esp", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::set<std::string> Words(const std::string& bytes) {
  std::set<std::string> words;
  for (std::size_t at = 0; at + 8 <= bytes.size(); at += 8) {
    words.insert(doorkit::UpperAscii(game::RecordWord(std::string_view(bytes).substr(at, 8))));
  }
  return words;
}

struct Chosen {
  std::string puzzle, anagram;
};

// The first eight-letter word with another eight-letter anagram whose puzzle is Normal.
Chosen ChoosePuzzle(const std::set<std::string>& words) {
  const std::string path = std::string(QV_DATA_DIR) + "/qqorv.esp";
  for (const std::string& w : words) {
    if (w.size() != 8) continue;
    for (const std::string& other : words) {
      if (other.size() != 8 || other == w || game::CanForm(other, w)) continue;
      platform::File file;
      if (platform::StatusOf(platform::OpenFile(path, platform::OpenMode::Read, platform::Share::Shared,
                                                file)) != platform::OpenStatus::Ok)
        return {};
      int32_t count = 0;
      (void)game::CountPossibleWords(file, path, w, count);
      if (game::ComplexityOf(count).level == game::Complexity::Normal) return {w, other};
      break;
    }
  }
  return {};
}

std::string Config(int minutes) {
  return "\"Test BBS\"\r\n\"\"\r\n0\r\n\"\"\r\n\"\"\r\n3\r\n" + std::to_string(minutes) + "\r\n";
}

class Game : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dictionary_ = new std::set<std::string>(Words(Dictionary()));
    chosen_ = new Chosen(ChoosePuzzle(*dictionary_));
  }
  static void TearDownTestSuite() {
    delete dictionary_;
    delete chosen_;
  }

  // A caller at the board with the clock started; returns the letters read off row 11.
  std::string StartGame(DoorProcess& door, int minutes, const std::string& fakeTime) {
    return StartGame(door, Line{}, chosen_->puzzle, minutes, fakeTime);
  }

  // The same on a line of a given kind: stdio (a socket pair or a pseudo-terminal, which a
  // DOORKIT_CONNECTION of "serial:/proc/self/fd/0" turns into a serial line) or a DOOR32.SYS
  // socket (kTcp), with the puzzle record given.
  struct Line {
    qvtest::CallerKind caller = qvtest::CallerKind::kSocketPair;
    std::vector<std::pair<std::string, std::string>> env;
    qvtest::CallerTerminal terminal = qvtest::CallerTerminal::kAvatar;
    std::string minutesLeft = "60";  // the call's time, from the drop file
  };
  std::string StartGame(DoorProcess& door, const Line& line, const std::string& puzzle, int minutes,
                        const std::string& fakeTime) {
    std::string puzzles;
    for (int i = 0; i < common::kPuzzleRecords; ++i) puzzles += puzzle;
    door.Dir().WriteFile("puzzle.esp", puzzles);
    door.Dir().WriteFile("espqorv.cfg", Config(minutes));
    door.Dir().WriteFile("qqorv.lst", "\"12-01-2026\"\r\n");
    qvtest::DoorOptions options{
        .env = line.env, .caller = line.caller, .fakeTime = fakeTime, .terminal = line.terminal};
    if (line.caller == qvtest::CallerKind::kTcp) {
      door.Dir().WriteFile("DOOR32.SYS", e2e::Door32Sys("Eva Sanz", 5, line.minutesLeft));
      options.args = {door.Dir().PathOf("DOOR32.SYS")};
      options.socketDescriptor = 5;
    } else {
      door.Dir().WriteFile("DOOR.SYS", e2e::DoorSys("Eva Sanz", "Lugo", line.minutesLeft));
      options.args = {door.Dir().PathOf("DOOR.SYS")};
    }
    door.Start(options);
    EXPECT_TRUE(door.WaitForCaller(e2e::kMenuTitle));
    door.SendCaller("1");
    EXPECT_TRUE(door.WaitForCaller(" Presione C para empezar partida ", 20s));
    door.SendCaller("c");
    EXPECT_TRUE(door.WaitForCaller(kWordPrompt));
    std::string letters;
    for (int column = 1; column <= 80; ++column) {
      const auto cell = door.Caller().Cell(11, column);
      if (cell.attr == 0x4F && cell.ch != ' ') letters += static_cast<char>(cell.ch);
    }
    return letters;
  }

  // Types a word that gets no answer and lets the door take it.
  void TypeSilent(DoorProcess& door, const std::string& word) {
    door.SendCaller(word + "\r");
    (void)door.WaitUntil([] { return false; }, 300ms, "the word to be taken");
  }

  static std::set<std::string>* dictionary_;
  static Chosen* chosen_;
};

std::set<std::string>* Game::dictionary_ = nullptr;
Chosen* Game::chosen_ = nullptr;

// The first column of the eaten (black on blue) part of the time gauge on row 8: 73 while it is
// whole, 13 when it is all eaten.
int GaugeEnd(const qvtest::ScreenOracle& s) {
  int column = 73;
  while (column > 13 && s.Cell(8, column - 1).attr == 0x10) --column;
  return column;
}

std::string CardValue(const qvtest::ScreenOracle& s, int row, int end, int width) {
  std::string v =
      s.RowText(row).substr(static_cast<std::size_t>(end - width), static_cast<std::size_t>(width));
  v.erase(0, v.find_first_not_of(". "));
  return v;
}

TEST_F(Game, EveryKindOfAnswerOnTheBoardAndTheCardOfTenWords) {
  ASSERT_FALSE(chosen_->puzzle.empty()) << "no Normal puzzle with an anagram in the shipped data";
  DoorProcess door;
  const std::string letters = StartGame(door, 9, "@2026-12-10 12:00:00");
  ASSERT_EQ(letters, chosen_->puzzle);

  std::vector<std::string> five, shortWords;
  std::string lacking;
  for (const std::string& w : *dictionary_) {
    if (w.size() < 2 || w == letters) continue;
    if (game::CanForm(w, letters)) {
      if (lacking.empty() && w.size() <= 8) lacking = w;
      continue;
    }
    if (w.size() == 5 && five.size() < 3) five.push_back(w);
    if (w.size() >= 2 && w.size() <= 4 && shortWords.size() < 6) shortWords.push_back(w);
  }
  ASSERT_EQ(five.size(), 3u);
  ASSERT_EQ(shortWords.size(), 6u);
  std::vector<std::string> accepted = five;
  accepted.push_back(chosen_->anagram);
  accepted.insert(accepted.end(), shortWords.begin(), shortWords.end());

  for (std::size_t i = 0; i < accepted.size(); ++i) {
    std::string typed = accepted[i];
    if (i % 2 == 0)
      std::transform(typed.begin(), typed.end(), typed.begin(),
                     [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    door.SendCaller(typed + "\r");
    const int slot = static_cast<int>(i) + 1;
    const int row = 14 + (slot - 1) % 5,
              column = std::array{6, 21, 37, 53, 69}[static_cast<std::size_t>((slot - 1) / 5)];
    const std::string& word = accepted[i];
    EXPECT_TRUE(door.WaitForCaller(
        [&](const qvtest::ScreenOracle& s) {
          return s.RowText(row).substr(static_cast<std::size_t>(column - 1), word.size()) == word &&
                 s.Cell(row, column).attr == 0x0F;
        },
        10s, "slot " + std::to_string(slot)))
        << word;
  }

  struct Refused {
    std::string typed, message;
  };
  const std::string missing(1, *game::CanForm(lacking, letters));
  const Refused refused[] = {
      {five[0], " " + five[0] + " ya usada "},
      {"QQQQ", std::string(" QQQQ no está en diccionario "_cp)},
      {lacking,
       " " + lacking + std::string(" no válida. "_cp) + missing + std::string(" no está en puzle. "_cp)},
  };
  for (const Refused& r : refused) {
    door.SendCaller(r.typed + "\r");
    EXPECT_TRUE(door.WaitForCaller(r.message)) << r.typed;
    EXPECT_TRUE(e2e::RunHasAttribute(door.Caller(), r.message, 0x4E)) << r.typed;
    EXPECT_TRUE(
        door.WaitForCaller([&](const auto& s) { return !s.Contains(r.message); }, 10s, "the message gone"));
  }
  for (const std::string& silent : {letters, letters + "S", std::string("x"), std::string("r")})
    TypeSilent(door, silent);
  EXPECT_TRUE(door.Caller().Contains(accepted[9])) << "the refresh shows every word";

  door.SendCaller("d\r");
  EXPECT_TRUE(door.WaitForCaller(" ¿Salir?  (S)í o (N)o "_cp));
  door.SendCaller("n");
  EXPECT_TRUE(door.WaitForCaller(kWordPrompt));
  door.SendCaller("d\r");
  EXPECT_TRUE(door.WaitForCaller(" ¿Salir?  (S)í o (N)o "_cp));
  door.SendCaller("s");
  ASSERT_TRUE(door.WaitForCaller("SUS PUNTOS"));
  ASSERT_TRUE(door.WaitForCaller("Déle a cualquier tecla para sequir"_cp));
  const auto& card = door.Caller();
  EXPECT_EQ(CardValue(card, 4, 68, 4), "10");
  EXPECT_EQ(CardValue(card, 4, 78, 9), "1000");
  EXPECT_EQ(CardValue(card, 7, 78, 9), "75");
  EXPECT_EQ(CardValue(card, 10, 78, 9), "150");
  EXPECT_EQ(CardValue(card, 12, 78, 14), "1225");
  EXPECT_EQ(CardValue(card, 16, 78, 14), "1531");
  EXPECT_NE(card.RowText(14).find(" Normal. SubTotal X 1.25 "), std::string::npos);
  door.SendCaller("x");
  EXPECT_TRUE(door.WaitForCaller(e2e::kMenuTitle));
  EXPECT_EQ(e2e::LeaveTheMenu(door).code, 0);
  // Menu, board, card and the top ten on the way out: all of it code page 437.
  const std::size_t utf8 = e2e::Utf8OnTheLine(door.CallerBytes());
  EXPECT_EQ(utf8, std::string::npos) << ::testing::PrintToString(
      door.CallerBytes().substr(utf8 == std::string::npos ? 0
                                : utf8 > 40               ? utf8 - 40
                                                          : 0,
                                80));
}

// Twenty-five words end the game at once: the completion bonus, the time bonus for the seconds
// left, and the complexity applied to the whole.
TEST_F(Game, TwentyFiveWordsEndTheGameWithTheCompletionAndTimeBonuses) {
  ASSERT_FALSE(chosen_->puzzle.empty());
  DoorProcess door;
  const std::string letters = StartGame(door, 9, "@2026-12-10 12:00:00");
  ASSERT_EQ(letters, chosen_->puzzle);
  std::vector<std::string> words;
  for (const std::string& w : *dictionary_) {
    if (w.size() >= 2 && w != letters && !game::CanForm(w, letters) && words.size() < 25) words.push_back(w);
  }
  ASSERT_EQ(words.size(), 25u);
  // The prompt discards keys typed ahead: each word waits for the slot of the one before.
  for (std::size_t i = 0; i < words.size(); ++i) {
    door.SendCaller(words[i] + "\r");
    const int slot = static_cast<int>(i) + 1;
    const int row = 14 + (slot - 1) % 5,
              column = std::array{6, 21, 37, 53, 69}[static_cast<std::size_t>((slot - 1) / 5)];
    EXPECT_TRUE(door.WaitForCaller(
        [&](const qvtest::ScreenOracle& sc) {
          return sc.RowText(row).substr(static_cast<std::size_t>(column - 1), words[i].size()) == words[i];
        },
        10s, "slot " + std::to_string(slot)));
  }
  ASSERT_TRUE(door.WaitForCaller("SUS PUNTOS", 20s));
  ASSERT_TRUE(door.WaitForCaller("Déle a cualquier tecla para sequir"_cp, 20s));
  const auto& card = door.Caller();
  EXPECT_EQ(CardValue(card, 4, 68, 4), "25");
  EXPECT_EQ(CardValue(card, 4, 78, 9), "2500");
  EXPECT_EQ(CardValue(card, 5, 78, 9), "1000");
  // The game took a few seconds of its nine minutes: nearly all of them are paid for.
  const int timeBonus = std::stoi(CardValue(card, 6, 78, 9));
  EXPECT_GT(timeBonus, 5 * (540 - 60));
  EXPECT_LE(timeBonus, 5 * 540);
  int lengths = 0;
  for (const std::string& w : words)
    lengths += w.size() == 5 ? 25 : w.size() == 6 ? 50 : w.size() == 7 ? 100 : w.size() == 8 ? 150 : 0;
  const int subTotal = 2500 + 1000 + timeBonus + lengths;
  EXPECT_EQ(CardValue(card, 12, 78, 14), std::to_string(subTotal));
  EXPECT_EQ(CardValue(card, 16, 78, 14), std::to_string(subTotal * 5 / 4));
  door.SendCaller("x");
  EXPECT_TRUE(door.WaitForCaller(e2e::kMenuTitle, 20s));
  EXPECT_EQ(e2e::LeaveTheMenu(door).code, 0);
}

// Three minutes on a clock twenty times as fast: the gauge is eaten one column every three
// seconds and the game ends after 181 seconds of playing time.
TEST_F(Game, TheClockRunsOutOnASpedUpClock) {
  ASSERT_FALSE(chosen_->puzzle.empty());
  DoorProcess door;
  (void)StartGame(door, 3, "@2026-12-10 12:00:00 x20");
  // About half way (90 s of 180) the gauge has lost about half of its 60 columns.
  EXPECT_TRUE(
      door.WaitForCaller([&](const auto& s) { return GaugeEnd(s) <= 42; }, 20s, "the gauge half eaten"));
  EXPECT_TRUE(door.WaitForCaller("      Lo lamento.  Tiempo agotado      ", 20s));
  EXPECT_LE(GaugeEnd(door.Caller()), 13);
  ASSERT_TRUE(door.WaitForCaller("SUS PUNTOS", 20s));
  ASSERT_TRUE(door.WaitForCaller("Déle a cualquier tecla para sequir"_cp, 20s));
  EXPECT_EQ(CardValue(door.Caller(), 16, 78, 14), "0");
  door.SendCaller("x");
  EXPECT_TRUE(door.WaitForCaller(e2e::kMenuTitle, 20s));
  EXPECT_EQ(e2e::LeaveTheMenu(door).code, 0);
}

// The sysop's chat during a running puzzle of three minutes (the clock twenty times as fast): fifty
// seconds of chat take nothing from the caller's time, and the board comes back at the prompt.
TEST_F(Game, AChatDuringThePuzzleTakesNoTimeFromIt) {
  ASSERT_FALSE(chosen_->puzzle.empty());
  DoorProcess door;
  (void)StartGame(door, 3, "@2026-12-10 12:00:00 x20");
  // A few seconds into the game, the gauge has lost a few columns; the chat starts there.
  ASSERT_TRUE(door.WaitForCaller([&](const auto& s) { return GaugeEnd(s) <= 70; }, 20s, "the gauge moving"));
  const int before = GaugeEnd(door.Caller());
  door.SendConsole("\x1b[21~");
  ASSERT_TRUE(door.WaitForCaller("THE SYSOP WISHES TO CHAT WITH YOU A MOMENT"));
  door.SendConsole("hola\r");
  ASSERT_TRUE(door.WaitForCaller("hola"));
  // Fifty seconds of chat: 2.5 s of real time.
  (void)door.WaitUntil([] { return false; }, 2500ms, "the chat to last");
  door.SendConsole("\x1b");
  ASSERT_TRUE(door.WaitForCaller(kWordPrompt));
  ASSERT_TRUE(door.WaitForCaller([&](const auto& s) { return s.Cell(8, 13).ch != ' ' || GaugeEnd(s) < 73; },
                                 10s, "the gauge redrawn"));
  // Without the stop the 50 s would have eaten 16 columns: the gauge is about where the chat found
  // it (a few columns go while the harness reads the screens around the chat).
  EXPECT_GE(GaugeEnd(door.Caller()), before - 8) << door.Caller().Dump();
  EXPECT_TRUE(door.WaitForCaller("      Lo lamento.  Tiempo agotado      ", 30s));
  ASSERT_TRUE(door.WaitForCaller("Déle a cualquier tecla para sequir"_cp, 20s));
  door.SendCaller("x");
  EXPECT_TRUE(door.WaitForCaller(e2e::kMenuTitle, 20s));
  EXPECT_EQ(e2e::LeaveTheMenu(door).code, 0);
}

// ---- today's callers in the game ------------------------------------------------------------

// The slot's text once a word is in it.
bool InSlot(const qvtest::ScreenOracle& s, int slot, const std::string& word) {
  const int row = 14 + (slot - 1) % 5,
            column = std::array{6, 21, 37, 53, 69}[static_cast<std::size_t>((slot - 1) / 5)];
  return s.RowText(row).substr(static_cast<std::size_t>(column - 1), word.size()) == word;
}

// Dictionary words of 2 to 4 letters (no length bonus) that the letters spell.
std::vector<std::string> ShortWords(const std::set<std::string>& dictionary, const std::string& letters,
                                    std::size_t n) {
  std::vector<std::string> words;
  for (const std::string& w : dictionary) {
    if (w.size() >= 2 && w.size() <= 4 && !game::CanForm(w, letters) && words.size() < n) words.push_back(w);
  }
  return words;
}

// A caller at the menu on the game test's day.
void StartAtTheMenu(DoorProcess& door) {
  door.Dir().WriteFile("espqorv.cfg", Config(9));
  door.Dir().WriteFile("qqorv.lst", "\"12-01-2026\"\r\n");
  door.Dir().WriteFile("DOOR.SYS", e2e::DoorSys("Eva Sanz", "Lugo", "60"));
  door.Start({.args = {door.Dir().PathOf("DOOR.SYS")}, .fakeTime = "@2026-12-10 12:00:00"});
  EXPECT_TRUE(door.WaitForCaller(e2e::kMenuTitle));
}

// Enter as telnet clients send it (CR NUL, CR LF) on every kind of line: one Enter, so the quit
// question waits for its own answer.
TEST_F(Game, CrNulAndCrLfEndAWordOnceOnEveryLine) {
  ASSERT_FALSE(chosen_->puzzle.empty());
  struct Case {
    const char* label;
    Line line;
  } cases[] = {
      {"stdio", {}},
      {"serial",
       {.caller = qvtest::CallerKind::kPty, .env = {{"DOORKIT_CONNECTION", "serial:/proc/self/fd/0"}}}},
      {"socket without telnet", {.caller = qvtest::CallerKind::kTcp, .env = {{"DOORKIT_TELNET", "0"}}}},
      {"telnet socket", {.caller = qvtest::CallerKind::kTcp}},
  };
  const std::string question = std::string(" ¿Salir?  (S)í o (N)o "_cp);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    DoorProcess door;
    const std::string letters = StartGame(door, c.line, chosen_->puzzle, 9, "@2026-12-10 12:00:00");
    ASSERT_EQ(letters, chosen_->puzzle);
    // The BBS's driver (" (Fossil)") only where the caller is on standard input/output.
    EXPECT_EQ(door.Console().RowText(25).find("(Fos") != std::string::npos,
              c.line.caller == qvtest::CallerKind::kSocketPair)
        << door.Console().RowText(25);
    const std::string word = ShortWords(*dictionary_, letters, 1).at(0);
    door.SendCaller(word + std::string("\r\0", 2));
    EXPECT_TRUE(door.WaitForCaller([&](const auto& sc) { return InSlot(sc, 1, word); }, 10s, "slot 1"));
    for (const std::string& enter : {std::string("\r\0", 2), std::string("\r\n")}) {
      door.SendCaller("d" + enter);
      ASSERT_TRUE(door.WaitForCaller(question));
      EXPECT_FALSE(door.WaitForCaller([&](const auto& sc) { return !sc.Contains(question); }, 500ms,
                                      "the question answered"))
          << "the question waits for its answer";
      door.SendCaller("n");
      ASSERT_TRUE(door.WaitForCaller(kWordPrompt));
    }
    door.SendCaller("d\r\n");
    ASSERT_TRUE(door.WaitForCaller(question));
    door.SendCaller("s");
    ASSERT_TRUE(door.WaitForCaller("SUS PUNTOS"));
    EXPECT_EQ(CardValue(door.Caller(), 4, 68, 4), "1") << "the one word, taken once";
    door.CloseCaller();
    EXPECT_EQ(door.WaitExit().code, 0);
  }
}

// The keys of today's terminals in the middle of a word: they type nothing and take nothing
// away, and the word is the word.
TEST_F(Game, SequencesInTheWordFieldTypeNothing) {
  ASSERT_FALSE(chosen_->puzzle.empty());
  DoorProcess door;
  const std::string letters = StartGame(door, 9, "@2026-12-10 12:00:00");
  const std::string word = ShortWords(*dictionary_, letters, 1).at(0);
  const std::string keys =
      "\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~"  // xterm
                                                                                                  // F1-F12
      "\x1b[11~\x1b[12~\x1b[13~\x1b[14~"                                          // VT220 F1-F4
      "\x1b[M\x1b[N\x1b[O\x1b[P\x1b[Q\x1b[R\x1b[S\x1b[T\x1b[U\x1b[V\x1b[W\x1b[X"  // SCO F1-F12
      "\x1b[[A\x1b[[E"                                                            // Linux F1, F5
      "\x1bj\x1b"
      "1\x1b[1;5C"                                        // Alt, Ctrl+Right
      "\x1b[2~\x1b[3~\x1b[5~\x1b[6~"                      // Insert, Delete, Page Up/Down
      "\x1b[A\x1b[B\x1b[C\x1b[D\x1bOA\x1bOB\x1bOC\x1bOD"  // the cursor keys in both forms
      "\x1b[H\x1b[F\x1b[1~\x1b[4~";                       // Home, End
  door.SendCaller(word.substr(0, 1) + keys);
  (void)door.WaitUntil([] { return false; }, 500ms, "the keys to be taken");
  EXPECT_EQ(door.Caller().RowText(21).substr(24, 15), word.substr(0, 1) + std::string(14, ' '))
      << door.Caller().Dump();
  door.SendCaller(word.substr(1) + "\r");
  EXPECT_TRUE(door.WaitForCaller([&](const auto& sc) { return InSlot(sc, 1, word); }, 10s, "slot 1"))
      << "the word typed around them is the word";
  door.CloseCaller();
  EXPECT_EQ(door.WaitExit().code, 0);
}

// A UTF-8 caller types ñ with its own key: it reaches the game as the puzzle's letter.
TEST_F(Game, AUtf8CallerTypesEnyeInAWord) {
  // An eight-letter word with ñ whose puzzle qualifies, and a shorter word with ñ it spells.
  std::string puzzle, word;
  const std::string path = std::string(QV_DATA_DIR) + "/qqorv.esp";
  for (const std::string& w : *dictionary_) {
    if (w.size() != 8 || w.find('\xA4') == std::string::npos) continue;
    platform::File file;
    ASSERT_EQ(
        platform::StatusOf(platform::OpenFile(path, platform::OpenMode::Read, platform::Share::Shared, file)),
        platform::OpenStatus::Ok);
    int32_t count = 0;
    (void)game::CountPossibleWords(file, path, w, count);
    if (count < 40) continue;
    for (const std::string& shorter : *dictionary_) {
      if (shorter.size() >= 3 && shorter.size() < 8 && shorter.find('\xA4') != std::string::npos &&
          !game::CanForm(shorter, w)) {
        word = shorter;
        break;
      }
    }
    if (!word.empty()) {
      puzzle = w;
      break;
    }
  }
  ASSERT_FALSE(word.empty());
  DoorProcess door;
  const Line utf8{.caller = qvtest::CallerKind::kTcp,
                  .env = {{"DOORKIT_CHARSET", "utf-8"}},
                  .terminal = qvtest::CallerTerminal::kUtf8};
  const std::string letters = StartGame(door, utf8, puzzle, 9, "@2026-12-10 12:00:00");
  EXPECT_EQ(letters, puzzle) << "the board's ñ as the caller's terminal shows it";
  // Typed in lower case, ñ as UTF-8.
  std::string typed;
  for (char ch : word) {
    if (ch == '\xA4') {
      typed += "ñ";
    } else {
      typed += static_cast<char>(ch - 'A' + 'a');
    }
  }
  door.SendCaller(typed + "\r");
  EXPECT_TRUE(door.WaitForCaller([&](const auto& sc) { return InSlot(sc, 1, word); }, 10s, "slot 1")) << word;
  door.CloseCaller();
  EXPECT_EQ(door.WaitExit().code, 0);
}

// A shipped puzzle hides its word; typed, the word scores as the eight-letter word it is.
TEST_F(Game, TheWordAShippedPuzzleHidesScoresWithTheEightLetterBonus) {
  std::ifstream in(std::string(QV_DATA_DIR) + "/puzzle.esp", std::ios::binary);
  const std::string shipped(std::istreambuf_iterator<char>(in), {});
  std::string puzzle, hidden;
  for (std::size_t at = 0; at + 8 <= shipped.size() && hidden.empty(); at += 8) {
    const std::string record = shipped.substr(at, 8);
    for (const std::string& w : *dictionary_) {
      if (w.size() == 8 && !game::CanForm(w, record)) {
        puzzle = record;
        hidden = w;
        break;
      }
    }
  }
  ASSERT_FALSE(hidden.empty());
  ASSERT_EQ(dictionary_->count(puzzle), 0u) << "the board's letters are no word";
  DoorProcess door;
  const std::string letters = StartGame(door, Line{}, puzzle, 9, "@2026-12-10 12:00:00");
  ASSERT_EQ(letters, puzzle);
  door.SendCaller(hidden + "\r");
  EXPECT_TRUE(door.WaitForCaller([&](const auto& sc) { return InSlot(sc, 1, hidden); }, 10s, "slot 1"));
  door.SendCaller("d\r");
  ASSERT_TRUE(door.WaitForCaller(" ¿Salir?  (S)í o (N)o "_cp));
  door.SendCaller("s");
  ASSERT_TRUE(door.WaitForCaller("SUS PUNTOS"));
  EXPECT_EQ(CardValue(door.Caller(), 4, 68, 4), "1");
  EXPECT_EQ(CardValue(door.Caller(), 10, 78, 9), "150") << door.Caller().Dump();
  door.CloseCaller();
  EXPECT_EQ(door.WaitExit().code, 0);
}

// The caller ends a puzzle while another node holds the data lock, and hangs up while the score
// update waits for it: the game is recorded once the lock is free, and the node then ends as a
// lost carrier does.
TEST_F(Game, AHangUpWhileTheUpdateWaitsForTheLockStillRecordsTheGame) {
  ASSERT_FALSE(chosen_->puzzle.empty());
  DoorProcess door;
  const std::string letters = StartGame(door, 9, "@2026-12-10 12:00:00");
  const std::string word = ShortWords(*dictionary_, letters, 1).at(0);
  door.SendCaller(word + "\r");
  ASSERT_TRUE(door.WaitForCaller([&](const auto& sc) { return InSlot(sc, 1, word); }, 10s, "slot 1"));
  const int held = ::open(door.Dir().PathOf("qqorv.lck").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  door.SendCaller("d\r\n");
  ASSERT_TRUE(door.WaitForCaller(std::string(" ¿Salir?  (S)í o (N)o "_cp)));
  door.SendCaller("s");
  ASSERT_TRUE(door.WaitForCaller("SUS PUNTOS"));
  (void)door.WaitUntil([] { return false; }, 300ms, "the update to wait for the lock");
  door.CloseCaller();
  (void)door.WaitUntil([] { return false; }, 1s, "the node to see the hang-up");
  EXPECT_TRUE(door.Running()) << "the node waits for the lock, the game unrecorded";
  ::close(held);
  EXPECT_EQ(door.WaitExit().code, 0);
  const std::string scores = door.Dir().ReadFile("qqorv.sco");
  EXPECT_NE(scores.find("\"Eva Sanz\",125,1,1,\"12-10-2026\"\r\n"), std::string::npos) << scores;
}

// The caller hangs up after three words: the game is recorded as a quit at that moment.
TEST_F(Game, ACallerWhoHangsUpMidPuzzleStillUsesTheTurn) {
  ASSERT_FALSE(chosen_->puzzle.empty());
  DoorProcess door;
  const std::string letters = StartGame(door, 9, "@2026-12-10 12:00:00");
  const std::vector<std::string> words = ShortWords(*dictionary_, letters, 3);
  ASSERT_EQ(words.size(), 3u);
  for (std::size_t i = 0; i < words.size(); ++i) {
    door.SendCaller(words[i] + "\r");
    ASSERT_TRUE(door.WaitForCaller(
        [&](const auto& sc) { return InSlot(sc, static_cast<int>(i) + 1, words[i]); }, 10s, "slot"));
  }
  door.CloseCaller();
  EXPECT_EQ(door.WaitExit().code, 0);
  // Three words of 100 on a Normal puzzle (x 1.25): 375; the day's and the month's first turn.
  const std::string scores = door.Dir().ReadFile("qqorv.sco");
  EXPECT_NE(scores.find("\"Eva Sanz\",375,1,1,\"12-10-2026\"\r\n"), std::string::npos) << scores;
  const std::string ascii = door.Dir().ReadFile("ESPQQ1.ASC");
  EXPECT_NE(ascii.find("Eva Sanz"), std::string::npos) << ascii;
  EXPECT_NE(ascii.find("375"), std::string::npos) << ascii;
  EXPECT_NE(door.Dir().ReadFile("ESPQQ1.ANS").find("Eva Sanz"), std::string::npos);
  // Nothing half-written: every file was replaced whole, no temporary file is left.
  for (const auto& entry : std::filesystem::directory_iterator(door.Dir().Path())) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
  }
  // The menu of the next call counts the turn.
  DoorProcess again;
  again.Dir().WriteFile("qqorv.sco", scores);
  StartAtTheMenu(again);
  EXPECT_TRUE(again.WaitForCaller("Tiene 2 turnos m\xa0s hoy"));
  EXPECT_EQ(e2e::LeaveTheMenu(again).code, 0);
}

// The call's time runs out in the middle of a puzzle (three minutes on a clock twenty times as
// fast): the game is recorded before the session ends.
TEST_F(Game, TheCallsTimeLimitMidPuzzleStillUsesTheTurn) {
  ASSERT_FALSE(chosen_->puzzle.empty());
  DoorProcess door;
  const Line shortCall{.minutesLeft = "3"};
  const std::string letters = StartGame(door, shortCall, chosen_->puzzle, 9, "@2026-12-10 12:00:00 x20");
  const std::vector<std::string> words = ShortWords(*dictionary_, letters, 2);
  for (std::size_t i = 0; i < words.size(); ++i) {
    door.SendCaller(words[i] + "\r");
    ASSERT_TRUE(door.WaitForCaller(
        [&](const auto& sc) { return InSlot(sc, static_cast<int>(i) + 1, words[i]); }, 10s, "slot"));
  }
  EXPECT_TRUE(door.WaitForCaller("**** Time Limit Exceeded. Call Back Tomorrow ****", 30s));
  EXPECT_EQ(door.WaitExit(30s).code, 0);
  // Two words of 100 on a Normal puzzle: 250.
  const std::string scores = door.Dir().ReadFile("qqorv.sco");
  EXPECT_NE(scores.find("\"Eva Sanz\",250,1,1,\"12-10-2026\"\r\n"), std::string::npos) << scores;
  EXPECT_NE(door.Dir().ReadFile("ESPQQ1.ASC").find("Eva Sanz"), std::string::npos);
}

}  // namespace
