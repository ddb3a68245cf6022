// HunspellSpellChecker: a SpellChecker over hunspell dictionaries
// ("<language>.aff" and "<language>.dic" in one folder).
//
// Guesses are hunspell's suggestions. Hunspell has no completion query, so
// completions come from a sorted index of the dictionary's words (its stems,
// without the words it must never suggest and those that only occur inside
// compounds), built on the first completion query: the words that begin with
// the partial word and are longer than it, case-sensitively, shortest first
// and then in byte order, at most kMaxCompletions of them.
//
// A language whose dictionary files are missing gets no answer.
//
// Thread-safety: every query may come from any thread. Each language's
// dictionary and index are built once; suggestions are serialized per
// language, since a Hunspell object is not safe for concurrent use.
#ifndef ZANVO_ENGINE_EXTENSION_HUNSPELL_SPELL_CHECKER_H_
#define ZANVO_ENGINE_EXTENSION_HUNSPELL_SPELL_CHECKER_H_

#include <cstddef>
#include <map>
#include <memory>
#include <string>

#include "base/mutex.h"
#include "engine/extension/spell_checker.h"

namespace zanvo {

class HunspellSpellChecker : public SpellChecker {
 public:
  static constexpr const char* kSystemDictionaryDir = "/usr/share/hunspell";
  static constexpr size_t kMaxCompletions = 32;

  explicit HunspellSpellChecker(std::string dictionaryDir);
  ~HunspellSpellChecker() override;

  std::optional<std::vector<std::string>> completions(std::string_view partial,
                                                      std::string_view language) override;
  std::optional<std::vector<std::string>> guesses(std::string_view word,
                                                  std::string_view language) override;
  // Builds the completion index of `language`.
  void prepare(std::string_view language) override;
  // True once the index is built, and for a language without dictionary.
  bool prepared(std::string_view language) override;

 private:
  struct Dictionary;
  // The dictionary of `language`, or null when its files are missing.
  Dictionary* dictionary(std::string_view language);

  const std::string dictionaryDir_;
  Mutex mutex_;
  // Entries live as long as the checker.
  std::map<std::string, std::unique_ptr<Dictionary>, std::less<>> dictionaries_ GUARDED_BY(mutex_);
};

}  // namespace zanvo

#endif  // ZANVO_ENGINE_EXTENSION_HUNSPELL_SPELL_CHECKER_H_
