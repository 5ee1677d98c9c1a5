#include "game/drop_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "doorkit/kit_text.h"
#include "doorkit/platform/cp437.h"
#include "doorkit/platform/files.h"
#include "doorkit/platform/line_reader.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using game::DropKind;

// A scratch directory with a lower-case "node1" below it. Files are written in lower case and
// read through an upper-cased name, as the door gets them from its upper-cased command line.
class DropDir {
 public:
  DropDir() : root_(temp_.Path()) { fs::create_directory(root_ / "node1"); }

  // Writes bytes to node1/<name in lower case>; returns the path with node1 and name upper-cased.
  std::string Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(OnDisk(name), std::ios::binary) << bytes;
    return UpperPath(name);
  }
  std::string OnDisk(const std::string& name) const {
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return (root_ / "node1" / lower).string();
  }
  std::string UpperPath(const std::string& name) const {
    return (root_ / "NODE1").string() + "/" + doorkit::UpperAscii(name);
  }

 private:
  qvtest::TempDir temp_;
  fs::path root_;
};

struct Fields {
  std::string userName, location, baudText, comPort, graphics, minutesLeft;
  bool operator==(const Fields&) const = default;
};

void PrintTo(const Fields& f, std::ostream* os) {
  *os << "{name \"" << f.userName << "\", location \"" << f.location << "\", baud \"" << f.baudText
      << "\", port \"" << f.comPort << "\", graphics \"" << f.graphics << "\", minutes \"" << f.minutesLeft
      << "\"}";
}

Fields FieldsOf(const game::SessionInfo& info) {
  return {info.userName, info.location, info.baudText, info.comPort, info.graphics, info.minutesLeft};
}

