/*
 * Runs the English, emoji and assist lookups of ZEDatabase against small databases written for
 * each test. SetUp fills the files first and links them afterwards, while a fake spell checker
 * supplies the completions. Tests then change the config or the fake's answer and look at the
 * returned records. Switches that getEnglish reads take effect at the next call, but turning
 * assist codes off needs another reload.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/database/ze_database.h"
#include "engine/testing/database_test_base.h"
#include "engine/testing/fake_spell_checker.h"

namespace zanvo {
namespace {

using ::testing::ElementsAre;
using testing::FakeSpellChecker;
using ::testing::IsEmpty;
using testing::runSql;
using testing::ScopedSpellChecker;

class EnglishEmojiAssistTest : public testing::DatabaseTest {
 protected:
  void SetUp() override {
    runSql(folders.resourceFile("english.db"),
           {"CREATE TABLE CodeTable (\"Table\" TEXT, \"Code\" TEXT, \"Weight\" INTEGER)",
            "INSERT INTO CodeTable VALUES ('hello', 'hello', 1), ('Help', 'help', 2), "
            "('helm', 'helm', 3), ('iPhone', 'iphone', 1), ('hat', 'hat', 1)"});
    // The doubled apostrophe is SQL escaping, so the stored key is kai'xin. The value for ku ends
    // in a separator to produce an empty last piece.
    runSql(folders.resourceFile("emoji.db"),
           {"CREATE TABLE Emoji (key TEXT, value TEXT)",
            "INSERT INTO Emoji VALUES ('kai''xin', '😀|😃|😄'), ('ku', '😢|')"});
    runSql(folders.dataFile("assist.database"),
           {"CREATE TABLE CodeTable (Code TEXT, \"Table\" TEXT, Weight INTEGER)",
            "CREATE TABLE TableCode (\"Table\" TEXT, Code TEXT, Weight INTEGER)",
            "INSERT INTO CodeTable VALUES ('z', '中', 0), ('z', '种', 0)",
            "INSERT INTO TableCode VALUES ('中', 'z', 0), ('中', 'zh', 0)"});
    // Set before the reload, because the reload decides whether the assist database is linked.
    config->isAssistCodeModeOn_ = true;
    ASSERT_TRUE(db.needsReloadDBLink(config));
  }

  // Member initialisers run before SetUp, so the fake is already installed when the databases are
  // linked. The checker must be declared first, since scopedChecker is initialised from it.
  std::shared_ptr<FakeSpellChecker> checker = std::make_shared<FakeSpellChecker>();
  ScopedSpellChecker scopedChecker{checker};
};

// Linking the dictionaries (the start) leaves the completion index alone:
// the first candidate list asks for it.
TEST_F(EnglishEmojiAssistTest, LinkingBuildsNoCompletionIndex) {
  ASSERT_TRUE(config->mixEnglishInput());
  ASSERT_TRUE(db.needsReloadDBLink(config));
  EXPECT_TRUE(checker->queries().empty());
}

TEST_F(EnglishEmojiAssistTest, EnglishRowsAndCompletions) {
  checker->completionAnswer = std::vector<std::string>{"help", "helper", "Help"};
  struct Case {
    std::string code;
    bool asPrefix;
    int32_t limit;
    std::vector<std::string> texts;
  };
  // For "hel" with limit 5, the rows come by weight as hello, Help, helm; then help and helper are
  // added, and the second Help is dropped as already seen.
  const Case cases[] = {
      // Fewer rows than the limit: rows, then new completions; the case of
      // the text decides what is new.
      {"hel", true, 5, {"hello", "Help", "helm", "help", "helper"}},
      {"hel", true, 2, {"hello", "Help"}},
      {"hel", true, -1, {"hello", "Help", "helm"}},
      {"xyz", true, 1, {"help"}},  // no row: the first completion only
      {"hat", true, 1, {"hat"}},
      {"HeLP", false, 5, {"Help"}},  // exact, any case typed
      {"xyz", false, 5, {"help"}},
      {"iphone", false, 5, {"iPhone"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(texts(db.getEnglish(c.code, c.asPrefix, c.limit)), c.texts) << c.code << c.limit;
  }
  // A completion uses its own text as its code and carries the fixed weight, while a row keeps the
  // code and weight stored in english.db.
  auto completion = db.getEnglish("xyz", false, 5);
  EXPECT_EQ(completion[0]->weight, 999999);
  EXPECT_EQ(completion[0]->code, "help");
  EXPECT_EQ(completion[0]->from, (FromSet{FromType::ENGLISH}));
  auto row = db.getEnglish("helm", false, 5);
  EXPECT_EQ(row[0]->weight, 3);
  EXPECT_EQ(row[0]->code, "helm");
}

TEST_F(EnglishEmojiAssistTest, EnglishIsBlockedForLaughsMaskKeysAndTheSwitch) {
  // With a completion always on offer, an empty answer below shows that the key was blocked, not
  // that nothing was found.
  checker->completionAnswer = std::vector<std::string>{"haha"};
  for (const char* laugh : {"ha", "HaHa", "hah", "hahah"}) {
    EXPECT_THAT(db.getEnglish(laugh, true, 5), IsEmpty()) << laugh;
  }
  // Near misses still pass: "hat" and "aha" have odd lengths but do not end in h.
  EXPECT_THAT(texts(db.getEnglish("hat", true, 5)), ElementsAre("hat", "haha"));
  EXPECT_THAT(texts(db.getEnglish("aha", true, 5)), ElementsAre("haha"));

  config->maskKey_ = "z";
  EXPECT_THAT(db.getEnglish("haz", true, 5), IsEmpty());
  // An empty mask must block nothing. No row starts with "haz", so the one result is the
  // completion.
  config->maskKey_ = "";
  EXPECT_EQ(db.getEnglish("haz", true, 5).size(), 1u);
  config->mixEnglishInput_ = false;
  EXPECT_THAT(db.getEnglish("hat", true, 5), IsEmpty());
}

TEST_F(EnglishEmojiAssistTest, EmojiPieces) {
  auto smiles = db.getEmoji("kai'xin", "kaixin");
  EXPECT_THAT(texts(smiles), ElementsAre("😀", "😃", "😄"));
  EXPECT_EQ(smiles[0]->code, "kaixin");
  EXPECT_EQ(smiles[0]->from, (FromSet{FromType::EMOJI}));
  // The trailing separator in the stored value yields a second candidate with empty text.
  EXPECT_THAT(texts(db.getEmoji("ku", "ku")), ElementsAre("😢", ""));
  EXPECT_THAT(db.getEmoji("", "x"), IsEmpty());
  EXPECT_THAT(db.getEmoji("none", "x"), IsEmpty());
}

TEST_F(EnglishEmojiAssistTest, AssistWordsAndCodes) {
  // Words are joined with nothing between them, codes with a comma and a space.
  EXPECT_EQ(db.getAssistWord("z"), "中种");
  EXPECT_EQ(db.getAssistCode("中"), "z, zh");
  EXPECT_EQ(db.getAssistWord("q"), "");
  config->isAssistCodeModeOn_ = false;
  ASSERT_TRUE(db.needsReloadDBLink(config));
  EXPECT_EQ(db.getAssistCode("中"), "");
}

}  // namespace
}  // namespace zanvo
