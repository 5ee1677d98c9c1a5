// The game round on a kit with a driven clock: a puzzle file that always draws CANDELIO and a
// dictionary with its words in their letter rows. Keys are typed as the prompts appear, and the
// local screen is looked at before every send, so each answer's message is seen while it stands.
#include "game/round.h"
#include "game/board.h"
#include "game/round_clock.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "doorkit/input.h"
#include "doorkit/platform/cp437.h"
#include "game/scoring.h"
#include "kit_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPuzzle = "CANDELIO";
const std::string kWordPrompt = " Escriba una palabra > ";
const std::string kStartPrompt = " Presione C para empezar partida ";
const std::string kTimeUp = "      Lo lamento.  Tiempo agotado      ";

std::string Record(std::string_view word) {
  std::string r(word);
  r.resize(game::kRecordBytes, ' ');
  return r;
}

// Every ordered pair of two different puzzle letters ("AC", "AD" ... 56 words), three longer words
// and two that the puzzle cannot spell (CASA lacks S, DADO a second D); "*" fills the rest.
std::vector<std::string> Pairs() {
  std::vector<std::string> pairs;
  for (char a : kPuzzle) {
    for (char b : kPuzzle) {
      if (a != b) pairs.push_back(std::string{a, b});
    }
  }
  return pairs;
}

class Round : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = temp_.Path();
    setup_.files.puzzlePath = (dir_ / "puzzle.esp").string();
    setup_.files.dictionaryPath = (dir_ / "qqorv.esp").string();
    setup_.minutesPerGame = 3;
    std::string puzzles;
    for (int i = 0; i < common::kPuzzleRecords; ++i) puzzles += Record(kPuzzle);
    std::ofstream(setup_.files.puzzlePath, std::ios::binary) << puzzles;

    std::vector<std::string> words = Pairs();
    for (const char* w : {"LINEA", "CONDE", "LOCA", "CASA", "DADO"}) words.emplace_back(w);
    std::map<int32_t, std::string> at;
    std::map<int, int32_t> next;  // the next free record of each row, one past its first
    for (const std::string& w : words) {
      const int row = game::LetterRow(static_cast<uint8_t>(w[0]));
      auto [it, fresh] =
          next.try_emplace(row, common::kLetterRanges[static_cast<std::size_t>(row)].first + 1);
      at[it->second++] = w;
    }
    std::string dictionary;
    for (int32_t n = 1; n <= common::kDictionaryRecords; ++n) {
      const auto it = at.find(n);
      dictionary += Record(it == at.end() ? std::string_view("*") : std::string_view(it->second));
    }
    std::ofstream(setup_.files.dictionaryPath, std::ios::binary) << dictionary;
  }

  void Start(kittest::KitFixture& f) {
    f.texts.emulation = "1";  // ANSI
    f.Start();
  }

  // Keys typed when a prompt appears: startKeys at the start prompt, words at the word prompt.
  // segments[i] holds the states of row 21 seen after the i-th word prompt (segments[0]: before
  // the first).
  void Script(kittest::KitFixture& f) {
    segments_.assign(1, {});
    doorkit::TrapKey(f.kit, 0x44);
    f.kit.traps.handler = [this, &f](uint8_t) {
      if (startKeys_.empty()) return;
      f.conn->Type(startKeys_.front());
      startKeys_.pop_front();
    };
    f.conn->onSend = [this, &f](std::string_view bytes) {
      std::string seen = f.Row(21);
      auto& seg = segments_.back();
      if (seg.empty() || seg.back() != seen) seg.push_back(seen);
      // The start wait discards what was typed before it began: the key comes from a trapped
      // function key's handler, which the wait itself runs.
      if (bytes == kStartPrompt && !startKeys_.empty())
        f.console->keys.push_back({std::string("\0D", 2), false});
      if (bytes == kWordPrompt) {
        segments_.emplace_back();
        if (!words_.empty()) {
          f.conn->Type(words_.front());
          words_.pop_front();
        }
      }
    };
  }

  bool SegmentShows(std::size_t segment, std::string_view text) const {
    if (segment >= segments_.size()) return false;
    for (const std::string& row : segments_[segment]) {
      if (row.find(text) != std::string::npos) return true;
    }
    return false;
  }

  qvtest::TempDir temp_;
  fs::path dir_;
  game::RoundSetup setup_;
  std::deque<std::string> startKeys_, words_;
  std::vector<std::vector<std::string>> segments_;
};

