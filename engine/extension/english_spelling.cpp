#include "engine/extension/english_spelling.h"

#include "engine/extension/spell_checker.h"
#include "engine/utils/executor.h"

namespace zanvo {

std::vector<std::string> getCompletions4En(std::string_view word) {
  std::shared_ptr<SpellChecker> checker = sharedSpellChecker();
  if (!checker) return {};
  return checker->completions(word, kEnglishSpellingLanguage).value_or(std::vector<std::string>());
}

std::vector<std::string> getCorrections4En(std::string_view word) {
  std::shared_ptr<SpellChecker> checker = sharedSpellChecker();
  if (!checker) return {};
  return checker->guesses(word, kEnglishSpellingLanguage).value_or(std::vector<std::string>());
}

void prepareEnglishSpellingInBackground() {
  generalPool().execute([] {
    if (std::shared_ptr<SpellChecker> checker = sharedSpellChecker()) checker->prepare(kEnglishSpellingLanguage);
  });
}

}  // namespace zanvo
