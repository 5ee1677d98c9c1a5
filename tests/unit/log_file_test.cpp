// The log that nodes append to at once: whole lines, bounded lines, a bounded file, and the names
// a failure shows the caller and the log.
#include "doorkit/platform/log_file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "doorkit/platform/file_failure.h"
#include "tests/support/temp_dir.h"

namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Line i of writer w: its number, its index and a body whose length and letter come from both,
// ended by the same number, so that a torn or mixed line shows.
std::string LineOf(int w, int i, std::size_t length) {
  const std::string head = "w" + std::to_string(w) + " i" + std::to_string(i) + " ";
  const std::string tail = " w" + std::to_string(w);
  return head + std::string(length - head.size() - tail.size(), static_cast<char>('a' + (w + i) % 26)) + tail;
}

// Parses a line as LineOf makes it: the writer and index, or false when it is not whole.
bool ParseLine(const std::string& line, int& w, int& i) {
  if (std::sscanf(line.c_str(), "w%d i%d ", &w, &i) != 2) return false;
  const std::string expected = LineOf(w, i, line.size());
  return line == expected;
}

// writers processes, each appending count lines of lengths between 60 and 500 bytes to path.
void WriteAtOnce(const std::string& path, int writers, int count) {
  std::vector<pid_t> children;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  for (int w = 0; w < writers; ++w) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(ready[1]);
      char go;
      static_cast<void>(::read(ready[0], &go, 1));  // all start together, at the pipe's end
      for (int i = 0; i < count; ++i) {
        if (!platform::AppendToLog(
                path, LineOf(w, i, 60 + static_cast<std::size_t>((w * 37 + i * 11) % 440)) + "\n"))
          ::_exit(1);
      }
      ::_exit(0);
    }
    children.push_back(pid);
  }
  ::close(ready[0]);
  ::close(ready[1]);
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
}

// Every line whole; how many each writer has in text.
std::map<int, std::vector<int>> WholeLines(const std::string& text) {
  std::map<int, std::vector<int>> seen;
  for (const std::string& line : Lines(text)) {
    int w = -1, i = -1;
    EXPECT_TRUE(ParseLine(line, w, i)) << "torn or mixed line: " << line.substr(0, 80);
    seen[w].push_back(i);
  }
  return seen;
}

TEST(LogFile, FiftyWritersAtOnceNeverMixOrTearALine) {
  qvtest::TempDir dir;
  const std::string log = dir.Path() + "/espqorv.log";
  WriteAtOnce(log, 50, 40);  // about 550 KB: below the bound, so every line stays
  const auto seen = WholeLines(Read(log));
  ASSERT_EQ(seen.size(), 50u);
  for (const auto& [w, indices] : seen) {
    ASSERT_EQ(indices.size(), 40u) << "writer " << w;
    for (int i = 0; i < 40; ++i)
      EXPECT_EQ(indices[i], i) << "writer " << w << ": each writer's lines in order";
  }
}

TEST(LogFile, APassedBoundMovesTheLogAsideOnceWhenManyWritersFindItFull) {
  qvtest::TempDir dir;
  const std::string log = dir.Path() + "/espqorv.log";
  // 50 writers of about 1.5 MB together: the log passes 1 MB once. Had two writers both moved it
  // aside, the second rename would have thrown away the first's espqorv.log.1 and its lines.
  WriteAtOnce(log, 50, 110);
  const std::string current = Read(log), previous = Read(log + ".1");
  ASSERT_FALSE(previous.empty()) << "no espqorv.log.1";
  // A writer that opened the log before it was moved may still end its line there.
  EXPECT_LE(previous.size(),
            static_cast<std::size_t>(platform::kLogFileBytes) + 50 * platform::kLogLineBytes);
  EXPECT_LT(current.size(), static_cast<std::size_t>(platform::kLogFileBytes));
  std::map<int, int> count;
  for (const auto& text : {previous, current}) {
    for (const auto& [w, indices] : WholeLines(text)) count[w] += static_cast<int>(indices.size());
  }
  ASSERT_EQ(count.size(), 50u);
  for (const auto& [w, n] : count) EXPECT_EQ(n, 110) << "writer " << w << " lost lines";
}