TEST_F(Round, EachAnswerGetsItsMessageOrSlotAndTheChecksCostNoTime) {
  kittest::KitFixture f;
  Start(f);
  game::RoundState round;
  startKeys_ = {"r", "c"};  // R redraws and asks again; C starts
  struct Answer {
    std::string keys;
    std::string shown;  // on row 21 after it ("" for nothing)
  };
  const std::vector<Answer> answers = {
      {"lineo\x08"
       "a\r",
       "> linea"},  // backspace takes the O back
      {"LINEA\r", std::string("│  LINEA ya usada "_cp)},
      {"zzzz\r", std::string("│  ZZZZ no está en diccionario "_cp)},
      {"casa\r", std::string("│  CASA no válida. S no está en puzle. "_cp)},
      {"dado\r", std::string("│  DADO no válida. D no está en puzle. "_cp)},
      {"candelio\r", ""},
      {"candelios\r", ""},
      {"x\r", ""},
      {"conde\r", ""},
      {"d\rn", std::string(" ¿Salir?  (S)í o (N)o "_cp)},
      {"abcdefghijklmnopqrst\r", "> abcdefghijklmno "},  // fifteen echoed, then dropped unlooked
      {"r\r", ""},
      {"d\rs", ""},
  };
  for (const Answer& a : answers) words_.push_back(a.keys);
  Script(f);
  const int32_t before = game::RoundTimeOfDay(f.kit);
  EXPECT_EQ(game::PlayRound(f.kit, round, setup_), game::RoundEnd::Quit);

  for (std::size_t i = 0; i < answers.size(); ++i) {
    const Answer& a = answers[i];
    if (!a.shown.empty()) {
      EXPECT_TRUE(SegmentShows(i + 1, a.shown)) << a.keys;
    }
    const bool checked = SegmentShows(i + 1, "CLOCK STOPPED") || SegmentShows(i + 1, "Reloj parado");
    const bool silent = a.keys == "candelio\r" || a.keys == "candelios\r" || a.keys == "x\r" ||
                        a.keys.starts_with("abc") || a.keys.starts_with("d\r") || a.keys == "r\r";
    EXPECT_EQ(checked, !silent) << a.keys;
  }
  EXPECT_EQ(round.foundCount, 2);
  EXPECT_EQ(round.foundWords[0], "LINEA");
  EXPECT_EQ(round.foundWords[1], "CONDE");
  // After the refresh the board was drawn again with both words in their slots.
  EXPECT_EQ(f.Row(14).substr(5, 5), "LINEA");
  EXPECT_EQ(f.Row(15).substr(5, 5), "CONDE");
  EXPECT_EQ(f.kit.video.At(15, 6).attr, 0x0F);
  EXPECT_EQ(f.Row(11).find("C A N D E L I O") != std::string::npos, true) << f.Row(11);
  // Four failed checks paused about two seconds each; none of it is playing time.
  EXPECT_GE(game::PlayingTime(before, game::RoundTimeOfDay(f.kit)), 7);
  EXPECT_LE(round.elapsedSeconds, 1);
}

TEST_F(Round, TheGaugeStepsEveryThreeSecondsAndTheTimeEndsAfter181) {
  struct Case {
    const char* label;
    platform::LocalDateTime start;
  };
  const Case cases[] = {
      {"noon", {2026, 12, 22, 12, 0, 0, 0}},
      {"over midnight", {2026, 12, 22, 23, 58, 30, 0}},
  };
  for (const Case& c : cases) {
    kittest::KitFixture f(c.start);
    Start(f);
    game::RoundState round;
    startKeys_ = {"c"};
    words_.clear();
    Script(f);
    std::vector<std::pair<int32_t, int16_t>> steps;  // elapsed, column of each gauge step
    int32_t endedAt = -1;
    auto script = f.conn->onSend;
    f.conn->onSend = [&](std::string_view bytes) {
      script(bytes);
      if (bytes == std::string_view("■■"_cp)) steps.emplace_back(round.elapsedSeconds, round.gaugeColumn);
      if (bytes == kTimeUp) endedAt = round.elapsedSeconds;
    };
    EXPECT_EQ(game::PlayRound(f.kit, round, setup_), game::RoundEnd::TimeUp) << c.label;
    EXPECT_EQ(endedAt, 181) << c.label;
    ASSERT_EQ(steps.size(), 61u) << c.label << ": one send per column, 72 down to 12";
    for (std::size_t i = 0; i < steps.size(); ++i) {
      EXPECT_EQ(steps[i].second, 72 - static_cast<int16_t>(i)) << c.label;
      EXPECT_EQ(steps[i].second, 72 - std::nearbyint(steps[i].first / 3.0))
          << c.label << " at " << steps[i].first;
    }
    EXPECT_EQ(steps[1].first, 2) << "2/3 rounds to one column";
    EXPECT_EQ(steps[2].first, 5);
  }
}