std::string Crlf(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

// Lines numbered from 1 as the formats count them.
std::vector<std::string> With(std::vector<std::string> lines, std::size_t n, std::string text) {
  lines.at(n - 1) = std::move(text);
  return lines;
}

std::vector<std::string> First(std::vector<std::string> lines, std::size_t n) {
  lines.resize(n);
  return lines;
}

std::vector<std::string> DorInfo() {
  return {"THE CASTLE BBS", "PEDRO", "SYSOP", "COM2", "2400 BAUD,N,8,1", " 0", "JUAN", "GARCIA",
          "MADRID",         "1",     "100",   "45"};
}

std::vector<std::string> DoorSys() {
  return {"COM1:", "2400",     "8",           "1",          "N",        "Y",        "Y",
          "Y",     "555-1234", "Juan Garcia", "Madrid, ES", "555-1234", "555-5678", "SECRET",
          "100",   "12",       "01-15-1994",  "3600",       "60",       "GR"};
}

std::vector<std::string> InfoBbs() {
  return {"JUAN GARCIA", "9600", "2", "100", "FALSE", "x", "30", "TRUE", "x"};
}

std::vector<std::string> CallInfo() {
  std::vector<std::string> l(29, "x");
  l[0] = "JUAN GARCIA";
  l[1] = "4";
  l[4] = "25";
  l[5] = "COLOR";
  l[27] = "REMOTE";
  l[28] = "COM2";
  return l;
}

std::vector<std::string> SfDoors() {
  return {"12", "JUAN GARCIA", "SECRET", "JUAN", "14400", "3", "40", "x", "x", "TRUE", "x"};
}

std::vector<std::string> ChainTxt() {
  std::vector<std::string> l(29, "x");
  l[1] = "juanito";
  l[2] = "Juan Garcia";
  l[13] = "1";
  l[15] = "3600";
  l[19] = "19200";
  l[20] = "1";
  return l;
}

std::vector<std::string> Door32Sys() {
  return {"2", "7", "38400", "The Castle", "12", std::string("Juan Pérez"_cp), "juanp", "30", "45", "1", "3"};
}

// 127 bytes: graphics at 12, speed at 19-23, name at 85-109, minutes at 110-111, port at 126.
std::string PcBoard(char graphics, const std::string& speed, const std::string& name, uint8_t low,
                    uint8_t high, char port) {
  std::string b(127, ' ');
  b[11] = graphics;
  b.replace(18, speed.size(), speed);
  b.replace(84, name.size(), name);
  b[109] = static_cast<char>(low);
  b[110] = static_cast<char>(high);
  b[125] = port;
  return b;
}

struct FormatCase {
  std::string label;
  std::string name;
  std::string bytes;
  DropKind kind;
  Fields expected;
};

TEST(ReadDropFile, ReadsEachFormatFieldByField) {
  const FormatCase cases[] = {
      {"DORINFO",
       "DORINFO1.DEF",
       Crlf(DorInfo()),
       DropKind::DorInfo,
       {"JUAN GARCIA", "", "2400 BAUD,N,8,1", "2", "1", "45"}},
      {"DORINFO AVATAR, local",
       "DORINFO3.DEF",
       Crlf(With(With(DorInfo(), 10, "2"), 4, "COM0")),
       DropKind::DorInfo,
       {"JUAN GARCIA", "", "2400 BAUD,N,8,1", "0", "2", "45"}},
      {"DOOR.SYS GR",
       "DOOR.SYS",
       Crlf(DoorSys()),
       DropKind::DoorSys,
       {"Juan Garcia", "Madrid, ES", "2400 Baud", "1", "1", "60"}},
      {"DOOR.SYS RIP",
       "DOOR.SYS",
       Crlf(With(DoorSys(), 20, "RIP")),
       DropKind::DoorSys,
       {"Juan Garcia", "Madrid, ES", "2400 Baud", "1", "1", "60"}},
      {"DOOR.SYS NG",
       "DOOR.SYS",
       Crlf(With(DoorSys(), 20, "NG")),
       DropKind::DoorSys,
       {"Juan Garcia", "Madrid, ES", "2400 Baud", "1", "", "60"}},
      {"DOOR.SYS 7E",
       "DOOR.SYS",
       Crlf(With(DoorSys(), 20, "7E")),
       DropKind::DoorSys,
       {"Juan Garcia", "Madrid, ES", "2400 Baud", "1", "", "60"}},
      {"DOOR.SYS gr is not GR",
       "DOOR.SYS",
       Crlf(With(DoorSys(), 20, "gr")),
       DropKind::DoorSys,
       {"Juan Garcia", "Madrid, ES", "2400 Baud", "1", "", "60"}},
      {"DOOR.SYS short port line",
       "DOOR.SYS",
       Crlf(With(DoorSys(), 1, "COM")),
       DropKind::DoorSys,
       {"Juan Garcia", "Madrid, ES", "2400 Baud", "", "1", "60"}},
      {"INFO.BBS",
       "INFO.BBS",
       Crlf(InfoBbs()),
       DropKind::InfoBbs,
       {"JUAN GARCIA", "", "9600", "2", "1", "30"}},
      {"INFO.BBS local, no ANSI",
       "INFO.BBS",
       Crlf(With(With(InfoBbs(), 5, "TRUE"), 8, "FALSE")),
       DropKind::InfoBbs,
       {"JUAN GARCIA", "", "9600", "0", "", "30"}},
      {"CALLINFO",
       "CALLINFO.BBS",
       Crlf(CallInfo()),
       DropKind::CallInfo,
       {"JUAN GARCIA", "", "2400 Baud", "2", "1", "25"}},
      {"CALLINFO code 1",
       "CALLINFO.BBS",
       Crlf(With(CallInfo(), 2, "1")),
       DropKind::CallInfo,
       {"JUAN GARCIA", "", "300 Baud", "2", "1", "25"}},
      {"CALLINFO code 2.5 rounds to 2",
       "CALLINFO.BBS",
       Crlf(With(CallInfo(), 2, "2.5")),
       DropKind::CallInfo,
       {"JUAN GARCIA", "", "1200 Baud", "2", "1", "25"}},
      {"CALLINFO code 3",
       "CALLINFO.BBS",
       Crlf(With(CallInfo(), 2, " 3")),
       DropKind::CallInfo,
       {"JUAN GARCIA", "", "9600 Baud", "2", "1", "25"}},
      {"CALLINFO other code",
       "CALLINFO.BBS",
       Crlf(With(CallInfo(), 2, "5")),
       DropKind::CallInfo,
       {"JUAN GARCIA", "", "5", "2", "1", "25"}},
      {"CALLINFO code not a number",
       "CALLINFO.BBS",
       Crlf(With(CallInfo(), 2, "FAST")),
       DropKind::CallInfo,
       {"JUAN GARCIA", "", "0", "2", "1", "25"}},
      {"CALLINFO MONO, LOCAL",
       "CALLINFO.BBS",
       Crlf(With(With(CallInfo(), 6, "MONO"), 28, "LOCAL")),
       DropKind::CallInfo,
       {"JUAN GARCIA", "", "2400 Baud", "0", "", "25"}},
      {"SFDOORS",
       "SFDOORS.DAT",
       Crlf(SfDoors()),
       DropKind::SfDoors,
       {"JUAN GARCIA", "", "14400 Baud", "3", "1", "40"}},
      {"SFDOORS no ANSI",
       "SFDOORS.DAT",
       Crlf(With(SfDoors(), 10, "FALSE")),
       DropKind::SfDoors,
       {"JUAN GARCIA", "", "14400 Baud", "3", "", "40"}},
      {"CHAIN 3600 s",
       "CHAIN.TXT",
       Crlf(ChainTxt()),
       DropKind::ChainTxt,
       {"Juan Garcia", "", "19200", "1", "1", " 60"}},
      {"CHAIN 59 s",
       "CHAIN.TXT",
       Crlf(With(ChainTxt(), 16, "59")),
       DropKind::ChainTxt,
       {"Juan Garcia", "", "19200", "1", "1", " 0"}},
      {"CHAIN -61 s",
       "CHAIN.TXT",
       Crlf(With(ChainTxt(), 16, "-61")),
       DropKind::ChainTxt,
       {"Juan Garcia", "", "19200", "1", "1", "-1"}},
      {"PCBOARD 300 minutes",
       "PCBOARD.SYS",
       PcBoard('Y', "9600", "JUAN GARCIA", 0x2C, 0x01, '1'),
       DropKind::PcBoardSys,
       {"JUAN GARCIA", "", "9600", "1", "1", "300"}},
      {"PCBOARD no graphics, 65535 minutes",
       "PCBOARD.SYS",
       PcBoard('N', "14400", "ANA", 0xFF, 0xFF, '0'),
       DropKind::PcBoardSys,
       {"ANA", "", "14400", "0", "", "65535"}},
      {"DOBBS with port",
       "DOBBS.BAT",
       "DOOR.EXE 2400 1\r\n",
       DropKind::DoBbsBat,
       {"Unknown", "", "2400", "1", "1", "180"}},
      {"DOBBS without port",
       "DOBBS.BAT",
       "DOOR.EXE 2400\r\n",
       DropKind::DoBbsBat,
       {"Unknown", "", "2400", "", "1", "180"}},
      {"DOBBS rest ignored",
       "DOBBS.BAT",
       "DOOR.EXE 2400 2 SOMETHING ELSE",
       DropKind::DoBbsBat,
       {"Unknown", "", "2400", "2", "1", "180"}},
      {"DOOR32",
       "DOOR32.SYS",
       Crlf(Door32Sys()),
       DropKind::Door32Sys,
       {std::string("Juan Pérez"_cp), "", "38400 Baud", "1", "1", "45"}},
  };
  DropDir dir;
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.label);
    game::SessionInfo info;
    info.dropPath = dir.Write(c.name, c.bytes);
    ASSERT_TRUE(game::ReadDropFile(info));
    EXPECT_EQ(info.dropKind, c.kind);
    EXPECT_EQ(FieldsOf(info), c.expected);
  }
}