TEST(LogFile, AFullLogIsMovedAsideBeforeTheNextLineAndTheOneBeforeGivenUp) {
  qvtest::TempDir dir;
  const std::string log = dir.Path() + "/qorvibbs.log";
  std::ofstream(log + ".1") << "oldest\n";
  std::ofstream(log) << std::string(platform::kLogFileBytes - 1, 'x') << "\n";
  ASSERT_TRUE(platform::AppendToLog(log, "after\r\n"));
  EXPECT_EQ(Read(log), "after\r\n");
  EXPECT_EQ(Read(log + ".1").size(), static_cast<std::size_t>(platform::kLogFileBytes));
  ASSERT_TRUE(platform::AppendToLog(log, "next\r\n"));
  EXPECT_EQ(Read(log), "after\r\nnext\r\n") << "a log below the bound is appended to";
}

TEST(LogFile, ARecordsLinesAreBoundedWithTheirEnds) {
  const std::string longLine(2000, 'a');
  const std::string accents = std::string(509, 'b') + "\xC3\xB1\xC3\xB1";  // ñ across the cut
  const struct {
    std::string record, written;
  } cases[] = {
      {"short", "short\n"},
      {"one\ntwo\n", "one\ntwo\n"},
      {"one\r\ntwo\r\n", "one\r\ntwo\r\n"},
      {longLine + "\n", std::string(511, 'a') + "\n"},
      {longLine + "\r\nnext\r\n", std::string(510, 'a') + "\r\nnext\r\n"},
      {accents + "\n", std::string(509, 'b') + "\xC3\xB1\n"},
      {std::string(2000, '\xC3'), std::string(511, '\xC3') + "\n"},  // no character to keep whole
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::BoundedLogRecord(c.record), c.written) << c.record.substr(0, 40);
  }
}

TEST(LogFile, ALogThatCannotBeWrittenSaysWhy) {
  qvtest::TempDir dir;
  const platform::Status<> appended = platform::AppendToLog(dir.Path() + "/none/espqorv.log", "x\n");
  const std::string& error = appended.reason();
  EXPECT_FALSE(appended);
  EXPECT_NE(error.find("none/espqorv.log: No such file or directory"), std::string::npos) << error;
}

TEST(FailureNames, TheCallerSeesTheFilesNameAndTheLogItsPath) {
  const struct {
    std::string reason, shown, logged;
  } cases[] = {
      {"/srv/bbs/quorvel/.qqorv.sco.tmp.13411.b5510c0ffee01234: File too large", "qqorv.sco: File too large",
       "/srv/bbs/quorvel/qqorv.sco: File too large"},
      {"/srv/q/.ESPQQ1.ANS.tmp.99: Disk full", "ESPQQ1.ANS: Disk full", "/srv/q/ESPQQ1.ANS: Disk full"},
      {"Falta el fichero /srv/q/espqorv.cfg", "Falta el fichero espqorv.cfg",
       "Falta el fichero /srv/q/espqorv.cfg"},
      {"No se puede abrir /srv/q/qqorv.sco: Permission denied",
       "No se puede abrir qqorv.sco: Permission denied",
       "No se puede abrir /srv/q/qqorv.sco: Permission denied"},
      {"puzzle.esp: cannot be opened (/srv/q/puzzle.esp: Is a directory)",
       "puzzle.esp: cannot be opened (puzzle.esp: Is a directory)",
       "puzzle.esp: cannot be opened (/srv/q/puzzle.esp: Is a directory)"},
      // Not temporaries: a name that only looks like one, and text without a path.
      {"/srv/q/.notes.tmp.x: No space", ".notes.tmp.x: No space", "/srv/q/.notes.tmp.x: No space"},
      {"espqorv.cfg: el valor 6 no es 1/2", "espqorv.cfg: el valor 6 no es 1/2",
       "espqorv.cfg: el valor 6 no es 1/2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::ShownFileNames(c.reason), c.shown) << c.reason;
    EXPECT_EQ(platform::LoggedFileNames(c.reason), c.logged) << c.reason;
  }
}

}  // namespace
