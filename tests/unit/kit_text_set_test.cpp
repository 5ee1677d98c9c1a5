// The sysop's text set: the shipped Spanish one over the game's English texts, and damaged ones,
// which leave every English text as it was.
#include "doorkit/kit_text_set.h"

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "game/kit_config.h"
#include "tests/support/temp_dir.h"

namespace {

using doorkit::ApplyTextSet;
using doorkit::KitTexts;
using doorkit::KitWords;

KitTexts EnglishTexts() {
  game::SessionInfo info;
  info.userName = "Ana Test";
  return game::GameKitTexts(info, " (DOS)");
}

bool SameTexts(const KitTexts& a, const KitTexts& b) {
  for (const auto& n : doorkit::TextSetNames()) {
    if (n.text && a.*(n.text) != b.*(n.text)) return false;
  }
  return true;
}

TEST(KitTextSet, TheShippedSpanishSetGivesEveryTextItNamesWithinItsColumns) {
  std::ifstream in(std::string(QV_DATA_DIR) + "/espqorv-es.txt", std::ios::binary);
  const std::string shipped{std::istreambuf_iterator<char>(in), {}};
  ASSERT_FALSE(shipped.empty());
  qvtest::TempDir dir;
  dir.WriteFile("espqorv.txt", shipped);
  const KitTexts english = EnglishTexts();
  KitTexts texts = english;
  KitWords words;
  EXPECT_EQ(ApplyTextSet(dir.PathOf("espqorv.txt"), texts, words, "Ana Test"), "");
  EXPECT_EQ(texts.morePrompt, "\xa8M\xa0s S/n? ");
  EXPECT_EQ(texts.chatGreeting, "\r\nHola Ana Test, le habla el sysop.\r\n");
  EXPECT_EQ(texts.headerPause, "\fPulse P: pausa\r\n");
  EXPECT_EQ(texts.pausedStatus, " Pausa    ");
  EXPECT_EQ(words.clockStopped, " RELOJ PARADO. VIENDO PALABRA ");
  EXPECT_EQ(texts.afterMore, english.afterMore) << "a text it does not name stays";
  EXPECT_EQ(texts.statusName, english.statusName);
  // Every text the kit shows is in it: those it leaves English are the empty ones and the
  // erasing backspaces.
  for (const auto& n : doorkit::TextSetNames()) {
    if (n.text == nullptr) continue;
    const bool kept = texts.*(n.text) == english.*(n.text);
    const bool mayStay = (english.*(n.text)).find_first_not_of("\b") == std::string::npos ||
                         n.text == &KitTexts::errorPrefix || n.text == &KitTexts::minutesSuffix ||
                         n.text == &KitTexts::pauseKey || n.text == &KitTexts::moreNoKey;
    EXPECT_TRUE(!kept || mayStay) << n.name << " is still English";
  }
}

TEST(KitTextSet, NoFileLeavesEnglishSilentlyAndADamagedOneLeavesEnglishAndSaysWhy) {
  struct Case {
    const char* label;
    std::string file;
    std::string problem;  // what the message says, after the path
  } cases[] = {
      {"no file", "", ""},
      {"a line without =", "MORE_PROMPT=\xa8M\xa0s S/n? \r\nhola\r\n", " line 2: no NAME=text"},
      {"an unknown name", "# nota\r\n\r\nMAS=si\r\n", " line 3: no text is named MAS"},
      {"a name twice", "MORE_YES_KEY=S\r\nMORE_YES_KEY=s\r\n", " line 2: MORE_YES_KEY given twice"},
      {"a bad escape", "HEADER_PAUSE=\\fPulse\\q\r\n", " line 1: a bad escape in HEADER_PAUSE"},
      {"a short \\x", "HEADER_PAUSE=\\x4\r\n", " line 1: a bad escape in HEADER_PAUSE"},
      {"wider than the English", "LOCAL_STATUS=Modo de juego local\r\n",
       " line 1: LOCAL_STATUS is 19 columns wide, its English text 10"},
      {"a greeting wider with the name", "CHAT_GREETING=\\r\\nHola {NAME} {NAME} {NAME} {NAME}\\r\\n",
       " line 1: CHAT_GREETING is 40 columns wide, its English text 34"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    qvtest::TempDir dir;
    if (!c.file.empty()) dir.WriteFile("espqorv.txt", c.file);
    const KitTexts english = EnglishTexts();
    KitTexts texts = english;
    KitWords words;
    const std::string problem = ApplyTextSet(dir.PathOf("espqorv.txt"), texts, words, "Ana Test");
    EXPECT_EQ(problem, c.problem.empty() ? "" : dir.PathOf("espqorv.txt") + c.problem);
    EXPECT_TRUE(SameTexts(texts, english)) << "every English text stays";
    EXPECT_EQ(words.clockStopped, KitWords{}.clockStopped);
  }
}

}  // namespace