TEST(ReadDropFile, Door32SysEmulationAndConnection) {
  const struct {
    std::string emulation;
    std::string graphics;
  } emulations[] = {{"0", "0"}, {"1", "1"},   {"2", "2"},   {"3", "1"},
                    {"4", "1"}, {"-1", "-1"}, {"ANSI", ""}, {"", ""}};
  DropDir dir;
  for (const auto& e : emulations) {
    SCOPED_TRACE("emulation \"" + e.emulation + "\"");
    game::SessionInfo info;
    info.dropPath = dir.Write("DOOR32.SYS", Crlf(With(Door32Sys(), 10, e.emulation)));
    ASSERT_TRUE(game::ReadDropFile(info));
    EXPECT_EQ(info.graphics, e.graphics);
  }

  const struct {
    std::vector<std::string> lines;
    int commType;
    int handle;
  } connections[] = {
      {{"2", "7"}, 2, 7}, {{"0", "-1"}, 0, -1},
      {{"1", "4"}, 1, 4}, {{"2", "none"}, 2, -1},  // no number is no descriptor, not descriptor 0
      {{"2"}, 2, -1},     {{}, 0, -1},
  };
  for (const auto& c : connections) {
    SCOPED_TRACE("lines " + std::to_string(c.lines.size()));
    game::SessionInfo info;
    info.dropPath = dir.Write("DOOR32.SYS", Crlf(c.lines));
    ASSERT_TRUE(game::ReadDropFile(info));
    EXPECT_TRUE(info.connection.fromDoor32);
    EXPECT_EQ(info.connection.commType, c.commType);
    EXPECT_EQ(info.connection.handle, c.handle);
    // Remote even on comm type 0: the BBS has the caller on standard input/output.
    EXPECT_EQ(info.comPort, "1");
    EXPECT_EQ(info.location, "");
  }
}

