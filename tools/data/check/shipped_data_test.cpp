// Checks the shipped data of this build (build/resources) through the
// engine's own readers and the queries the engine runs on it.
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/lattice/pinyin_dat.h"
#include "engine/lattice/vocab.h"
#include "engine/pyData/py_string.h"
#include "engine/slm/bin_lm.h"
#include "engine/utils/engine_data.h"
#include "engine/utils/plist_tool.h"
#include "engine/utils/ze_utils.h"
#include "tools/data/test_support.h"

namespace zanvo {
namespace {

std::string resource(const std::string& name) {
  return std::string(ZANVO_BUILD_DIR) + "/resources/" + name;
}

// The rows of `sql` on the shipped database `file`.
std::vector<std::vector<std::string>> query(const std::string& file, const std::string& sql) {
  return data::testing::queryRows(resource(file), sql);
}

std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, sep);) parts.push_back(part);
  // getline drops an empty part after a final separator, so it is added back: "a|b|" gives "a",
  // "b" and "". An empty text gives no parts at all.
  if (!text.empty() && text.back() == sep) parts.emplace_back();
  return parts;
}

// Loads the vocabulary, the language model and the pinyin index once for the whole suite and
// shares them through a static pointer. The tests read through that pointer without changing the
// data, so they can run in any order; the suite teardown frees it.
class ShippedEngineFilesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    data_ = new EngineData(loadEngineDataParallelBlocking(
        resource("zvo.vocab.bin"), resource("zvo.binlm"), resource("zvo.pydat")));
  }
  static void TearDownTestSuite() {
    delete data_;
    data_ = nullptr;
  }

  // The word the single-word search puts first for `pinyin` ("ni'hao"):
  // the pydat list of the syllables, best unigram first, first of equals.
  static std::string topWord(const std::string& pinyin) {
    std::vector<int32_t> codes;
    // A syllable without a code becomes 0 here instead of stopping the test.
    for (const std::string& s : split(pinyin, '\'')) codes.push_back(PyString::pyCode(s).value_or(0));
    std::optional<std::vector<int32_t>> ids = data_->pinyinDAT->match(codes);
    // Without a list the result is "", which equals no expected word, so the caller's comparison
    // fails rather than the lookup.
    if (!ids || ids->empty()) return "";
    int32_t best = (*ids)[0];
    for (int32_t id : *ids) {
      // The strict comparison keeps the first of equals: unigrams -3, -2, -2 choose the second id.
      if (data_->binLM->getUnigram(id).first > data_->binLM->getUnigram(best).first) best = id;
    }
    return data_->vocab->get(best);
  }

  static EngineData* data_;
};

EngineData* ShippedEngineFilesTest::data_ = nullptr;

TEST_F(ShippedEngineFilesTest, ReadersShareOneWordIdSpace) {
  ASSERT_GT(data_->vocab->size(), 100000);
  // One id indexes both the vocabulary and the unigrams, so the counts have to agree; otherwise
  // some words would lack a unigram or some unigrams a word.
  EXPECT_EQ(data_->binLM->unigramCount(), data_->vocab->size());
  EXPECT_GT(data_->binLM->bigramCount(), 1000000);
  // Samples the first, middle and last ids; the size assertion above keeps all three in range.
  for (int32_t id : {0, data_->vocab->size() / 2, data_->vocab->size() - 1}) {
    EXPECT_FALSE(data_->vocab->get(id).empty()) << "word " << id;
  }
}

TEST_F(ShippedEngineFilesTest, SyllableKeysRankTheExpectedWordFirst) {
  struct Case {
    const char* pinyin;
    const char* word;
  } cases[] = {
      {"ni'hao", "你好"},     {"zhong'guo", "中国"}, {"bei'jing", "北京"},
      {"tian'an'men", "天安门"}, {"wo", "我"},        {"lv'shi", "律师"},
  };
  // In "lv'shi" the letter v stands for ü.
  for (const Case& c : cases) EXPECT_EQ(topWord(c.pinyin), c.word) << c.pinyin;
}

TEST_F(ShippedEngineFilesTest, ListsRunBestFirstByUnigram) {
  for (const char* key : {"shi", "ji", "yi", "zhong'guo"}) {
    std::vector<int32_t> codes;
    // The optional is dereferenced unchecked, so the keys listed above must be made of valid
    // syllables.
    for (const std::string& s : split(key, '\'')) codes.push_back(*PyString::pyCode(s));
    std::vector<int32_t> ids = data_->pinyinDAT->match(codes).value();
    // Starts at 1 because each entry is compared with the one before it. Ties are allowed, and a
    // list of one word passes without a comparison.
    for (size_t i = 1; i < ids.size(); ++i) {
      ASSERT_GE(data_->binLM->getUnigram(ids[i - 1]).first, data_->binLM->getUnigram(ids[i]).first)
          << key << " at " << i;
    }
  }
}

