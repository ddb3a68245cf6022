#include "engine/extension/english_spelling.h"

#include <memory>

#include "base/mutex.h"
#include "engine/extension/spell_checker.h"
#include "engine/utils/executor.h"

namespace zanvo {
namespace {

// The checker whose index a pool thread was last asked to build: asking
// again for the same one adds no job.
struct Scheduled {
  Mutex mu;
  std::weak_ptr<SpellChecker> checker GUARDED_BY(mu);
};

Scheduled& scheduled() {
  static auto* instance = new Scheduled;  // a job may outlive main
  return *instance;
}

// Builds the index on the pool thread, at its own priority: a thread at a
// lower priority, starved on a busy machine while holding a lock the keys
// also take (the checker's, the allocator's), would keep them waiting, as
// the shipped-file checks at nice 19 did for seconds. The index is built
// after the first candidate list, so it never slows the start.
void prepareOnPool(const std::shared_ptr<SpellChecker>& checker) {
  if (!checker->prepared(kEnglishSpellingLanguage)) checker->prepare(kEnglishSpellingLanguage);
}

}  // namespace

std::vector<std::string> getCompletions4En(std::string_view word) {
  std::shared_ptr<SpellChecker> checker = sharedSpellChecker();
  if (!checker) return {};
  return checker->completions(word, kEnglishSpellingLanguage).value_or(std::vector<std::string>());
}

std::vector<std::string> getReadyCompletions4En(std::string_view word) {
  std::shared_ptr<SpellChecker> checker = sharedSpellChecker();
  if (!checker) return {};
  if (!checker->prepared(kEnglishSpellingLanguage)) return {};
  return checker->completions(word, kEnglishSpellingLanguage).value_or(std::vector<std::string>());
}

std::vector<std::string> getCorrections4En(std::string_view word) {
  std::shared_ptr<SpellChecker> checker = sharedSpellChecker();
  if (!checker) return {};
  return checker->guesses(word, kEnglishSpellingLanguage).value_or(std::vector<std::string>());
}

void prepareEnglishSpellingInBackground() {
  std::shared_ptr<SpellChecker> checker = sharedSpellChecker();
  if (!checker || checker->prepared(kEnglishSpellingLanguage)) return;
  {
    Scheduled& s = scheduled();
    MutexLock lock(s.mu);
    if (s.checker.lock() == checker) return;
    s.checker = checker;
  }
  generalPool().execute([checker] { prepareOnPool(checker); });
}

}  // namespace zanvo