TEST(ReadDropFile, TheNodeNumberWhereTheFormatHasOne) {
  const struct {
    std::string name;
    std::vector<std::string> lines;
    std::string node;
  } cases[] = {
      {"DOOR.SYS", With(DoorSys(), 4, "3"), "3"},
      {"DOOR32.SYS", With(Door32Sys(), 11, "12"), "12"},
      {"DORINFO4.DEF", DorInfo(), "4"},
      {"DORINFO.DEF", DorInfo(), ""},
      {"INFO.BBS", InfoBbs(), ""},
  };
  DropDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    game::SessionInfo info;
    info.nodeNumber = "stale";
    info.dropPath = dir.Write(c.name, Crlf(c.lines));
    ASSERT_TRUE(game::ReadDropFile(info));
    EXPECT_EQ(info.nodeNumber, c.node);
  }
}

TEST(ReadDropFile, OtherFormatsLeaveTheConnectionHintUnset) {
  DropDir dir;
  game::SessionInfo info;
  info.connection = {true, 2, 9};  // left over from an earlier read
  info.dropPath = dir.Write("DOOR.SYS", Crlf(DoorSys()));
  ASSERT_TRUE(game::ReadDropFile(info));
  EXPECT_FALSE(info.connection.fromDoor32);
  EXPECT_EQ(info.connection.handle, -1);
}

