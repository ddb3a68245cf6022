/*
 * Checks the corrector through its public methods: exact candidate lists, the limits on a list,
 * the number of validator calls, and the trace text. Lists are compared in order, because
 * findBestCorrection returns the first entry accepted. The trace tests capture standard output and
 * depend on a static flag, which DebugModeOn clears again so that later tests start silent.
 */
#include "engine/correction/pinyin_corrector.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace zanvo {
namespace {

using Strings = std::vector<std::string>;

// Turns the trace on for one test and off again.
class DebugModeOn {
 public:
  // The flag is shared by all correctors, which is why a scoped object sets it: the destructor
  // clears it even if the test returns early.
  DebugModeOn() { PinyinCorrector::DEBUG_MODE = true; }
  // Sets false instead of a saved value, so with two nested objects the trace would stop when the
  // inner one ends.
  ~DebugModeOn() { PinyinCorrector::DEBUG_MODE = false; }
};

struct ListCase {
  CorrectionLevel level;
  KeyboardLayout layout;
  std::string input;
  // The complete result in order, with the input itself as the first entry.
  Strings expected;
};

TEST(PinyinCorrectorTest, CandidateLists) {
  using L = CorrectionLevel;
  using K = KeyboardLayout;
  // The nine entries for "hhao" are the input, one removal, two substitutions for each h, one for
  // a, which has only s beside it, and two for o.
  const ListCase cases[] = {
      {L::OFF, K::Qwerty, "ni", {"ni"}},
      {L::QUIET, K::Qwerty, "", {""}},
      {L::AGGRESSIVE, K::Qwerty, "", {""}},
      {L::QUIET, K::Qwerty, "ni", {"ni", "bi", "mi", "nu", "no"}},
      {L::AGGRESSIVE, K::Qwerty, "ni", {"ni", "in", "bi", "mi", "nu", "no", "bu", "bo", "mu", "mo"}},
      {L::STANDARD, K::Qwerty, "hhao",
       {"hhao", "hao", "ghao", "jhao", "hgao", "hjao", "hhso", "hhai", "hhap"}},
      // The second removal gives "aa" again and is not listed twice.
      {L::STANDARD, K::Qwerty, "aaa", {"aaa", "aa", "saa", "asa", "aas"}},
      // Replacements are lower case; untouched letters keep their case.
      {L::QUIET, K::Qwerty, "Ni", {"Ni", "bi", "mi", "Nu", "No"}},
      // The apostrophe is never replaced.
      {L::QUIET, K::Qwerty, "xi'an", {"xi'an", "zi'an", "ci'an", "xu'an", "xo'an", "xi'sn", "xi'ab", "xi'am"}},
      // Exactly 20: no double substitution is reached.
      {L::AGGRESSIVE, K::Qwerty, "zhongguo",
       {"zhongguo", "zhonguo", "hzongguo", "zohngguo", "zhnogguo", "zhognguo", "zhongugo",
        "zhonggou", "xhongguo", "zgongguo", "zjongguo", "zhingguo", "zhpngguo", "zhobgguo",
        "zhomgguo", "zhonfguo", "zhonhguo", "zhongfuo", "zhonghuo", "zhonggyo"}},
      {L::STANDARD, K::Colemak, "nihao",
       {"nihao", "hihao", "eihao", "nehao", "nohao", "nidao", "ninao", "nihro", "nihai"}},
      {L::AGGRESSIVE, K::Dvorak, "g", {"g", "f", "c"}},
      // Nothing to edit: digits and separators have no neighbours.
      {L::AGGRESSIVE, K::Qwerty, "1'2", {"1'2", "'12", "12'"}},
      // Non-ASCII text keeps its characters; the swap works on UTF-16 units.
      {L::AGGRESSIVE, K::Qwerty, "中a", {"中a", "a中", "中s"}},
  };
  for (const ListCase& c : cases) {
    PinyinCorrector corrector(c.level, c.layout);
    EXPECT_EQ(corrector.generateCorrectedInputs(c.input), c.expected)
        << correctionLevelName(c.level) << " " << keyboardLayoutName(c.layout) << " '" << c.input << "'";
  }
}

// Few single edits leave room for double substitutions, each pair of
// positions with the first two neighbours of both letters.
TEST(PinyinCorrectorTest, AggressiveReachesDoubleSubstitutions) {
  PinyinCorrector corrector(CorrectionLevel::AGGRESSIVE, KeyboardLayout::Qwerty);
  // The apostrophe moves in the two swaps but is never substituted. The letters a and q have one
  // neighbour each, s and w, so just one double substitution exists and it comes last.
  EXPECT_EQ(corrector.generateCorrectedInputs("a'q"),
            (Strings{"a'q", "'aq", "aq'", "s'q", "a'w", "s'w"}));
}

TEST(PinyinCorrectorTest, ResultIsCappedDistinctAndStartsWithTheInput) {
  for (CorrectionLevel level : {CorrectionLevel::QUIET, CorrectionLevel::STANDARD, CorrectionLevel::AGGRESSIVE}) {
    PinyinCorrector corrector(level, KeyboardLayout::Qwerty);
    // The first input overflows the limit even at QUIET, with 20 substitutions besides itself. The
    // second has doubled letters, whose edits often give the same string, and "shi" at QUIET stays
    // well below the limit with seven entries.
    for (const char* input : {"zhuangzhuang", "xxiiaann", "shi", "Zhong'Guo"}) {
      const Strings result = corrector.generateCorrectedInputs(input);
      ASSERT_FALSE(result.empty());
      EXPECT_EQ(result.front(), input);
      EXPECT_LE(result.size(), PinyinCorrector::kMaxCandidates);
      // A set holds each string once, so the sizes agree only if the list has no repeats.
      EXPECT_THAT(std::set<std::string>(result.begin(), result.end()), ::testing::SizeIs(result.size()));
    }
  }
}

TEST(PinyinCorrectorTest, FindBestCorrectionValidatorCalls) {
  struct Case {
    CorrectionLevel level;
    std::string input;
    std::string accepted;  // the only string the validator accepts; "" accepts nothing
    std::string expected;
    size_t expectedCalls;
  };
  // The call count shows where the search stopped. Accepting "nu" for "ni" takes four calls: "ni",
  // "bi", "mi", "nu". Accepting nothing for "hhao" goes through all nine candidates, and at OFF
  // the input is the only one.
  const Case cases[] = {
      {CorrectionLevel::STANDARD, "hao", "hao", "hao", 1},
      {CorrectionLevel::STANDARD, "hhao", "hao", "hao", 2},
      {CorrectionLevel::STANDARD, "hhao", "", "hhao", 9},
      {CorrectionLevel::OFF, "hhao", "", "hhao", 1},
      {CorrectionLevel::QUIET, "ni", "nu", "nu", 4},
  };
  for (const Case& c : cases) {
    PinyinCorrector corrector(c.level, KeyboardLayout::Qwerty);
    std::vector<std::string> calls;
    // Records each call by reference, so the order and number of calls can be checked after the
    // search returns.
    const std::string best = corrector.findBestCorrection(c.input, [&](const std::string& s) {
      calls.push_back(s);
      return s == c.accepted;
    });
    EXPECT_EQ(best, c.expected) << c.input;
    EXPECT_EQ(calls.size(), c.expectedCalls) << c.input;
    // Valid because the candidate list is never empty, so at least one call was recorded.
    EXPECT_EQ(calls.front(), c.input);
  }
}

TEST(PinyinCorrectorTest, TraceLines) {
  DebugModeOn debug;
  PinyinCorrector corrector(CorrectionLevel::STANDARD, KeyboardLayout::Qwerty);

  ::testing::internal::CaptureStdout();
  corrector.generateCorrectedInputs("hhao");
  std::string out = ::testing::internal::GetCapturedStdout();
  // The pattern must match the whole output, so an extra line fails too. Nine candidates are
  // counted, but the line shows only the first five. The time varies from run to run, so any
  // digits pass.
  EXPECT_THAT(out, ::testing::MatchesRegex(
                       "\\[CORRECTION\\] Input: 'hhao'\n"
                       "\\[CORRECTION\\] Level: STANDARD, Layout: Qwerty\n"
                       "\\[CORRECTION\\] Candidates \\(9\\): hhao, hao, ghao, jhao, hgao\n"
                       "\\[CORRECTION\\] Time: [0-9]+ms\n"));

  ::testing::internal::CaptureStdout();
  corrector.findBestCorrection("hhao", [](const std::string& s) { return s == "hao"; });
  out = ::testing::internal::GetCapturedStdout();
  // Only the end is compared, since the lines from generating the candidates come before it.
  EXPECT_THAT(out, ::testing::EndsWith("[CORRECTION] Selected: 'hhao' → 'hao'\n"));

  ::testing::internal::CaptureStdout();
  // The input is accepted at once, and a selection is traced only when it differs from the input.
  corrector.findBestCorrection("hao", [](const std::string&) { return true; });
  out = ::testing::internal::GetCapturedStdout();
  EXPECT_THAT(out, ::testing::Not(::testing::HasSubstr("Selected")));

  ::testing::internal::CaptureStdout();
  corrector.findBestCorrection("hhao", [](const std::string&) { return false; });
  out = ::testing::internal::GetCapturedStdout();
  EXPECT_THAT(out, ::testing::EndsWith("[CORRECTION] No valid correction found for 'hhao'\n"));

  // OFF and the empty input print nothing.
  ::testing::internal::CaptureStdout();
  // The trace is still on here, so the silence comes from the early return and not from the flag.
  PinyinCorrector(CorrectionLevel::OFF, KeyboardLayout::Qwerty).generateCorrectedInputs("ni");
  // This corrector is at STANDARD, so the empty input alone must cause the early return.
  corrector.generateCorrectedInputs("");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST(PinyinCorrectorTest, SilentByDefault) {
  // Also a precondition: if an earlier test had left the flag set, the silence checked below would
  // mean nothing, so the test stops here.
  ASSERT_FALSE(PinyinCorrector::DEBUG_MODE);
  ::testing::internal::CaptureStdout();
  // Refusing every candidate runs through the generation and on to the closing message, which are
  // the places where an enabled trace would print.
  PinyinCorrector(CorrectionLevel::AGGRESSIVE, KeyboardLayout::Qwerty).findBestCorrection("ni", [](const std::string&) {
    return false;
  });
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

}  // namespace
}  // namespace zanvo
