/*
 * Tests the spelling rewrite and the typing correction at three depths. The rewrite and the
 * completeness check run on literal values; the choice among candidates runs with splits taken
 * from a map, so no decoder is involved; the last tests run the whole strategy over a decoder
 * fixture and a fake database. Those read the outcome from inputBuffer and from the trace on
 * standard output. The trace flag is shared by the whole process, so it is raised only around a
 * captured call and lowered again afterwards.
 */
#include <gtest/gtest.h>

#include <map>

#include "engine/correction/pinyin_corrector.h"
#include "engine/inputstrategy/quanpin.h"
#include "engine/testing/strategy_fixture.h"

namespace zanvo {
namespace {

using testing::FakeConfig;
using testing::words;
using Chars = std::vector<std::string>;

TEST(QuanpinRewriteTest, SwitchedSpellingsAreRewrittenInOrder) {
  // Each row names one switch by member pointer and runs on a fresh configuration, so no switch
  // carries over to the next row.
  struct Case {
    std::atomic<bool> FakeConfig::*sw;
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {&FakeConfig::iou2iu_, "jiou", "jiu"}, {&FakeConfig::uei2ui_, "guei", "gui"},
      {&FakeConfig::uen2un_, "luen", "lun"}, {&FakeConfig::gn2ng_, "lign", "ling"},
      {&FakeConfig::mg2ng_, "limg", "ling"}, {&FakeConfig::iou2iu_, "JIOU", "JIOU"},
      {&FakeConfig::iou2iu_, "jiouxiou", "jiuxiu"},
  };
  for (const Case& c : cases) {
    FakeConfig config;
    EXPECT_EQ(Quanpin::correctQuanpinInput(c.input, config), c.input) << "switched off";
    config.*c.sw = true;
    EXPECT_EQ(Quanpin::correctQuanpinInput(c.input, config), c.expected) << c.input;
  }
  // All on: each row works on what the rows before it left; mg after gn.
  FakeConfig all;
  all.iou2iu_ = all.uei2ui_ = all.uen2un_ = all.gn2ng_ = all.mg2ng_ = true;
  // iou and uei give "jiugui'gmg", gn finds nothing, and mg turns the tail into "gng". The "gn"
  // this creates stays, because its row has already run.
  EXPECT_EQ(Quanpin::correctQuanpinInput("jiouguei'gmg", all), "jiugui'gng");
}

TEST(QuanpinCompletenessTest, EverySegmentASyllableOrALoneVowel) {
  EXPECT_TRUE(Quanpin::isCompletelyParsed({"ni", "hao"}));
  EXPECT_TRUE(Quanpin::isCompletelyParsed({"e", "O"}));
  EXPECT_FALSE(Quanpin::isCompletelyParsed({}));
  // A lone h fails the vowel rule, while "hx" on the next line fails as an invalid syllable.
  EXPECT_FALSE(Quanpin::isCompletelyParsed({"ni", "h"}));
  EXPECT_FALSE(Quanpin::isCompletelyParsed({"ni", "hx"}));
}

// The choice among corrected spellings, with splits the test gives.
class BestCorrectionTest : public ::testing::Test {
 protected:
  // Records each text before looking it up, so `tried` also shows candidates without a split. A
  // text missing from `splits` gets an empty one, which bestCorrection passes over.
  std::string choose(const std::string& input, const Chars& candidates) {
    return Quanpin::bestCorrection(input, input, candidates, [this](const std::string& text) {
      tried.push_back(text);
      auto it = splits.find(text);
      return it == splits.end() ? Chars{} : it->second;
    });
  }