TEST_F(Round, TwentyFiveWordsFillTheSlotsAndEndTheGameAfterTheirPause) {
  kittest::KitFixture f;
  Start(f);
  game::RoundState round;
  startKeys_ = {"C"};
  const std::vector<std::string> pairs = Pairs();
  for (int i = 0; i < game::kWordSlots; ++i) words_.push_back(pairs[static_cast<std::size_t>(i)] + "\r");
  Script(f);
  bool congratulated = false;
  auto script = f.conn->onSend;
  f.conn->onSend = [&](std::string_view bytes) {
    script(bytes);
    if (bytes == std::string_view("      ¡Conseguido! ¡Enhorabuena!       "_cp)) congratulated = true;
  };
  EXPECT_EQ(game::PlayRound(f.kit, round, setup_), game::RoundEnd::AllWords);
  EXPECT_TRUE(congratulated);
  EXPECT_EQ(round.elapsedSeconds, 2) << "the 36-tick pause is playing time";
  const int columns[] = {6, 21, 37, 53, 69};
  for (int slot = 1; slot <= game::kWordSlots; ++slot) {
    const int row = 14 + (slot - 1) % 5;
    const int column = columns[(slot - 1) / 5];
    EXPECT_EQ(f.Row(row).substr(static_cast<std::size_t>(column - 1), 2),
              pairs[static_cast<std::size_t>(slot - 1)])
        << "slot " << slot;
    EXPECT_EQ(f.Row(row)[static_cast<std::size_t>(column - 2)], ' ')
        << "one blank after the label, slot " << slot;
  }
  const game::ScoreCard card = game::ComputeScoreCard(round);
  EXPECT_EQ(card.remainingSeconds, 178);
  EXPECT_EQ(card.total, (2500 + 1000 + 5 * 178) * 135 / 100);

  // D before C in the next game: nothing of this one carries over.
  startKeys_ = {"d"};
  EXPECT_EQ(game::PlayRound(f.kit, round, setup_), game::RoundEnd::BeforeStart);
  EXPECT_EQ(game::ComputeScoreCard(round).total, 0);
  EXPECT_EQ(game::ComputeScoreCard(round).foundCount, 0);
}

TEST_F(Round, RefreshDrawsThePuzzleTheWordsAndTheTimeUsed) {
  kittest::KitFixture f;
  Start(f);
  game::RoundState round;
  round.phase = game::RoundPhase::Running;
  round.minutesPerGame = 3;
  round.durationSeconds = 180;
  round.puzzle.puzzleWord = std::string(kPuzzle);
  round.puzzle.possibleCount = 57;
  round.startTime = game::RoundTimeOfDay(f.kit) - 66;  // 66 s used: the gauge at column 50
  round.gaugeColumn = 51;
  const std::vector<std::string> pairs = Pairs();
  for (int i = 0; i < game::kWordSlots; ++i)
    round.foundWords[static_cast<std::size_t>(i)] = pairs[static_cast<std::size_t>(i)];
  round.foundCount = game::kWordSlots;
  game::RefreshBoard(f.kit, round);

  EXPECT_EQ(f.Row(11).substr(1, 24), "Palabras posibles:  57  ");
  EXPECT_EQ(f.Row(11).substr(53, 22), "Complejidad: Moderado ");
  EXPECT_EQ(f.Row(11).substr(31, 15), "C A N D E L I O");
  EXPECT_EQ(f.kit.video.At(11, 32).attr, 0x4F);
  EXPECT_EQ(f.Row(18).substr(68, 2), pairs[24]);
  EXPECT_EQ(f.Row(14).substr(20, 2), pairs[5]);
  for (int column = 50; column <= 72; ++column) EXPECT_EQ(f.kit.video.At(8, column).attr, 0x10) << column;
  EXPECT_NE(f.kit.video.At(8, 49).attr, 0x10);
  EXPECT_EQ(static_cast<uint8_t>(f.Row(8)[48]), 0xFE);  // the gauge's squares are still there
  EXPECT_TRUE(round.promptLost) << "the word prompt must follow";
}

}  // namespace
