#include "tools/word_data/sources.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tools/word_data/letters.h"

extern char** environ;

namespace worddata {
namespace {

// Not a Spanish word, and no affix rule's condition can match its ending.
constexpr std::string_view kSeparator = "qqzzsep";

void RunToFile(const std::filesystem::path& program, const std::vector<std::string>& args,
               const std::filesystem::path& out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // unmunch reports every affix rule it parses on its error output.
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> all = {program.string()};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    throw std::runtime_error("cannot run " + program.string() + ": " + std::strerror(rc));
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(program.string() + " failed on " + args.front());
  }
}

std::string_view Trimmed(std::string_view s) {
  const auto end = s.find_last_not_of(" \t\r");
  return end == std::string_view::npos ? std::string_view{} : s.substr(0, end + 1);
}

// Expands the given dictionary lines ("word/FLAGS") and returns one form list per line, in order.
std::vector<std::vector<std::string>> Expand(const SpellerFiles& files, const std::vector<std::string>& lines,
                                             const std::filesystem::path& workDir, const std::string& name) {
  const auto dic = workDir / (name + ".dic");
  const auto out = workDir / (name + ".out");
  {
    std::ofstream f(dic, std::ios::binary);
    f << 2 * lines.size() << '\n';
    for (const auto& line : lines) f << line << '\n' << kSeparator << '\n';
    if (!f) throw std::runtime_error("cannot write " + dic.string());
  }
  RunToFile(files.unmunch, {dic.string(), files.aff.string()}, out);
  std::vector<std::vector<std::string>> groups(1);
  for (auto& form : ReadLines(out)) {
    if (form == kSeparator) {
      groups.emplace_back();
    } else if (!form.empty()) {
      groups.back().push_back(std::move(form));
    }
  }
  groups.pop_back();  // what follows the last separator: nothing
  if (groups.size() != lines.size()) {
    throw std::runtime_error("unmunch gave " + std::to_string(groups.size()) + " entries for " +
                             std::to_string(lines.size()));
  }
  return groups;
}

std::string RootOf(std::string_view line) { return std::string(Trimmed(line.substr(0, line.find('/')))); }

}  // namespace

std::vector<std::string> ReadLines(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + path.string());
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(f, line)) lines.emplace_back(Trimmed(line));
  return lines;
}

std::vector<SpellerEntry> ExpandSpeller(const SpellerFiles& files, const std::filesystem::path& workDir) {
  auto dicLines = ReadLines(files.dic);
  if (dicLines.empty()) throw std::runtime_error(files.dic.string() + " is empty");
  dicLines.erase(dicLines.begin());  // the entry count
  std::erase_if(dicLines, [](const std::string& l) { return l.empty(); });

  std::vector<SpellerEntry> entries;
  std::vector<std::string> derived;  // forms that carry flags of their own
  const auto groups = Expand(files, dicLines, workDir, "entries");
  for (std::size_t i = 0; i < dicLines.size(); ++i) {
    SpellerEntry e{RootOf(dicLines[i]), {}};
    for (const auto& form : groups[i]) {
      if (form.find('/') == std::string::npos) {
        e.forms.push_back(form);
      } else {
        std::string line = form;
        if (line.back() == '|') line.pop_back();  // unmunch's mark of a form that continues
        derived.push_back(std::move(line));
      }
    }
    entries.push_back(std::move(e));
  }
  const auto derivedGroups = Expand(files, derived, workDir, "derived");
  for (std::size_t i = 0; i < derived.size(); ++i) {
    entries.push_back({RootOf(derived[i]), derivedGroups[i]});
  }
  return entries;
}

std::vector<std::string> PrefixStrings(const std::vector<std::string>& affLines) {
  std::vector<std::string> prefixes;
  for (const auto& line : affLines) {
    std::istringstream in(line);
    std::string kind, flag, strip, add, condition;
    // A rule line has five fields ("PFX a 0 an [aeiou]"); the header has four ("PFX a Y 2").
    if (!(in >> kind >> flag >> strip >> add >> condition) || kind != "PFX" || add == "0") continue;
    add = add.substr(0, add.find('/'));
    if (std::find(prefixes.begin(), prefixes.end(), add) == prefixes.end()) prefixes.push_back(add);
  }
  return prefixes;
}

std::unordered_map<std::string, int> CorpusCounts(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> paths;
  for (const auto& item : std::filesystem::directory_iterator(dir)) {
    if (item.is_regular_file() && !item.is_symlink() && item.path().extension() == ".fortunes") {
      paths.push_back(item.path());
    }
  }
  if (paths.empty()) throw std::runtime_error("no *.fortunes files in " + dir.string());
  std::unordered_map<std::string, int> counts;
  std::string token;
  auto finish = [&] {
    if (token.empty()) return;
    if (const auto word = FoldLetters(token)) ++counts[*word];
    token.clear();
  };
  for (const auto& path : paths) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream text;
    text << f.rdbuf();
    const std::string s = text.str();
    for (std::size_t i = 0; i < s.size(); ++i) {
      const auto b = static_cast<unsigned char>(s[i]);
      if (b >= 'A' && b <= 'Z') {
        token.push_back(static_cast<char>(b - 'A' + 'a'));
      } else if (b >= 'a' && b <= 'z') {
        token.push_back(static_cast<char>(b));
      } else if (b == 0xC3 && i + 1 < s.size()) {
        auto next = static_cast<unsigned char>(s[i + 1]);
        // Á É Í Ñ Ó Ú Ü lie 0x20 below their lower-case forms.
        if (next == 0x81 || next == 0x89 || next == 0x8D || next == 0x91 || next == 0x93 || next == 0x9A ||
            next == 0x9C) {
          next = static_cast<unsigned char>(next + 0x20);
        }
        if (next == 0xA1 || next == 0xA9 || next == 0xAD || next == 0xB1 || next == 0xB3 || next == 0xBA ||
            next == 0xBC) {
          token.push_back(static_cast<char>(b));
          token.push_back(static_cast<char>(next));
          ++i;
        } else {
          finish();
        }
      } else {
        finish();
      }
    }
    finish();
  }
  return counts;
}

}  // namespace worddata
