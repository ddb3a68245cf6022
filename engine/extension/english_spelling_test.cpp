/*
 * Checks that the English lookups hand the shared checker's answer on untouched and that a missing
 * answer becomes an empty list. Most cases put a fake in the shared place for their own scope and
 * read its query log to see what was asked and in which order. The last case uses the default
 * checker and real dictionaries.
 */
#include "engine/extension/english_spelling.h"

#include <memory>

#include <gtest/gtest.h>

#include "engine/extension/spell_checker.h"
#include "engine/testing/fake_spell_checker.h"

namespace zanvo {
namespace {

using testing::FakeSpellChecker;
using testing::ScopedSpellChecker;
using Query = FakeSpellChecker::Query;
using Words = std::vector<std::string>;

TEST(EnglishSpellingTest, PassesTheCheckersAnswerOnUnchanged) {
  auto fake = std::make_shared<FakeSpellChecker>();
  ScopedSpellChecker scoped(fake);
  // Mixed case, a repeat, an empty string and unsorted order: filtering, sorting or folding on the
  // way would change the list.
  fake->completionAnswer = Words{"Hello", "help", "hello", "help", ""};
  fake->guessAnswer = Words{"hello", "halo", "Helot"};

  EXPECT_EQ(getCompletions4En("HeL"), *fake->completionAnswer);
  EXPECT_EQ(getCorrections4En("HELO"), *fake->guessAnswer);
  EXPECT_EQ(fake->queries(), (std::vector<Query>{{"completions", "HeL", "en_US"},
                                                 {"guesses", "HELO", "en_US"}}))
      << "the text reaches the checker as typed";
}

TEST(EnglishSpellingTest, NoAnswerOrNoCheckerGivesAnEmptyList) {
  auto fake = std::make_shared<FakeSpellChecker>();
  {
    ScopedSpellChecker scoped(fake);
    // The checker's empty optional turns into an empty list through value_or.
    EXPECT_EQ(getCompletions4En("abc"), Words{});
    EXPECT_EQ(getCorrections4En("abc"), Words{});
    // An empty word is not cut short here; it still reaches the checker, as the logged query
    // shows.
    EXPECT_EQ(getCompletions4En(""), Words{});
    EXPECT_EQ(fake->queries().back(), (Query{"completions", "", "en_US"}));
  }
  // With a null shared checker both functions return before asking anything.
  ScopedSpellChecker none(nullptr);
  EXPECT_EQ(getCompletions4En("abc"), Words{});
  EXPECT_EQ(getCorrections4En("abc"), Words{});
}

TEST(EnglishSpellingTest, ReadyCompletionsNeverWaitForTheIndex) {
  auto fake = std::make_shared<FakeSpellChecker>();
  ScopedSpellChecker scoped(fake);
  fake->completionAnswer = Words{"hello"};
  fake->ready = false;

  // No answer while the index is missing, and no build asked of a key: the
  // candidate list asks for it (prepareEnglishSpellingInBackground).
  EXPECT_EQ(getReadyCompletions4En("hel"), Words{});
  EXPECT_EQ(getReadyCompletions4En("hel"), Words{});
  EXPECT_TRUE(fake->queries().empty());
  prepareEnglishSpellingInBackground();
  // The build request arrives from a pool thread, so the log may be compared only after waiting
  // for it.
  ASSERT_TRUE(fake->waitForQueries(1));
  EXPECT_EQ(fake->queries(), (std::vector<Query>{{"prepare", "", "en_US"}}));

  fake->ready = true;
  EXPECT_EQ(getReadyCompletions4En("hel"), Words{"hello"});
  EXPECT_EQ(fake->queries().back(), (Query{"completions", "hel", "en_US"}));
  EXPECT_EQ(getCompletions4En("he"), Words{"hello"}) << "the waiting form asks at once";
}

TEST(EnglishSpellingTest, SystemDictionarySmoke) {
  // The shared checker by default: hunspell over the installed en_US files.
  std::vector<std::string> words = getCompletions4En("hel");
  // Needs the en_US files in the system dictionary folder; without them the list is empty and the
  // test stops here.
  ASSERT_FALSE(words.empty());
  EXPECT_NE(std::find(words.begin(), words.end(), "hello"), words.end());
  EXPECT_NE(std::find(words.begin(), words.end(), "help"), words.end());
  // Holds because the index matches the prefix byte by byte, so capitalised words stay out.
  for (const std::string& w : words) EXPECT_TRUE(w.starts_with("hel")) << w;

  std::vector<std::string> guesses = getCorrections4En("helo");
  EXPECT_NE(std::find(guesses.begin(), guesses.end(), "hello"), guesses.end());
}

}  // namespace
}  // namespace zanvo