TEST(RecognizeDropFile, LastMatchingRuleDecides) {
  const struct {
    std::string path;
    DropKind kind;
  } cases[] = {
      {"C:\\BBS\\DORINFO1.DEF", DropKind::DorInfo},
      {"C:\\BBS\\DOOR.SYS", DropKind::DoorSys},
      {"/HOME/BBS/NODE1/DOOR.SYS", DropKind::DoorSys},
      {"C:\\BBS\\INFO.BBS", DropKind::InfoBbs},
      {"C:\\BBS\\INFO.BBS ", DropKind::Unset},  // a blank left before "/n" on the command line
      {"C:\\BBS\\CALLINFO.BBS", DropKind::CallInfo},
      {"SFDOORS.DAT", DropKind::SfDoors},
      {"C:\\SPITFIRE\\SFMAIN.DAT", DropKind::SfDoors},
      {"C:\\BBS\\CHAIN.TXT", DropKind::ChainTxt},
      {"C:\\DORINFO\\CHAIN.TXT", DropKind::ChainTxt},
      {"C:\\PCB\\PCBOARD.SYS", DropKind::PcBoardSys},
      // The kind comes from the file's name alone, in any letter case.
      {"C:\\PCBOARD\\DOOR.SYS", DropKind::DoorSys},
      {"/home/bbs/pcboard/door.sys", DropKind::DoorSys},
      {"/home/bbs/dorinfo/chain.txt", DropKind::ChainTxt},
      {"/srv/sf/x.dat/DOOR.SYS", DropKind::DoorSys},
      {"pcboard.sys", DropKind::PcBoardSys},
      {"C:\\BBS\\DOBBS.BAT", DropKind::DoBbsBat},
      {"/HOME/BBS/NODE1/DOOR32.SYS", DropKind::Door32Sys},
      {"C:\\PCBOARD\\DOOR32.SYS", DropKind::Door32Sys},
      {"C:\\BBS\\CALLER.TXT", DropKind::Unset},
      {"", DropKind::Unset},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(game::RecognizeDropFile(c.path), c.kind) << c.path;
  }
}

TEST(ReadDropFile, UnknownNameOrUnopenableFileIsNotRead) {
  DropDir dir;
  game::SessionInfo info;
  info.dropPath = dir.Write("CALLER.TXT", "JUAN\r\n");
  EXPECT_FALSE(game::ReadDropFile(info));
  EXPECT_EQ(info.dropKind, DropKind::Unset);

  // Another program holding the file exclusively makes it as good as missing.
  info.dropPath = dir.Write("DOOR.SYS", Crlf(DoorSys()));
  platform::File holder;
  ASSERT_EQ(platform::StatusOf(platform::OpenFile(dir.OnDisk("DOOR.SYS"), platform::OpenMode::Read,
                                                  platform::Share::Exclusive, holder)),
            platform::OpenStatus::Ok);
  EXPECT_FALSE(game::ReadDropFile(info));
}

TEST(ReadDropFile, OpensSharedAndClosesBeforeReturning) {
  DropDir dir;
  game::SessionInfo info;
  info.dropPath = dir.Write("DOOR.SYS", Crlf(DoorSys()));
  {
    // The BBS may still hold its drop file open.
    platform::File bbs;
    ASSERT_EQ(platform::StatusOf(platform::OpenFile(dir.OnDisk("DOOR.SYS"), platform::OpenMode::Read,
                                                    platform::Share::Shared, bbs)),
              platform::OpenStatus::Ok);
    ASSERT_TRUE(game::ReadDropFile(info));
    EXPECT_EQ(info.userName, "Juan Garcia");
  }
  platform::File after;
  EXPECT_EQ(platform::StatusOf(platform::OpenFile(info.dropPath, platform::OpenMode::ReadWrite,
                                                  platform::Share::Exclusive, after)),
            platform::OpenStatus::Ok);
}

// ---- hostile files -------------------------------------------------------------------------

