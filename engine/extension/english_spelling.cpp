#include "engine/extension/english_spelling.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>

#include "engine/extension/spell_checker.h"
#include "engine/utils/executor.h"

namespace zanvo {
namespace {

// The checker whose index a pool thread was last asked to build: asking
// again for the same one adds no job.
struct Scheduled {
  std::mutex mu;
  std::weak_ptr<SpellChecker> checker;
};

Scheduled& scheduled() {
  static auto* instance = new Scheduled;  // a job may outlive main
  return *instance;
}

// Builds the index at the lowest priority: on a busy machine the keys and
// the start come first. The checker finds its dictionary files first, at
// the thread's own priority: that step holds the lock that a key's
// prepared() takes, and a starved thread must not hold it.
void prepareAtLowPriority(const std::shared_ptr<SpellChecker>& checker) {
  if (checker->prepared(kEnglishSpellingLanguage)) return;
  const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
  errno = 0;
  const int before = ::getpriority(PRIO_PROCESS, tid);
  const bool lowered = errno == 0 && ::setpriority(PRIO_PROCESS, tid, 19) == 0;
  checker->prepare(kEnglishSpellingLanguage);
  if (lowered) ::setpriority(PRIO_PROCESS, tid, before);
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
    std::lock_guard lock(s.mu);
    if (s.checker.lock() == checker) return;
    s.checker = checker;
  }
  generalPool().execute([checker] { prepareAtLowPriority(checker); });
}

}  // namespace zanvo