  std::map<std::string, Chars> splits;
  // Grows over all calls of choose in one test; clear it between choices that are checked
  // separately.
  Chars tried;
};

TEST_F(BestCorrectionTest, LengthLimits) {
  // "ab" has a complete split here, so only the length limit can be what rejects it.
  splits = {{"ab", {"a"}}, {"abc", {"a"}}};
  // Four characters: two shorter is too short.
  EXPECT_EQ(choose("abcd", {"ab"}), "abcd");
  EXPECT_TRUE(tried.empty());
  // Five: two shorter is tried, three shorter is not.
  EXPECT_EQ(choose("abcde", {"ab", "abc"}), "abc");
  EXPECT_EQ(tried, (Chars{"abc"}));
}

TEST_F(BestCorrectionTest, FewestSegmentsWinsTheFirstOnATieAndOneSegmentStops) {
  splits = {{"x1", {"ni", "hao", "ma"}}, {"x2", {"ni", "hao"}}, {"x3", {"ni", "hao"}},
            {"x4", {"hao"}},             {"x5", {"hao"}},        {"x6", {"ni", "h"}}};
  // x6 has two segments against the three of x1, but its lone h makes it incomplete, so x2 takes
  // the lead and x3 only ties with it.
  EXPECT_EQ(choose("xx", {"x1", "x6", "x2", "x3"}), "x2");
  tried.clear();
  // The single segment of x4 ends the search, so x5, just as good, is never split.
  EXPECT_EQ(choose("xx", {"x2", "x4", "x5"}), "x4");
  EXPECT_EQ(tried, (Chars{"x2", "x4"}));
}

TEST_F(BestCorrectionTest, OnlyTheFirstTenAreTried) {
  // "yes" is eleventh and the only candidate with a split, so it would win if it were reached. The
  // ten equal entries are each split, as duplicates are not merged.
  Chars candidates(10, "no");
  candidates.push_back("yes");
  splits = {{"yes", {"ni"}}};
  EXPECT_EQ(choose("xx", candidates), "xx");
  EXPECT_EQ(tried.size(), 10u);
}

class QuanpinCorrectionTest : public testing::StrategyTest {
 protected:
  QuanpinCorrectionTest() : pool(config) {
    config->mixEnglishInput_ = false;
    config->emojiCandidates_ = false;
    // The word is stored under the corrected spelling only, so finding it for "nihap" shows that
    // the lookups used the corrected text.
    db->wordsByCode["nihao"] = words({"你好"});
  }
  // The flag outlives the fixture, so it is lowered here too in case a test left traceOf early.
  ~QuanpinCorrectionTest() override { PinyinCorrector::DEBUG_MODE = false; }

  // The "[CORRECTION]" lines printed while the strategy answers `buffer`.
  Chars traceOf(Quanpin& s, const std::string& buffer) {
    PinyinCorrector::DEBUG_MODE = true;
    ::testing::internal::CaptureStdout();
    s.getCandidates(buffer, false);
    const std::string out = ::testing::internal::GetCapturedStdout();
    PinyinCorrector::DEBUG_MODE = false;
    Chars lines;
    size_t begin = 0;
    // Cuts the output at line ends; text after the last newline is dropped.
    for (size_t end = out.find('\n'); end != std::string::npos; end = out.find('\n', begin)) {
      const std::string line = out.substr(begin, end - begin);
      // Keeps the four kinds of line that the correction step writes and ignores whatever else was
      // printed meanwhile.
      if (line.starts_with("[CORRECTION] Original") || line.starts_with("[CORRECTION] Testing") ||
          line.starts_with("[CORRECTION] New best") || line.starts_with("[CORRECTION] Quanpin")) {
        lines.push_back(line);
      }
      begin = end + 1;
    }
    return lines;
  }

  testing::StandardDecoderPool pool;
};

TEST_F(QuanpinCorrectionTest, CorrectsATypoAndTracesIt) {
  config->pinyinCorrectionLevel_ = 2;
  auto s = make<Quanpin>();
  const Chars trace = traceOf(*s, "nihap");
  EXPECT_EQ(s->inputBuffer(), "nihao");
  // Stops the test before the indexes below could run under zero. One successful correction writes
  // four lines: original, testing, new best and result.
  ASSERT_GE(trace.size(), 4u);
  EXPECT_EQ(trace.front(), "[CORRECTION] Original: 'nihap' → segments=[ni, ha, p], complete=false");
  // Counted from the end, because other candidates may have been tested before "nihao".
  EXPECT_EQ(trace[trace.size() - 3], "[CORRECTION] Testing 'nihao' → segments=[ni, hao], complete=true");
  EXPECT_EQ(trace[trace.size() - 2], "[CORRECTION] New best: 'nihao' with 2 segments");
  EXPECT_EQ(trace.back(), "[CORRECTION] Quanpin: 'nihap' → 'nihao'");
  EXPECT_EQ(testing::texts(s->getCandidates("nihap", false)).front(), "你好");
}

TEST_F(QuanpinCorrectionTest, CompleteInputIsLeftAsItIs) {
  config->pinyinCorrectionLevel_ = 2;
  auto s = make<Quanpin>();
  // The exact match also shows that no candidate was tested.
  EXPECT_EQ(traceOf(*s, "nihao"), (Chars{"[CORRECTION] Original: 'nihao' → segments=[ni, hao], complete=true",
                                         "[CORRECTION] Original parses successfully, no correction needed"}));
  EXPECT_EQ(s->inputBuffer(), "nihao");
}

TEST_F(QuanpinCorrectionTest, LevelZeroNeverCorrects) {
  auto s = make<Quanpin>();
  // Even the "Original" line is absent, which correctTypingErrors writes first, so at this level
  // the step is not entered at all.
  EXPECT_TRUE(traceOf(*s, "nihap").empty());
  EXPECT_EQ(s->inputBuffer(), "nihap");
}

}  // namespace
}  // namespace zanvo