TEST(ReadDropFile, EmptyFileFillsOnlyTheFixedFields) {
  const struct {
    std::string name;
    Fields expected;
  } cases[] = {
      {"DORINFO1.DEF", {}},
      {"DOOR.SYS", {}},
      {"INFO.BBS", {}},
      {"CALLINFO.BBS", {}},
      {"SFDOORS.DAT", {}},
      {"CHAIN.TXT", {}},
      {"PCBOARD.SYS", {}},
      {"DOBBS.BAT", {"Unknown", "", "", "", "1", "180"}},
      {"DOOR32.SYS", {"", "", "", "1", "", ""}},
  };
  DropDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    game::SessionInfo info;
    info.userName = info.location = info.baudText = info.comPort = info.graphics = info.minutesLeft = "stale";
    info.dropPath = dir.Write(c.name, "");
    ASSERT_TRUE(game::ReadDropFile(info));
    EXPECT_EQ(FieldsOf(info), c.expected);
  }
}

TEST(ReadDropFile, ShortFileFillsOnlyThePresentLines) {
  const struct {
    std::string label;
    std::string name;
    std::string bytes;
    Fields expected;
  } cases[] = {
      // A present empty line is a value; a missing one leaves its field empty.
      {"DOOR.SYS two lines", "DOOR.SYS", "COM1:\r\n\r\n", {"", "", " Baud", "1", "", ""}},
      {"DOOR.SYS one line", "DOOR.SYS", "COM1:\r\n", {"", "", "", "1", "", ""}},
      {"DOOR.SYS eleven lines, no last line end",
       "DOOR.SYS",
       Crlf(First(DoorSys(), 10)) + "Madrid",
       {"Juan Garcia", "Madrid", "2400 Baud", "1", "", ""}},
      {"DORINFO without the last name",
       "DORINFO1.DEF",
       Crlf(First(DorInfo(), 7)),
       {"", "", "2400 BAUD,N,8,1", "2", "", ""}},
      {"CALLINFO LOCAL without the port line",
       "CALLINFO.BBS",
       Crlf(First(With(CallInfo(), 28, "LOCAL"), 28)),
       {"JUAN GARCIA", "", "2400 Baud", "", "1", "25"}},
  };
  DropDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    game::SessionInfo info;
    info.dropPath = dir.Write(c.name, c.bytes);
    ASSERT_TRUE(game::ReadDropFile(info));
    EXPECT_EQ(FieldsOf(info), c.expected);
  }
}

TEST(ReadDropFile, ShortPcBoardSysFillsOnlyTheFieldsItHolds) {
  const std::string full = PcBoard('Y', "2400", "JUAN GARCIA", 0x2C, 0x01, '2');
  const struct {
    std::size_t size;
    Fields expected;
  } cases[] = {
      {11, {}},
      {12, {"", "", "", "", "1", ""}},
      {22, {"", "", "", "", "1", ""}},
      {23, {"", "", "2400", "", "1", ""}},
      {108, {"", "", "2400", "", "1", ""}},
      {109, {"JUAN GARCIA", "", "2400", "", "1", ""}},
      {110, {"JUAN GARCIA", "", "2400", "", "1", ""}},
      {111, {"JUAN GARCIA", "", "2400", "", "1", "300"}},
      {125, {"JUAN GARCIA", "", "2400", "", "1", "300"}},
      {126, {"JUAN GARCIA", "", "2400", "2", "1", "300"}},
  };
  DropDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE("bytes " + std::to_string(c.size));
    game::SessionInfo info;
    info.dropPath = dir.Write("PCBOARD.SYS", full.substr(0, c.size));
    ASSERT_TRUE(game::ReadDropFile(info));
    EXPECT_EQ(FieldsOf(info), c.expected);
  }
}

TEST(ReadDropFile, ControlBytesAreDroppedHighBytesKeptAndLoneCarriageReturnsEndLines) {
  DropDir dir;
  game::SessionInfo info;
  // An escape sequence that asks the viewer's terminal for a cursor report, an AVATAR colour code
  // (^V ^A n), NUL, BEL and DEL: none of them is text.
  const std::string first("J\0A\x1b[6nN", 8);
  const std::string last = "\xFF\x16\x01\x0e\xFEZ\x7f";
  std::vector<std::string> lines = With(With(With(DorInfo(), 7, first), 8, last), 5, "2400\a BAUD,N,8,1");
  std::string bytes;
  for (const std::string& l : lines) bytes += l + "\r";
  info.dropPath = dir.Write("DORINFO1.DEF", bytes);
  ASSERT_TRUE(game::ReadDropFile(info));
  EXPECT_EQ(FieldsOf(info), (Fields{"JA[6nN \xFF\xFEZ", "", "2400 BAUD,N,8,1", "2", "1", "45"}));
}

