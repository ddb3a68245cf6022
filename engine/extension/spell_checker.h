// SpellChecker: the source of English word knowledge behind the English
// completions and corrections. The process has one shared checker, which
// answers from the system's hunspell dictionaries unless a host or a test
// puts another in its place.
//
// Thread-safety: implementations answer from any thread; the shared checker
// may be read and replaced from any thread.
#ifndef ZANVO_ENGINE_EXTENSION_SPELL_CHECKER_H_
#define ZANVO_ENGINE_EXTENSION_SPELL_CHECKER_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zanvo {

class SpellChecker {
 public:
  virtual ~SpellChecker() = default;

  // Words that complete `partial` (the whole text is the partial word) in
  // `language` ("en_US"), in the checker's order; none when it has no answer.
  virtual std::optional<std::vector<std::string>> completions(std::string_view partial,
                                                              std::string_view language) = 0;
  // Words that `word` may have been meant to be, in the checker's order.
  virtual std::optional<std::vector<std::string>> guesses(std::string_view word,
                                                          std::string_view language) = 0;
  // Builds now what the first completion query of `language` would build,
  // so that a later query finds it ready; nothing by default.
  virtual void prepare(std::string_view /*language*/) {}
  // Whether a completion query of `language` answers without building
  // first (true by default).
  virtual bool prepared(std::string_view /*language*/) { return true; }
};

// The process's checker: the hunspell checker over the system's dictionaries
// (made on first use) unless another was set; null after setting null.
std::shared_ptr<SpellChecker> sharedSpellChecker();
// Replaces the shared checker; null leaves the process without one.
void setSharedSpellChecker(std::shared_ptr<SpellChecker> checker);

}  // namespace zanvo

#endif  // ZANVO_ENGINE_EXTENSION_SPELL_CHECKER_H_