TEST_F(ShippedEngineFilesTest, ModelKnowsCommonWordPairs) {
  // Finds a word's id through its reading and then its text, because the same text can have
  // different ids under different readings. Returns -1 when the reading does not list the word.
  auto id = [&](const char* pinyin, const char* word) {
    std::vector<int32_t> codes;
    for (const std::string& s : split(pinyin, '\'')) codes.push_back(*PyString::pyCode(s));
    std::vector<int32_t> ids = data_->pinyinDAT->match(codes).value_or(std::vector<int32_t>{});
    for (int32_t i : ids) {
      if (data_->vocab->get(i) == word) return i;
    }
    return -1;
  };
  int32_t wo = id("wo", "我"), ai = id("ai", "爱"), beijing = id("bei'jing", "北京"),
          tiananmen = id("tian'an'men", "天安门");
  // Stops here if a word was not found, so that -1 is never passed to getBigram as a word id.
  ASSERT_THAT((std::vector<int32_t>{wo, ai, beijing, tiananmen}), ::testing::Each(::testing::Ge(0)));
  EXPECT_TRUE(data_->binLM->getBigram(wo, ai).has_value());
  EXPECT_TRUE(data_->binLM->getBigram(beijing, tiananmen).has_value());
}

// 和 read "huo" and 的 read "di" are rare readings: under those keys the word
// has an id of its own whose unigram carries the reading's probability, while
// the common reading keeps the word's id and its n-grams.
TEST_F(ShippedEngineFilesTest, RareReadingsWeighTheirProbability) {
  // Looks up a single syllable, so the same word can be fetched once under its common and once
  // under its rare reading. Returns -1 when it is not listed there.
  auto idOf = [&](const char* syllable, const char* word) {
    for (int32_t id : data_->pinyinDAT->match(std::vector<int32_t>{*PyString::pyCode(syllable)}).value_or(
             std::vector<int32_t>{})) {
      if (data_->vocab->get(id) == word) return id;
    }
    return -1;
  };
  struct Case {
    const char *word, *common, *rare, *before;  // `before` precedes the word in the model
  } cases[] = {{"和", "he", "huo", "我"}, {"的", "de", "di", "我"}};
  for (const Case& c : cases) {
    const int32_t common = idOf(c.common, c.word), rare = idOf(c.rare, c.word);
    ASSERT_GE(common, 0) << c.word;
    ASSERT_GE(rare, 0) << c.word;
    EXPECT_NE(common, rare) << c.word;
    // The rare reading must lie more than 2 below the common one on the model's log scale: with
    // the common at -5, the rare has to be under -7.
    EXPECT_LT(data_->binLM->getUnigram(rare).first, data_->binLM->getUnigram(common).first - 2) << c.word;
    // The lower unigram has to be enough for some other word to lead the list of the rare key.
    EXPECT_NE(topWord(c.rare), c.word);
    const int32_t before = idOf("wo", c.before);
    EXPECT_TRUE(data_->binLM->getBigram(before, common).has_value()) << c.word;
    EXPECT_FALSE(data_->binLM->getBigram(before, rare).has_value()) << c.word;
  }
}

