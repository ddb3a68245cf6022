// English completions and corrections, asked of the shared SpellChecker in
// the language "en_US". The answer is passed on as the checker gives it: no
// change of case, no trimming, no removal of repeats, no limit, no sorting.
// No checker, or no answer, gives an empty list.
//
// Thread-safety: run on the calling thread; the checker may be asked from
// any thread.
#ifndef ZANVO_ENGINE_EXTENSION_ENGLISH_SPELLING_H_
#define ZANVO_ENGINE_EXTENSION_ENGLISH_SPELLING_H_

#include <string>
#include <string_view>
#include <vector>

namespace zanvo {

inline constexpr const char* kEnglishSpellingLanguage = "en_US";

// Words that complete `word`, taken whole as a partial word.
std::vector<std::string> getCompletions4En(std::string_view word);
// The same, but never waiting for the checker to build its index: until it
// is built, none (prepareEnglishSpellingInBackground builds it).
std::vector<std::string> getReadyCompletions4En(std::string_view word);
// Words that `word` may have been meant to be.
std::vector<std::string> getCorrections4En(std::string_view word);
// Has the shared checker build its English completion index on a pool
// thread, so that a key's English lookup finds it ready; once per checker.
// The candidate list asks for it once it is assembled: the index is no part
// of the start.
void prepareEnglishSpellingInBackground();

}  // namespace zanvo

#endif  // ZANVO_ENGINE_EXTENSION_ENGLISH_SPELLING_H_
