#include "tools/word_data/word_rank.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "tools/word_data/letters.h"

namespace worddata {
namespace {

bool EndsWith(std::string_view s, std::string_view end) { return s.size() >= end.size() && s.ends_with(end); }

uint64_t Fnv1a(std::string_view s) {
  uint64_t h = 14695981039346656037ull;
  for (const char c : s) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

// The same stem with its last vowel accented, as the 1st person plural of the -se and future
// subjunctives writes it (amase, amásemos).
std::string AccentLast(std::string_view stem) {
  static constexpr std::array<std::pair<char, std::string_view>, 5> kAccented = {
      {{'a', "á"}, {'e', "é"}, {'i', "í"}, {'o', "ó"}, {'u', "ú"}}};
  for (const auto& [plain, accented] : kAccented) {
    if (!stem.empty() && stem.back() == plain)
      return std::string(stem.substr(0, stem.size() - 1)) + std::string(accented);
  }
  return {};
}

// The least used slots of a verb's paradigm, in the written (unfolded) form: the -se and future
// subjunctives, built on the stem of the 3rd person plural preterite (ama-ron, comie-ron), and the
// vosotros imperative (amad).
std::unordered_set<std::string> RareVerbForms(const SpellerEntry& entry) {
  std::unordered_set<std::string> rare;
  for (const auto& form : entry.forms) {
    if (!EndsWith(form, "ron")) continue;
    const std::string stem = form.substr(0, form.size() - 3);
    const std::string accented = AccentLast(stem);
    if (accented.empty()) continue;
    for (const char* end : {"se", "ses", "sen", "seis", "re", "res", "ren", "reis"}) rare.insert(stem + end);
    rare.insert(accented + "semos");
    rare.insert(accented + "remos");
  }
  if (!entry.root.empty()) rare.insert(entry.root.substr(0, entry.root.size() - 1) + "d");
  return rare;
}

constexpr std::array<std::string_view, 11> kClitics = {"me", "te",  "se",  "nos", "os", "lo",
                                                       "la", "los", "las", "le",  "les"};

// form = base + clitic with base another form of the entry that can carry one (not the 2nd person
// singular "capas" of "capaste", nor the vosotros imperative "golead" of the participle "goleados":
// that one drops its d before "os").
bool HasClitic(const std::string& form, const std::unordered_set<std::string>& folded) {
  for (const auto clitic : kClitics) {
    if (!EndsWith(form, clitic) || form.size() == clitic.size()) continue;
    const std::string base = form.substr(0, form.size() - clitic.size());
    if (base.back() == 's' || (clitic == "os" && base.back() == 'd')) continue;
    if (folded.contains(base)) return true;
  }
  return false;
}

}  // namespace

std::unordered_map<std::string, FormClass> ClassifyEntry(const SpellerEntry& entry,
                                                         const std::vector<std::string>& prefixes,
                                                         const std::unordered_set<std::string>& headwords) {
  const auto root = FoldLetters(entry.root);
  std::unordered_set<std::string> folded;
  for (const auto& form : entry.forms) {
    if (auto f = FoldLetters(form)) folded.insert(std::move(*f));
  }
  const bool verb =
      root && (EndsWith(*root, "ar") || EndsWith(*root, "er") || EndsWith(*root, "ir")) &&
      std::any_of(folded.begin(), folded.end(), [](const std::string& f) { return EndsWith(f, "ndo"); });
  const bool knownHeadword = root && headwords.contains(*root);
  const FormClass plain = knownHeadword ? FormClass::kInflection : FormClass::kSpellerOnly;
  const auto rare = verb ? RareVerbForms(entry) : std::unordered_set<std::string>{};

  std::unordered_map<std::string, FormClass> classes;
  for (const auto& form : entry.forms) {
    const auto f = FoldLetters(form);
    if (!f || !Playable(*f)) continue;
    FormClass c = plain;
    if (root && *f == *root) {
      c = knownHeadword ? FormClass::kHeadword : FormClass::kSpellerOnly;
    } else if (std::any_of(prefixes.begin(), prefixes.end(), [&](const std::string& p) {
                 return f->size() > p.size() && f->starts_with(p) && folded.contains(f->substr(p.size()));
               })) {
      c = FormClass::kPrefixed;
    } else if (verb &&
               (EndsWith(*f, "ais") || EndsWith(*f, "eis") || EndsWith(form, "ís") || rare.contains(form) ||
                ((EndsWith(form, "ás") || EndsWith(form, "és")) &&
                 *f == root->substr(0, root->size() - 1) + "s"))) {
      c = FormClass::kRareVerbForm;  // vosotros (amáis, amabais, vivís), voseo (amás), -se, future
    } else if (verb && HasClitic(*f, folded)) {
      c = FormClass::kRareVerbForm;
    }
    auto [it, fresh] = classes.emplace(*f, c);
    if (!fresh) it->second = std::min(it->second, c);
  }
  return classes;
}

bool RanksBefore(const RankedWord& a, const RankedWord& b) {
  if (a.corpus != b.corpus) return a.corpus > b.corpus;
  if (a.form != b.form) return a.form < b.form;
  if (a.lemmaCorpus != b.lemmaCorpus) return a.lemmaCorpus > b.lemmaCorpus;
  if (a.homographs != b.homographs) return a.homographs > b.homographs;
  if (a.word.size() != b.word.size()) return a.word.size() < b.word.size();
  const uint64_t ha = Fnv1a(a.word), hb = Fnv1a(b.word);
  if (ha != hb) return ha < hb;
  return SpanishBefore(a.word, b.word);
}

std::vector<RankedWord> RankWords(const std::vector<SpellerEntry>& entries,
                                  const std::vector<std::string>& prefixes,
                                  const std::vector<std::string>& headwordLines,
                                  const std::unordered_map<std::string, int>& corpus) {
  std::unordered_set<std::string> headwords;
  for (const auto& line : headwordLines) {
    if (auto f = FoldLetters(line)) headwords.insert(std::move(*f));
  }
  auto countOf = [&](const std::string& w) {
    const auto it = corpus.find(w);
    return it == corpus.end() ? 0 : it->second;
  };

  std::unordered_map<std::string, RankedWord> words;
  for (const auto& entry : entries) {
    const auto classes = ClassifyEntry(entry, prefixes, headwords);
    int lemmaCorpus = 0;
    for (const auto& [form, c] : classes) lemmaCorpus += countOf(form);
    for (const auto& [form, c] : classes) {
      auto [it, fresh] = words.try_emplace(form);
      RankedWord& w = it->second;
      const FormClass cls = headwords.contains(form) ? FormClass::kHeadword : c;
      if (fresh) {
        w.word = form;
        w.corpus = countOf(form);
        w.form = cls;
      }
      w.form = std::min(w.form, cls);
      w.lemmaCorpus = std::max(w.lemmaCorpus, lemmaCorpus);
      ++w.homographs;
    }
  }
  for (const auto& h : headwords) {
    if (!Playable(h) || words.contains(h)) continue;
    words.emplace(h, RankedWord{h, countOf(h), FormClass::kHeadwordOnly, 0, 0});
  }

  std::vector<RankedWord> ranked;
  ranked.reserve(words.size());
  for (auto& [key, w] : words) ranked.push_back(std::move(w));
  std::sort(ranked.begin(), ranked.end(), RanksBefore);
  return ranked;
}

}  // namespace worddata