TEST(ReadDropFile, HugeLinesKeepTheirFirst255Bytes) {
  DropDir dir;
  game::SessionInfo info;
  const std::string longName = "N" + std::string(200000, 'x');
  info.dropPath =
      dir.Write("DOOR.SYS", Crlf(With(With(DoorSys(), 10, longName), 12, std::string(150000, '\0'))));
  ASSERT_TRUE(game::ReadDropFile(info));
  EXPECT_EQ(info.userName, longName.substr(0, 255));
  EXPECT_EQ(info.location, "Madrid, ES");  // the line after the long one is intact
  EXPECT_EQ(info.minutesLeft, "60");
  EXPECT_EQ(info.graphics, "1");
}

TEST(ReadDropFile, RandomBytesNeverBreakTheReader) {
  const char* names[] = {"DORINFO1.DEF", "DOOR.SYS",    "INFO.BBS",  "CALLINFO.BBS", "SFDOORS.DAT",
                         "CHAIN.TXT",    "PCBOARD.SYS", "DOBBS.BAT", "DOOR32.SYS"};
  // Line ends and digits are favoured so that the number and line code gets exercised, not
  // just one long line.
  const std::string alphabet = std::string("\r\n\r\n0123456789.- \0\xFF", 19) + "GRTRUEMONOLOCALCOM";
  std::mt19937 rng(12345);
  DropDir dir;
  for (int round = 0; round < 40; ++round) {
    for (const char* name : names) {
      std::string bytes(std::uniform_int_distribution<std::size_t>(0, 600)(rng), ' ');
      for (char& b : bytes)
        b = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(rng)];
      game::SessionInfo info;
      info.dropPath = dir.Write(name, bytes);
      ASSERT_TRUE(game::ReadDropFile(info)) << name;
      for (const std::string* f :
           {&info.userName, &info.baudText, &info.comPort, &info.graphics, &info.minutesLeft}) {
        EXPECT_LE(f->size(), 2 * game::kDropLineKeep + 1) << name;
      }
    }
  }
}

// ---- the line reader -----------------------------------------------------------------------

platform::File OpenForReading(const std::string& path) {
  platform::File f;
  EXPECT_EQ(
      platform::StatusOf(platform::OpenFile(path, platform::OpenMode::Read, platform::Share::Shared, f)),
      platform::OpenStatus::Ok);
  return f;
}

TEST(DropLines, LineEndsAreTheSameInEveryPieceSize) {
  const struct {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"A", {"A"}},
      {"A\r\nB\r\n", {"A", "B"}},
      {"A\nB", {"A", "B"}},
      {"A\rB\r", {"A", "B"}},
      {"\r\n", {""}},
      {"A\r\r\nB", {"A", "", "B"}},
      {"A\n\rB", {"A", "", "B"}},
      {"A\n\nB\n", {"A", "", "B"}},
      {std::string(300, 'a') + "\r\nB", {std::string(255, 'a'), "B"}},
      {std::string(255, 'a') + "\rB", {std::string(255, 'a'), "B"}},
  };
  DropDir dir;
  for (const auto& c : cases) {
    const std::string path = dir.Write("LINES.TXT", c.bytes);
    for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, game::kDropChunk}) {
      SCOPED_TRACE("\"" + c.bytes.substr(0, 20) + "\" in pieces of " + std::to_string(piece));
      platform::File f = OpenForReading(path);
      platform::LineReader reader = platform::LineReaderOf(f, game::DropLineOptions(piece));
      EXPECT_EQ(platform::NextLines(reader, 10), c.lines);
      std::string line = "junk";
      EXPECT_FALSE(platform::NextLine(reader, line));
      EXPECT_EQ(line, "");
    }
  }
}

