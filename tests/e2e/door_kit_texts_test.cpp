// The kit's texts on the screens that show them, in English as the door ships and in Spanish with
// the sysop's text set (the shipped example copied to espqorv.txt): the status row, a paged
// file's header and "more" prompt, the word check's notice, the time warning and the time limit.
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "door_fixture.h"

namespace {

using qvtest::CallerKind;
using qvtest::DoorProcess;
using namespace std::chrono_literals;

struct Language {
  const char* label;
  bool spanish;
  std::string localStatus, header, more, clockStopped, timeWarning, timeOut, timeOutStatus;
};

const Language kLanguages[] = {
    {"English, no text set", false, "Local Mode", "Press P to Pause", "More Y/n? ",
     " CLOCK STOPPED. CHECKING WORD ", "**** Warning: Less than 2 minutes remaining this call.",
     "**** Time Limit Exceeded. Call Back Tomorrow ****", "Exceeded  "},
    {"Spanish text set", true, "Modo Local", "Pulse P: pausa", "\xa8M\xa0s S/n? ",
     " RELOJ PARADO. VIENDO PALABRA ", "**** Aviso: le quedan menos de 2 minutos de llamada.",
     "**** Tiempo agotado. Vuelva ma\xa4"
     "ana ****",
     "Agotado   "},
};

std::string ShippedFile(const char* name) {
  std::ifstream in(std::string(QV_DATA_DIR) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// One puzzle for every record, and a dictionary word that its letters cannot spell: the word check
// stops the clock, finds the word and then refuses it for a letter the puzzle lacks.
std::string OnePuzzleAndAWordItLacks(DoorProcess& door) {
  const std::string puzzles = ShippedFile("puzzle.esp");
  const std::string puzzle = puzzles.substr(0, 8);
  std::string all;
  for (std::size_t i = 0; i < puzzles.size() / 8; ++i) all += puzzle;
  door.Dir().WriteFile("puzzle.esp", all);
  const std::string words = ShippedFile("qqorv.esp");
  for (std::size_t at = 0; at + 8 <= words.size(); at += 8) {
    std::string word = words.substr(at, 8);
    word.erase(word.find_last_not_of(' ') + 1);
    if (word.size() < 3 || word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos)
      continue;
    if (word.find_first_not_of(puzzle) != std::string::npos) return word;
  }
  return "";
}

void UseTextSet(DoorProcess& door, const Language& l) {
  if (l.spanish) door.Dir().WriteFile("espqorv.txt", ShippedFile("espqorv-es.txt"));
}

TEST(KitTexts, TheStatusRowAndThePagedFileSpeakTheSysopsLanguage) {
  for (const Language& l : kLanguages) {
    SCOPED_TRACE(l.label);
    DoorProcess door;
    UseTextSet(door, l);
    door.Start({.args = {"SETUP"}, .caller = CallerKind::kNone});
    ASSERT_TRUE(door.WaitForConsole(e2e::kMenuTitle));
    EXPECT_TRUE(door.WaitForConsole(
        [&](const auto& s) { return s.RowText(25).find(l.localStatus) != std::string::npos; }, 10s,
        "the status row"));
    EXPECT_EQ(door.Console().RowText(25).find(l.spanish ? "Local Mode" : "Modo Local"), std::string::npos);
    ASSERT_TRUE(door.WaitForConsole([](const auto& s) { return s.Cell(12, 27).ch == '>'; }, 10s, "the bar"));
    // The instructions: a paged file with its header and its "more" prompt.
    door.SendConsole("4");
    ASSERT_TRUE(door.WaitForConsole(l.more));
    EXPECT_EQ(door.Console().Find(l.header)->row, 1) << door.Console().Dump();
    for (int page = 0; page < 10 && !door.Console().Contains("cualquier tecla"); ++page) {
      door.SendConsole("\r");
      door.WaitForConsole("cualquier tecla", 1s);
    }
    door.SendConsole("x");
    ASSERT_TRUE(
        door.WaitForConsole([](const auto& s) { return s.Cell(12, 27).ch == '>'; }, 10s, "the menu again"));
    door.SendConsole("6");
    for (int i = 0; i < 5 && door.Running(); ++i) {
      door.SendConsole("x");
      door.WaitUntil([&] { return !door.Running(); }, 500ms, "the end");
    }
    EXPECT_EQ(door.WaitExit().code, 0);
  }
}

TEST(KitTexts, TheWordChecksNoticeSpeaksTheSysopsLanguage) {
  for (const Language& l : kLanguages) {
    SCOPED_TRACE(l.label);
    DoorProcess door;
    UseTextSet(door, l);
    const std::string lacking = OnePuzzleAndAWordItLacks(door);
    ASSERT_FALSE(lacking.empty());
    door.Dir().WriteFile("DOOR.SYS", e2e::DoorSys("Eva Sanz", "Lugo", "30"));
    door.Start({.args = {door.Dir().PathOf("DOOR.SYS")}, .terminal = qvtest::CallerTerminal::kAnsi});
    ASSERT_TRUE(door.WaitForCaller([](const auto& s) { return s.Cell(12, 27).ch == '>'; }, 10s, "the bar"));
    door.SendCaller("1");
    ASSERT_TRUE(door.WaitForCaller(" Presione C para empezar partida ", 20s));
    door.SendCaller("c");
    ASSERT_TRUE(door.WaitForCaller(" Escriba una palabra > "));
    door.SendCaller(lacking + "\r");
    // On the screen only until the check's answer replaces it: looked for among the caller's bytes.
    EXPECT_TRUE(door.WaitUntil([&] { return door.CallerBytes().find(l.clockStopped) != std::string::npos; },
                               10s, l.clockStopped));
    EXPECT_TRUE(door.WaitForCaller(" no est\xa0 en puzle. "));
    door.CloseCaller();
    EXPECT_EQ(door.WaitExit().code, 0);
  }
}

TEST(KitTexts, TheTimeWarningAndTheTimeLimitSpeakTheSysopsLanguage) {
  for (const Language& l : kLanguages) {
    SCOPED_TRACE(l.label);
    DoorProcess door;
    UseTextSet(door, l);
    door.Dir().WriteFile("DOOR.SYS", e2e::DoorSys("Eva Sanz", "Lugo", "3"));
    door.Start({.args = {door.Dir().PathOf("DOOR.SYS")},
                .fakeTime = "@2026-12-22 15:00:00 x30",
                .terminal = qvtest::CallerTerminal::kAnsi});
    // The warning goes by before the end: it is looked for among the bytes the caller received.
    EXPECT_TRUE(door.WaitUntil([&] { return door.CallerBytes().find(l.timeWarning) != std::string::npos; },
                               30s, l.timeWarning));
    EXPECT_TRUE(door.WaitForCaller(l.timeOut, 30s));
    EXPECT_TRUE(
        door.WaitForConsole([&](const auto& s) { return s.RowText(24).substr(69, 10) == l.timeOutStatus; },
                            30s, "the status row's time"));
    const auto status = door.WaitExit(30s);
    EXPECT_TRUE(status.exited && status.code == 0) << status.Describe();
    EXPECT_EQ(door.Stderr(), "") << "the text set is whole";
  }
}

}  // namespace