TEST(ShippedDatabasesTest, AbbreviationFindsBeijingForBJ) {
  // The lookup's own condition: both positions bare initials, compared with
  // the INTEGER columns as numbers.
  PyCodeList positions = {{*PyString::pyCode("b")}, {*PyString::pyCode("j")}};
  auto rows = query("superJP.db", "SELECT Word FROM \"jw2\" WHERE " +
                                      ZEUtils::getSql4DagDBFrom(positions) + " ");
  // A row packs words and weights in turn, so "甲|5|乙|3" yields two phrases. The parity check
  // guards the access to parts[i + 1].
  std::vector<std::pair<std::string, long>> phrases;
  for (const auto& row : rows) {
    std::vector<std::string> parts = split(row[0], '|');
    ASSERT_EQ(parts.size() % 2, 0u) << row[0];
    for (size_t i = 0; i < parts.size(); i += 2) phrases.emplace_back(parts[i], std::stol(parts[i + 1]));
  }
  // Highest weight first; the stable sort leaves equal weights in the order the database returned
  // them.
  std::stable_sort(phrases.begin(), phrases.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  // Taking the minimum keeps resize from padding a short list with empty phrases.
  phrases.resize(std::min<size_t>(phrases.size(), 10));
  std::vector<std::string> top;
  for (const auto& p : phrases) top.push_back(p.first);
  EXPECT_THAT(top, ::testing::Contains("北京"));
}

TEST(ShippedDatabasesTest, LookupsAnswerCommonKeys) {
  auto hints = query("smartHint.db", "select \"value\" from Hint where \"key\"='中国' limit 1");
  ASSERT_EQ(hints.size(), 1u);
  EXPECT_FALSE(hints[0][0].empty());

  // The doubled quote is SQL's escape, so the key searched for is kai'xin.
  auto emoji = query("emoji.db", "select \"value\" from Emoji where \"key\"='kai''xin' limit 1");
  ASSERT_EQ(emoji.size(), 1u);
  EXPECT_THAT(split(emoji[0][0], '|'), ::testing::Contains("😄"));

  // The range stands in for a prefix search: codes from "hel" up to "hel" followed by a run of z.
  // Lower weights come first, so both expected words must be among the five lightest.
  auto english = query("english.db",
                       "SELECT \"Table\",\"Code\",\"Weight\" FROM CodeTable WHERE Code >= 'hel' and "
                       "Code < 'helzzzzzzzzzzzzzzzzzzzz' ORDER BY Weight limit 5");
  std::vector<std::string> words;
  for (const auto& row : english) words.push_back(row[0]);
  EXPECT_THAT(words, ::testing::IsSupersetOf({"help", "hello"}));
  // The code is typed without the apostrophe, while the stored word keeps it.
  EXPECT_EQ(query("english.db", "SELECT \"Table\" FROM CodeTable WHERE Code='dont'").at(0).at(0), "don't");
  EXPECT_TRUE(query("english.db", "select \"value\" from Transition where \"key\"='good' limit 1").empty());
}

TEST(ShippedFilesTest, CharacterTablesHoldOneUnitPerCandidate) {
  for (const char* name : {"py2hz.plist", "py2hz_fullsize.plist"}) {
    PlistDict table = getPlistTool()->readPlistDict(resource(name));
    ASSERT_GT(table.size(), 800u) << name;
    // Gives "" for a value that is not text, so the checks below fail by comparison instead of
    // dereferencing null.
    auto text = [&](const char* key) {
      const std::string* value = table[key].string();
      return value ? *value : std::string();
    };
    // 中 takes three bytes in UTF-8, so this compares the first candidate. It has no other
    // traditional form and leads both lists.
    EXPECT_EQ(text("zhong").substr(0, 3), "中") << name;
    EXPECT_EQ(text("zhong-f").substr(0, 3), "中") << name;
    // Only presence is checked here, not rank.
    EXPECT_NE(text("guo-f").find("國"), std::string::npos) << name;
    EXPECT_FALSE(text("b").empty()) << name;
    // Every candidate is one UTF-16 unit: no four-byte UTF-8 sequence.
    for (const auto& [key, value] : table) {
      ASSERT_NE(value.string(), nullptr) << name << " " << key;
      // Four-byte sequences begin with a byte of F0 or above, which shorter ones never contain.
      // The unsigned type keeps bytes from 80 up positive for the comparison.
      for (unsigned char c : *value.string()) ASSERT_LT(c, 0xF0u) << name << " " << key;
    }
  }
}

TEST(ShippedFilesTest, WubiTableIsInTheCodeTableFormat) {
  std::ifstream in(resource("经典版 86 五笔.txt"));
  ASSERT_TRUE(in);
  size_t lines = 0;
  bool zhong = false;
  // `lines` is raised after the body has run, so inside the loop the current line is lines + 1.
  for (std::string line; std::getline(in, line); ++lines) {
    std::vector<std::string> f = split(line, '\t');
    ASSERT_EQ(f.size(), 3u) << "line " << lines + 1;
    ASSERT_FALSE(f[0].empty() || f[1].empty()) << "line " << lines + 1;
    // Stays true once the line with 中 as first choice for k has been seen.
    zhong = zhong || (f[0] == "中" && f[1] == "k" && f[2] == "1");
  }
  EXPECT_GT(lines, 100000u);
  EXPECT_TRUE(zhong);
}

// The screen-reader tables: a common word for each common character, in
// both forms.
TEST(ShippedDataTest, ScreenReaderTables) {
  PlistDict current = getPlistTool()->readPlistDict(resource("VoiceOverLib 2.plist"));
  PlistDict old = getPlistTool()->readPlistDict(resource("VoiceOverLib.plist"));
  EXPECT_GT(current.size(), 5000u);
  EXPECT_EQ(current.size(), old.size());
  for (const char* ch : {"你", "好", "中", "国", "的", "了"}) {
    // Checks with count first, so a missing character gives a null pointer and a named failure
    // instead of an exception from at().
    const PlistValue* word = current.count(ch) ? &current.at(ch) : nullptr;
    ASSERT_TRUE(word && word->string()) << ch;
    EXPECT_NE(word->string()->find(ch), std::string::npos) << ch;
    // Six bytes are two characters of three bytes each.
    EXPECT_EQ(word->string()->size(), 6u) << ch;  // two characters
    ASSERT_TRUE(old.count(ch) && old.at(ch).string()) << ch;
    // The older table spells out the whole phrase: if 好 has the word 你好 in the current table, the
    // older one must hold 你好的好.
    EXPECT_EQ(*old.at(ch).string(), *word->string() + "的" + ch);
  }
}

}  // namespace
}  // namespace zanvo