TEST(DropLines, StopsReadingAfterTheLastLineAsked) {
  DropDir dir;
  const std::string head = "ONE\r\nTWO\r\nTHREE\r\n";
  const std::string path = dir.Write("BIG.TXT", head + std::string(1 << 20, 'z'));
  platform::File f = OpenForReading(path);
  platform::LineReader reader = platform::LineReaderOf(f, game::DropLineOptions(16));
  EXPECT_EQ(platform::NextLines(reader, 3), (std::vector<std::string>{"ONE", "TWO", "THREE"}));
  EXPECT_LE(reader.bytesRead, head.size() + 16);
}

TEST(DropLines, AnEndlessLineEndsAtTheReadLimit) {
  DropDir dir;
  const std::string path = dir.Write("HOLE.TXT", "");
  // Sparse: a gigabyte of NULs without a line end costs no disk.
  fs::resize_file(dir.OnDisk("HOLE.TXT"), std::uintmax_t{1} << 30);
  platform::File f = OpenForReading(path);
  platform::LineReader reader = platform::LineReaderOf(f, game::DropLineOptions());
  EXPECT_EQ(platform::NextLines(reader, 5), (std::vector<std::string>{std::string(255, '\0')}));
  EXPECT_EQ(reader.bytesRead, game::kDropReadLimit);
}

}  // namespace

// A Linux BBS writes its drop file in UTF-8: the caller's texts become code page 437. A text that
// is not valid UTF-8 is code page 437 already and stays as it is.
TEST(ReadDropFile, Utf8TextsBecomeCodePage437) {
  struct Case {
    const char* label;
    std::string name, location;
    std::string expectedName, expectedLocation;
  } cases[] = {
      {"Spanish letters", "Ana García", "Logroño",
       "Ana Garc\xa1"
       "a",
       "Logro\xa4o"},
      {"capitals and diaeresis", "ÁNGEL MÜLLER", "Zoë", "?NGEL M\x9aLLER", "Zo\x89"},
      {"a character code page 437 lacks", "Ana 😀 Sanz", "Ålesund €", "Ana ? Sanz", "\x8flesund ?"},
      {"code page 437 already",
       "Ana Garc\xa1"
       "a",
       "Logro\xa4o",
       "Ana Garc\xa1"
       "a",
       "Logro\xa4o"},
      {"not quite UTF-8",
       "Garc\xc3\xad"
       "a \xa4",
       "Mu\xc3",
       "Garc\xc3\xad"
       "a \xa4",
       "Mu\xc3"},
      {"overlong form", "A\xc1\x81", "B\xe0\x81\x81", "A\xc1\x81", "B\xe0\x81\x81"},
      {"ASCII", "Eva Sanz", "Lugo", "Eva Sanz", "Lugo"},
  };
  DropDir dir;
  for (const auto& c : cases) {
    game::SessionInfo info;
    info.dropPath = dir.Write("DOOR.SYS", Crlf(With(With(DoorSys(), 10, c.name), 11, c.location)));
    ASSERT_TRUE(game::ReadDropFile(info)) << c.label;
    EXPECT_EQ(info.userName, c.expectedName) << c.label;
    EXPECT_EQ(info.location, c.expectedLocation) << c.label;
  }
  game::SessionInfo info;
  info.dropPath = dir.Write("DORINFO1.DEF", Crlf(With(With(DorInfo(), 7, "José"), 8, "Núñez")));
  ASSERT_TRUE(game::ReadDropFile(info));
  EXPECT_EQ(info.userName,
            "Jos\x82 N\xa3\xa4"
            "ez")
      << "each line on its own, the name made of both";
}
