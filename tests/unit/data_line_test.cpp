#include "common/data_line.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "doorkit/platform/cp437.h"
#include "doorkit/platform/line_reader.h"
#include "tests/support/temp_dir.h"

namespace {

using Items = std::vector<std::string>;

Items AllItems(std::string_view text) {
  Items items;
  dataline::ItemCursor cursor{text};
  std::string item;
  while (dataline::NextItem(cursor, item)) items.push_back(item);
  return items;
}

struct ItemCase {
  const char* what;
  std::string text;
  Items items;
};

TEST(DataLineReader, ReadsItemsAcrossCommasAndLineEnds) {
  const std::vector<ItemCase> cases = {
      {"one value per line", "\"Quorvel BBS\"\r\n\"\"\r\n0\r\n", {"Quorvel BBS", "", "0"}},
      {"several per line", "\"A\",\"\",0\r\n\"x\",\"y\",3,5\r\n", {"A", "", "0", "x", "y", "3", "5"}},
      {"a quoted comma belongs to the item", "\"Norte, Sur\",7\r\n", {"Norte, Sur", "7"}},
      {"an unquoted comma ends the item", "Norte, Sur,7\r\n", {"Norte", "Sur", "7"}},
      {"blanks before an item are skipped, after an unquoted one removed",
       "   \"  kept  \"  ,\t  plain text  \t,  -5  \r\n",
       {"  kept  ", "plain text", "-5"}},
      {"blank lines give no item", "\r\n\r\n  \r\n3\r\n\r\n5\r\n", {"3", "5"}},
      {"LF alone and CR alone end lines too", "1\n2\r3\r\n4", {"1", "2", "3", "4"}},
      {"a comma before a line end or the end owes an empty item", "a,\r\nb,", {"a", "", "b", ""}},
      {"two commas hold an empty item", "a,,b", {"a", "", "b"}},
      {"text after a closing quote is dropped", "\"ab\"cd,e", {"ab", "e"}},
      {"an unclosed quote runs to the line end", "\"open, still\r\nnext", {"open, still", "next"}},
      {"a quote inside an unquoted item is kept", "O\"Brien,1", {"O\"Brien", "1"}},
      {"the DOS end-of-file mark ends the text",
       "1\r\n2\r\n\x1a"
       "3\r\n",
       {"1", "2"}},
      {"code page 437 bytes pass unchanged",
       std::string("\"Nadie aún\"\r\n"_cp),
       {std::string("Nadie aún"_cp)}},
      {"nothing at all", "", {}},
  };
  for (const ItemCase& c : cases) EXPECT_EQ(AllItems(c.text), c.items) << c.what;
}

TEST(DataLineReader, SplitsOneLineLikeTheStream) {
  EXPECT_EQ(dataline::SplitItems("\"Ana, la de Cadiz\",120,2,5,\"12-03-2026\""),
            (Items{"Ana, la de Cadiz", "120", "2", "5", "12-03-2026"}));
  EXPECT_EQ(dataline::SplitItems(""), Items{});
}

TEST(DataLineReader, ReadsWholeNumbersOnly) {
  struct Case {
    std::string_view item;
    std::optional<int32_t> value;
  };
  const std::vector<Case> cases = {
      {"15", 15},
      {"-3", -3},
      {"+7", 7},
      {" 42 ", 42},
      {"007", 7},
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"5x", std::nullopt},
      {"tres", std::nullopt},
      {"2.5", std::nullopt},
      {"1 2", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(dataline::Int32Item(c.item), c.value) << "'" << c.item << "'";
}

TEST(DataLineWriter, WritesTheStrictFormThatReadsBack) {
  const std::string line =
      dataline::DataLine({dataline::TextItem("Last Month"), dataline::NumberItem(0),
                          dataline::NumberItem(-1530), dataline::TextItem("Nadie aún"_cp)});
  EXPECT_EQ(line, std::string("\"Last Month\",0,-1530,\"Nadie a\xA3n\"\r\n"));
  EXPECT_EQ(dataline::SplitItems(std::string_view(line).substr(0, line.size() - 2)),
            (Items{"Last Month", "0", "-1530", std::string("Nadie aún"_cp)}));
}

TEST(DataLineWriter, ATextNeverBreaksItsLine) {
  // A double quote would end the item early and a line end would split the record; the other
  // control bytes (an escape sequence, an AVATAR code, DEL) are no text either.
  const std::string text = "Ana \"la\"\r\nGomez,\x1b[6n hija\x16\x01\x1a\x7f";
  const std::string item = dataline::TextItem(text);
  EXPECT_EQ(item, "\"Ana 'la'Gomez,[6n hija\"");
  EXPECT_EQ(dataline::SplitItems(item), Items{dataline::StorableText(text)});
}

// ---- Reading a file line by line in bounded pieces ---------------------------------------------

class LineReaderTest : public ::testing::Test {
 protected:
  qvtest::TempDir temp_;
  std::string dir = temp_.Path();

  // Every line of contents as NextLine gives it, with the cut flags.
  std::vector<std::pair<std::string, bool>> Lines(const std::string& contents, std::size_t maxBytes) {
    const std::string path = dir + "/f";
    std::ofstream(path, std::ios::binary) << contents;
    platform::File file;
    EXPECT_EQ(
        platform::StatusOf(platform::OpenFile(path, platform::OpenMode::Read, platform::Share::Shared, file)),
        platform::OpenStatus::Ok);
    platform::LineReader reader = platform::LineReaderOf(file, {.longestLine = maxBytes});
    std::vector<std::pair<std::string, bool>> lines;
    std::string line;
    bool cut = false;
    while (platform::NextLine(reader, line, &cut)) lines.emplace_back(line, cut);
    EXPECT_FALSE(reader.failed);
    return lines;
  }
};

TEST_F(LineReaderTest, SplitsAtEveryKindOfLineEnd) {
  using L = std::vector<std::pair<std::string, bool>>;
  EXPECT_EQ(Lines("a\r\nb\nc\rd", 100), (L{{"a", false}, {"b", false}, {"c", false}, {"d", false}}));
  EXPECT_EQ(Lines("a\r\n\r\n", 100), (L{{"a", false}, {"", false}}));
  EXPECT_EQ(Lines("", 100), L{});
  // A line exactly as long as the limit is whole.
  EXPECT_EQ(Lines("abcd\r\nef\r\n", 4), (L{{"abcd", false}, {"ef", false}}));
}

TEST_F(LineReaderTest, CutsALongLineAndGoesOnWithTheNext) {
  // Longer than the reader's buffer, with its CR LF falling across a refill.
  const std::size_t chunk = 64 * 1024;
  const std::string longLine(3 * chunk - 1, 'x');
  const auto lines = Lines("first\r\n" + longLine + "\r\nlast\r\n", 4096);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], (std::pair<std::string, bool>{"first", false}));
  EXPECT_EQ(lines[1].first, std::string(4096, 'x'));
  EXPECT_TRUE(lines[1].second);
  EXPECT_EQ(lines[2], (std::pair<std::string, bool>{"last", false}));
}

