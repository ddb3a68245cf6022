// FakeSpellChecker: a SpellChecker that gives set answers and records every
// query. ScopedSpellChecker puts a checker in the shared place for the life
// of a test and restores the previous one.
#ifndef ZANVO_ENGINE_TESTING_FAKE_SPELL_CHECKER_H_
#define ZANVO_ENGINE_TESTING_FAKE_SPELL_CHECKER_H_

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "base/mutex.h"
#include "engine/extension/spell_checker.h"

namespace zanvo::testing {

class FakeSpellChecker : public SpellChecker {
 public:
  struct Query {
    std::string kind;  // "completions" or "guesses"
    std::string text;
    std::string language;
    bool operator==(const Query&) const = default;
  };

  // The answers to every query; none means no answer.
  std::optional<std::vector<std::string>> completionAnswer;
  std::optional<std::vector<std::string>> guessAnswer;

  std::optional<std::vector<std::string>> completions(std::string_view partial,
                                                      std::string_view language) override {
    record("completions", partial, language);
    return completionAnswer;
  }
  std::optional<std::vector<std::string>> guesses(std::string_view word,
                                                  std::string_view language) override {
    record("guesses", word, language);
    return guessAnswer;
  }

  // What prepared() answers; prepare() is recorded as the query
  // {"prepare", "", language} and changes nothing.
  std::atomic<bool> ready{true};
  void prepare(std::string_view language) override { record("prepare", "", language); }
  bool prepared(std::string_view) override { return ready; }

  std::vector<Query> queries() const {
    MutexLock lock(mu_);
    return queries_;
  }
  // Waits (10 s at most) until `count` queries were recorded.
  bool waitForQueries(size_t count) const {
    MutexLock lock(mu_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (queries_.size() < count) {
      if (!recorded_.waitUntil(mu_, deadline)) return queries_.size() >= count;
    }
    return true;
  }

 private:
  void record(const char* kind, std::string_view text, std::string_view language) {
    {
      MutexLock lock(mu_);
      queries_.push_back({kind, std::string(text), std::string(language)});
    }
    recorded_.notifyAll();
  }

  mutable Mutex mu_;
  mutable CondVar recorded_;
  std::vector<Query> queries_ GUARDED_BY(mu_);
};

class ScopedSpellChecker {
 public:
  explicit ScopedSpellChecker(std::shared_ptr<SpellChecker> checker)
      : previous_(sharedSpellChecker()) {
    setSharedSpellChecker(std::move(checker));
  }
  ~ScopedSpellChecker() { setSharedSpellChecker(std::move(previous_)); }
  ScopedSpellChecker(const ScopedSpellChecker&) = delete;
  ScopedSpellChecker& operator=(const ScopedSpellChecker&) = delete;

 private:
  std::shared_ptr<SpellChecker> previous_;
};

}  // namespace zanvo::testing

#endif  // ZANVO_ENGINE_TESTING_FAKE_SPELL_CHECKER_H_
