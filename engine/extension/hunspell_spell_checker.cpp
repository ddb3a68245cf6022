/*
 * Answers completions from a sorted list of dictionary stems and guesses from a Hunspell object,
 * each built once, on first need. Every query first goes through dictionary(), which finds or
 * records the language's entry under mutex_ and returns a pointer that stays valid after the lock
 * is released, since entries are not erased. Building the list reads the .aff file for the hidden
 * flags and then the .dic file for the words. Afterwards completions() reads the list without a
 * lock, while guesses() holds the language's own mutex around each suggestion.
 */
#include "engine/extension/hunspell_spell_checker.h"

#include <hunspell/hunspell.hxx>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>
#include <utility>

namespace zanvo {
namespace {

// How the dictionary writes the flags of a word ("FLAG" of the .aff file).
enum class FlagFormat { Chars, Long, Num };

// The flags that keep a stem out of the completions.
struct HiddenFlags {
  FlagFormat format = FlagFormat::Chars;
  std::vector<std::string> flags;  // NOSUGGEST, ONLYINCOMPOUND, NEEDAFFIX, FORBIDDENWORD
};

// Flags are kept as raw text and the format apart from them, so a FLAG line may also follow the
// lines it governs. A file that can't be opened gives no flags, and then no stem is hidden.
HiddenFlags readHiddenFlags(const std::string& affPath) {
  HiddenFlags hidden;
  std::ifstream in(affPath);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string_view text(line);
    size_t space = text.find_first_of(" \t");
    if (space == std::string_view::npos) continue;
    std::string_view key = text.substr(0, space);
    std::string_view value = text.substr(space + 1);
    value = value.substr(0, value.find_first_of(" \t"));
    if (value.empty()) continue;
    if (key == "FLAG") {
      if (value == "long") hidden.format = FlagFormat::Long;
      if (value == "num") hidden.format = FlagFormat::Num;
    } else if (key == "NOSUGGEST" || key == "ONLYINCOMPOUND" || key == "NEEDAFFIX" ||
               key == "FORBIDDENWORD") {
      hidden.flags.emplace_back(value);
    }
  }
  return hidden;
}

// The format decides where one flag ends. Long flags are compared in pairs, so "azzb" is "az" and
// "zb" and does not hold "zz". Numbers are compared between commas, so "7,771" does not hold "77".
bool hasFlag(std::string_view flags, std::string_view flag, FlagFormat format) {
  switch (format) {
    case FlagFormat::Chars:  // one byte or one UTF-8 character each
      return flags.find(flag) != std::string_view::npos;
    case FlagFormat::Long:
      for (size_t i = 0; i + 1 < flags.size(); i += 2) {
        if (flags.substr(i, 2) == flag) return true;
      }
      return false;
    case FlagFormat::Num:
      while (!flags.empty()) {
        size_t comma = flags.find(',');
        if (flags.substr(0, comma) == flag) return true;
        if (comma == std::string_view::npos) break;
        flags.remove_prefix(comma + 1);
      }
      return false;
  }
  return false;
}

// The dictionary's stems that may be offered, sorted and without repeats.
// A .dic line is "word[/flags][ morphology]"; its first line is a count.
std::vector<std::string> readWords(const std::string& dicPath, const HiddenFlags& hidden) {
  std::vector<std::string> words;
  std::ifstream in(dicPath);
  std::string line;
  bool first = true;
  while (std::getline(in, line)) {
    if (first) {
      first = false;
      continue;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string word;
    size_t i = 0;
    for (; i < line.size(); ++i) {
      char c = line[i];
      // Only a backslash before a slash is an escape: "hel\/lo" becomes "hel/lo". The loop leaves
      // i on the separator that ended the word, which the flag check below relies on.
      if (c == '\\' && i + 1 < line.size() && line[i + 1] == '/') {
        word += '/';
        ++i;
      } else if (c == '/' || c == ' ' || c == '\t') {
        break;
      } else {
        word += c;
      }
    }
    if (word.empty()) continue;
    // A space or tab here starts the morphology, so the word has no flags. "held/x po:verb" gives
    // the flags "x".
    if (i < line.size() && line[i] == '/') {
      std::string_view rest = std::string_view(line).substr(i + 1);
      std::string_view flags = rest.substr(0, rest.find_first_of(" \t"));
      bool skip = std::any_of(hidden.flags.begin(), hidden.flags.end(), [&](const std::string& f) {
        return hasFlag(flags, f, hidden.format);
      });
      if (skip) continue;
    }
    words.push_back(std::move(word));
  }
  // Byte order is what lower_bound in completions() searches by, and it brings repeats together
  // for std::unique.
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  return words;
}

}  // namespace

// The index and the Hunspell object have separate once flags, so a completion query doesn't load
// Hunspell and a guess doesn't build the index.
struct HunspellSpellChecker::Dictionary {
  std::string affPath;
  std::string dicPath;