TEST_F(LineReaderTest, ALineOfExactlyTheLimitIsOneWholePieceAsForTheLineReader) {
  // The piece reader (a rewrite) and the line reader (a look-up) must agree on which lines are
  // whole: one limit for both, whatever ends the lines.
  const std::string path = dir + "/h";
  std::ofstream(path, std::ios::binary) << "abcd\r\nabcde\r\nabc\nabcd\rabcdefg";
  using P = std::vector<std::pair<std::string, bool>>;
  for (const auto& [ends, expected] : {std::pair<platform::LineEnds, P>{platform::LineEnds::CrLfLfOrCr,
                                                                        {{"abcd", true},
                                                                         {"abcd", false},
                                                                         {"e", true},
                                                                         {"abc", true},
                                                                         {"abcd", true},
                                                                         {"abcd", false},
                                                                         {"efg", true}}},
                                       {platform::LineEnds::CrLfOrLf,
                                        {{"abcd", true},
                                         {"abcd", false},
                                         {"e", true},
                                         {"abc", true},
                                         {"abcd", false},
                                         {"\rabc", false},
                                         {"defg", true}}}}) {
    platform::File file;
    ASSERT_EQ(
        platform::StatusOf(platform::OpenFile(path, platform::OpenMode::Read, platform::Share::Shared, file)),
        platform::OpenStatus::Ok);
    platform::LineReader reader = platform::LineReaderOf(file, {.ends = ends, .longestLine = 4});
    platform::LinePiece piece;
    P pieces;
    while (platform::NextPiece(reader, piece)) pieces.emplace_back(std::string(piece.bytes), piece.complete);
    EXPECT_EQ(pieces, expected);
  }
  using L = std::vector<std::pair<std::string, bool>>;
  EXPECT_EQ(Lines("abcd\r\nabcde\r\nabc", 4), (L{{"abcd", false}, {"abcd", true}, {"abc", false}}));
}

TEST_F(LineReaderTest, ALongLineIsSkippedInLargeBlocksUpToALineEndAcrossTheirEdge) {
  // The reader's first read is 64 KiB, a skip reads 1 MiB at a time: this CR is the last byte of
  // the first skip block and its LF the first of the next; a line ending at the end of the file
  // without a line end is skipped too.
  const std::size_t first = 64 * 1024, block = 1024 * 1024;
  const std::string longLine(first + block - 1 - 6, 'x');
  const std::string contents = "first\n" + longLine + "\r\nnext\r\n" + std::string(3 * block, 'y');
  ASSERT_EQ(contents.find('\r'), first + block - 1);
  using L = std::vector<std::pair<std::string, bool>>;
  EXPECT_EQ(
      Lines(contents, 10),
      (L{{"first", false}, {std::string(10, 'x'), true}, {"next", false}, {std::string(10, 'y'), true}}));
}

TEST_F(LineReaderTest, PiecesOfALineJoinToItsExactBytes) {
  // A CR alone, and a CR LF whose CR is the last byte of the reader's first 64 KiB read.
  const std::string contents = std::string(10'000, 'y') + "\r" + std::string(55'534, 'z') + "\r\nend";
  ASSERT_EQ(contents.find("\r\n"), 65'535u);
  const std::string path = dir + "/g";
  std::ofstream(path, std::ios::binary) << contents;
  platform::File file;
  ASSERT_EQ(
      platform::StatusOf(platform::OpenFile(path, platform::OpenMode::Read, platform::Share::Shared, file)),
      platform::OpenStatus::Ok);
  platform::LineReader reader = platform::LineReaderOf(file, {.longestLine = 1000});
  std::string joined;
  platform::LinePiece piece;
  int lines = 0;
  while (platform::NextPiece(reader, piece)) {
    EXPECT_LE(piece.bytes.size(), 1000u);
    joined.append(piece.bytes);
    joined.append(piece.ending);
    if (piece.complete) ++lines;
  }
  EXPECT_EQ(joined, contents);
  EXPECT_EQ(lines, 3);
}

}  // namespace
