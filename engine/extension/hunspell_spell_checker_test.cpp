/*
 * Runs the checker over tiny dictionaries written to a scratch folder, so each expected word can
 * be traced to a line of the .dic text. The cases cover the filter and order of completions, the
 * moment the index is built, the flag notations, concurrent first use and hunspell's suggestions.
 * The files must be written before the first query, because the checker remembers a language it
 * did not find.
 */
#include "engine/extension/hunspell_spell_checker.h"

#include <thread>

#include <gtest/gtest.h>

#include "engine/testing/test_env.h"

namespace zanvo {
namespace {

using testing::ScratchDir;
using testing::writeFile;
using Words = std::vector<std::string>;

// A small dictionary in hunspell's format.
void writeDictionary(const ScratchDir& dir, std::string_view aff, std::string_view dic) {
  writeFile(dir.path() / "xx_XX.aff", aff);
  writeFile(dir.path() / "xx_XX.dic", dic);
}

TEST(HunspellSpellCheckerTest, CompletionsFromTheWordIndex) {
  ScratchDir dir;
  // The CRLF ends check that '\r' is stripped; otherwise "hello" would be stored with it.
  writeDictionary(dir, "SET UTF-8\r\nNOSUGGEST !\r\nONLYINCOMPOUND c\r\n",
                  "9\r\n"
                  "help/MS\r\n"
                  "hello\r\n"
                  "he\r\n"
                  "held/x po:verb\r\n"
                  "hellhole/!\r\n"     // never suggested
                  "helix/c\r\n"        // only inside compounds
                  "Helen/M\r\n"        // capitals differ
                  "hel\\/lo\r\n"       // an escaped slash belongs to the word
                  "help\r\n");         // a repeat
  HunspellSpellChecker checker(dir.path().string());
  // The lengths are 4, 4, 5 and 6; "held" precedes "help" because d sorts before p.
  EXPECT_EQ(checker.completions("hel", "xx_XX"), (Words{"held", "help", "hello", "hel/lo"}))
      << "longer than the prefix, shortest first, then in byte order";
  EXPECT_EQ(checker.completions("Hel", "xx_XX"), (Words{"Helen"}));
  // The partial word itself is no completion, and nothing longer begins with it.
  EXPECT_EQ(checker.completions("hello", "xx_XX"), Words{});
  EXPECT_EQ(checker.completions("", "xx_XX"), Words{});
  EXPECT_EQ(checker.completions("hel", "yy_YY"), std::nullopt) << "no such dictionary";
  // The slash makes dictionary() return null before a path is built.
  EXPECT_EQ(checker.guesses("hel", "../xx_XX"), std::nullopt);
}

TEST(HunspellSpellCheckerTest, PreparedOnceTheIndexIsBuilt) {
  ScratchDir dir;
  writeDictionary(dir, "SET UTF-8\n", "2\nhello\nhelp\n");
  HunspellSpellChecker checker(dir.path().string());
  EXPECT_FALSE(checker.prepared("xx_XX"));
  checker.prepare("xx_XX");
  EXPECT_TRUE(checker.prepared("xx_XX"));
  EXPECT_EQ(checker.completions("hel", "xx_XX"), (Words{"help", "hello"}));
  EXPECT_TRUE(checker.prepared("yy_YY")) << "no dictionary: an answer (none) at once";

  // The index belongs to one checker, so a new one starts without it.
  HunspellSpellChecker asked(dir.path().string());
  EXPECT_EQ(asked.completions("hell", "xx_XX"), (Words{"hello"}));
  EXPECT_TRUE(asked.prepared("xx_XX")) << "the first completion query builds it too";
}

TEST(HunspellSpellCheckerTest, LongAndNumericFlags) {
  // Only "hx" carries the hidden flag: "aazz" splits into "aa" and "zz", and "1,77" into 1 and 77.
  // A plain text search would also find 77 in "7,771" and wrongly hide "hb".
  for (auto [flagLine, hidden] : {std::pair{"FLAG long\nNOSUGGEST zz\n", "hx/aazz"},
                                  std::pair{"FLAG num\nNOSUGGEST 77\n", "hx/1,77"}}) {
    ScratchDir dir;
    writeDictionary(dir, std::string("SET UTF-8\n") + flagLine,
                    std::string("3\nha/az\nhb/7,771\n") + hidden + "\n");
    HunspellSpellChecker checker(dir.path().string());
    EXPECT_EQ(checker.completions("h", "xx_XX"), (Words{"ha", "hb"})) << flagLine;
  }
}

TEST(HunspellSpellCheckerTest, CapsAndConcurrentFirstUse) {
  ScratchDir dir;
  std::string dic = "200\n";
  // The words w1000 to w1199 have equal length, so byte order decides and the 32 kept are w1000 to
  // w1031.
  for (int i = 0; i < 200; ++i) dic += "w" + std::to_string(1000 + i) + "\n";
  writeDictionary(dir, "SET UTF-8\n", dic);
  HunspellSpellChecker checker(dir.path().string());

  std::vector<std::optional<Words>> answers(4);
  std::vector<std::thread> threads;
  // The vector has its full size already, so the references stay valid, and each thread writes
  // only its own answer. The index is still unbuilt, so all four may meet in its first build.
  for (auto& answer : answers) {
    threads.emplace_back([&checker, &answer] { answer = checker.completions("w", "xx_XX"); });
  }
  // The answers may be read only after every writer has been joined.
  for (auto& t : threads) t.join();
  for (const auto& answer : answers) {
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->size(), HunspellSpellChecker::kMaxCompletions);
    EXPECT_EQ(answer->front(), "w1000");
    EXPECT_EQ(*answer, *answers[0]);
  }
}

TEST(HunspellSpellCheckerTest, GuessesFromHunspell) {
  ScratchDir dir;
  writeDictionary(dir, "SET UTF-8\nTRY abcdefghijklmnopqrstuvwxyz\n", "3\nhello\nyellow\nworld\n");
  HunspellSpellChecker checker(dir.path().string());
  std::optional<Words> guesses = checker.guesses("helo", "xx_XX");
  // Stops before an empty optional would be dereferenced.
  ASSERT_TRUE(guesses);
  EXPECT_EQ(guesses->front(), "hello");
}

}  // namespace
}  // namespace zanvo