  std::once_flag hunspellOnce;
  Mutex suggestMutex;
  std::unique_ptr<Hunspell> hunspell PT_GUARDED_BY(suggestMutex);

  std::once_flag wordsOnce;
  std::vector<std::string> words;  // sorted; read-only once built
  // Lets prepared() look without waiting, which a once_flag can't offer. It is set only after
  // words is complete.
  std::atomic<bool> wordsBuilt{false};
};

HunspellSpellChecker::HunspellSpellChecker(std::string dictionaryDir)
    : dictionaryDir_(std::move(dictionaryDir)) {}

HunspellSpellChecker::~HunspellSpellChecker() = default;

HunspellSpellChecker::Dictionary* HunspellSpellChecker::dictionary(std::string_view language) {
  // The name becomes part of a file path, so a slash could lead out of the dictionary folder.
  if (language.empty() || language.find('/') != std::string_view::npos) return nullptr;
  MutexLock lock(mutex_);
  auto it = dictionaries_.find(language);
  if (it == dictionaries_.end()) {
    namespace fs = std::filesystem;
    std::unique_ptr<Dictionary> dict;
    fs::path base = fs::path(dictionaryDir_) / std::string(language);
    // With an error_code, a file system error counts as a missing file instead of throwing.
    std::error_code ec;
    if (fs::is_regular_file(base.string() + ".aff", ec) &&
        fs::is_regular_file(base.string() + ".dic", ec)) {
      dict = std::make_unique<Dictionary>();
      dict->affPath = base.string() + ".aff";
      dict->dicPath = base.string() + ".dic";
    }
    // A null entry is stored as well: a language whose files were missing is not looked for again
    // by this checker.
    it = dictionaries_.emplace(std::string(language), std::move(dict)).first;
  }
  return it->second.get();
}

void HunspellSpellChecker::prepare(std::string_view language) {
  Dictionary* dict = dictionary(language);
  if (!dict) return;
  // Callers that arrive during the build wait here until it ends, so words is complete whenever
  // prepare() returns. If the build throws, the next call tries again.
  std::call_once(dict->wordsOnce, [dict] {
    dict->words = readWords(dict->dicPath, readHiddenFlags(dict->affPath));
    dict->wordsBuilt.store(true, std::memory_order_release);
  });
}

bool HunspellSpellChecker::prepared(std::string_view language) {
  Dictionary* dict = dictionary(language);
  return !dict || dict->wordsBuilt.load(std::memory_order_acquire);
}

std::optional<std::vector<std::string>> HunspellSpellChecker::completions(
    std::string_view partial, std::string_view language) {
  Dictionary* dict = dictionary(language);
  if (!dict) return std::nullopt;
  prepare(language);
  std::vector<std::string> result;
  if (partial.empty()) return result;

  std::vector<const std::string*> matches;
  // Words with the same prefix lie side by side in the sorted list, so the scan starts at the
  // first candidate and stops at the first mismatch.
  for (auto it = std::lower_bound(dict->words.begin(), dict->words.end(), partial);
       it != dict->words.end() && std::string_view(*it).starts_with(partial); ++it) {
    if (it->size() > partial.size()) matches.push_back(&*it);
  }
  size_t count = std::min(matches.size(), kMaxCompletions);
  // Only the first count places need sorting. Length is in bytes, so a non-ASCII UTF-8 letter
  // counts more than once.
  std::partial_sort(matches.begin(), matches.begin() + count, matches.end(),
                    [](const std::string* a, const std::string* b) {
                      return a->size() != b->size() ? a->size() < b->size() : *a < *b;
                    });
  result.reserve(count);
  for (size_t i = 0; i < count; ++i) result.push_back(*matches[i]);
  return result;
}

std::optional<std::vector<std::string>> HunspellSpellChecker::guesses(std::string_view word,
                                                                      std::string_view language) {
  Dictionary* dict = dictionary(language);
  if (!dict) return std::nullopt;
  // Concurrent first callers wait until the pointer is set; the lock below then guards only the
  // use of the object.
  std::call_once(dict->hunspellOnce, [dict] {
    dict->hunspell = std::make_unique<Hunspell>(dict->affPath.c_str(), dict->dicPath.c_str());
  });
  MutexLock lock(dict->suggestMutex);
  return dict->hunspell->suggest(std::string(word));
}

}  // namespace zanvo
