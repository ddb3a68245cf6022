#include "engine/inputstrategy/base.h"

#include <chrono>

#include <gtest/gtest.h>

#include "engine/testing/strategy_fixture.h"

namespace zanvo {
namespace {

using testing::ProbeStrategy;
using testing::records;
using testing::texts;
using testing::writePy2hz;

using Chars = std::vector<std::string>;

class BaseTest : public testing::StrategyTest {};

TEST_F(BaseTest, LoadsTheMapChosenAtConstructionAndSplitsByCodePoint) {
  // U+20000 takes four UTF-8 bytes (a surrogate pair in UTF-16).
  writePy2hz(folders, {{"ni", "你尼"}, {"shu", PlistValue(int32_t{7})}, {"list", PlistArray{"a"}}});
  writePy2hz(folders, {{"ni", "你𠀀尼"}}, /*fullSize=*/true);

  config->bigCharacterSet_ = true;
  auto full = make();
  config->bigCharacterSet_ = false;
  auto small = make();

  EXPECT_EQ(full->py2hzDic().at("ni"), (Chars{"你", "𠀀", "尼"}));
  EXPECT_EQ(small->py2hzDic().at("ni"), (Chars{"你", "尼"}));
  // A number or a list is no entry.
  EXPECT_FALSE(small->py2hzDic().contains("shu"));
  EXPECT_FALSE(small->py2hzDic().contains("list"));
  // The object keeps what it loaded after the setting changed.
  EXPECT_EQ(full->py2hzDic().at("ni").size(), 3u);
}

TEST_F(BaseTest, MissingMapIsEmpty) { EXPECT_TRUE(make()->py2hzDic().empty()); }

TEST_F(BaseTest, ClearResetsStateButCandidateCacheClearOnlyTheList) {
  auto s = make();
  s->result = records({"你好"});
  s->getCandidates("nihao", false);
  s->setLastPYBuffer("nihao");
  ASSERT_EQ(texts(s->candidateCache()), (Chars{"你好"}));

  s->candidateCacheClear();
  EXPECT_TRUE(s->candidateCache().empty());
  EXPECT_EQ(s->inputBuffer(), "nihao");
  EXPECT_EQ(s->lastPYBuffer(), "nihao");

  s->getCandidates("nihao", false);
  s->clear();
  EXPECT_TRUE(s->candidateCache().empty());
  EXPECT_TRUE(s->inputBuffer().empty());
  EXPECT_TRUE(s->lastPYBuffer().empty());
  EXPECT_TRUE(s->resultCache().empty());
}

TEST_F(BaseTest, NormalSpFollowsTheConfigurationLive) {
  auto s = make();
  EXPECT_TRUE(s->normalSP());
  config->isCodeTableModeOn_ = true;
  EXPECT_FALSE(s->normalSP());
}

TEST_F(BaseTest, BareBaseRefusesGetResult) {
  auto s = make<Base>();
  try {
    s->getResult("a", false, *db, *config);
    FAIL() << "no error";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "subclass must override this method");
  }
}

TEST_F(BaseTest, RevealedAssistCodes) {
  db->assistCodes = {{"你", "rx"}, {"好", "nz"}, {"𠀀", "yy"}};
  auto s = make();
  auto probe = [&](const std::string& buffer, CodeTableList list) {
    s->setInputBuffer(buffer);
    s->getPreAssistCodeIfNeeded(list);
    std::vector<std::string> out;
    for (const auto& ct : list) out.push_back(ct->preAssistedCode);
    return out;
  };
  const CodeTableList shared = records({"你好", "你", "", "𠀀"});
  shared[0]->preAssistedCode = "old";

  // Off: nothing changes, not even a code already there.
  config->revealAssist_ = false;
  EXPECT_EQ(probe("nihk", shared), (Chars{"old", "", "", ""}));

  config->revealAssist_ = true;
  config->revealAssistLast_ = true;
  // Three keys: only one-character texts (a four-byte one counts once).
  EXPECT_EQ(probe("nih", shared), (Chars{"old", "rx", "", "yy"}));
  // Four keys: two characters too, the last one.
  EXPECT_EQ(probe("nihk", shared), (Chars{"nz", "rx", "", "yy"}));
  config->revealAssistLast_ = false;
  EXPECT_EQ(probe("nihk", shared), (Chars{"rx", "rx", "", "yy"}));
  // The given records stay as they were: changed copies took their place.
  EXPECT_EQ(shared[0]->preAssistedCode, "old");
  EXPECT_EQ(shared[1]->preAssistedCode, "");
}

TEST_F(BaseTest, DecoderHelpersGoWithoutADecoder) {
  auto s = make();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(s->decoderSplit("nihao").empty());
  s->setInputBuffer("nihao");
  EXPECT_EQ(s->emojiKey(*db), "nihao");
  // No pool: no wait for a decoder, which would last the part limit.
  EXPECT_LT(std::chrono::steady_clock::now() - start, Base::kPartWaitLimit);
}

TEST_F(BaseTest, DecoderHelpersUseThePool) {
  testing::StandardDecoderPool pool(config);
  auto s = make();
  EXPECT_EQ(s->decoderSplit("nihao"), (Chars{"ni", "hao"}));
  s->setInputBuffer("zhongguoren");
  EXPECT_EQ(s->emojiKey(*db), "zhong'guo'ren");
}

// The wait for a decoder ends at the request's deadline, to the clock's
// tick: a wait rounded down to milliseconds would end up to 1 ms early, one
// rounded to nothing would not wait at all.
TEST_F(BaseTest, DecoderWaitsEndAtTheDeadlineExactly) {
  using std::chrono::nanoseconds;
  // Any instant serves as now: the arithmetic reads no clock.
  const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::time_point{} + std::chrono::hours(5);
  const struct {
    nanoseconds untilDeadline;
    nanoseconds wait;
  } cases[] = {
      {Base::kPartWaitLimit, Base::kPartWaitLimit},
      {Base::kPartWaitLimit - nanoseconds(1), Base::kPartWaitLimit - nanoseconds(1)},
      {nanoseconds(999'500'000), nanoseconds(999'500'000)},
      {nanoseconds(500'000), nanoseconds(500'000)},
      {nanoseconds(1), nanoseconds(1)},
      {nanoseconds(0), nanoseconds(0)},
      {nanoseconds(-1), nanoseconds(0)},
      {-Base::kPartWaitLimit, nanoseconds(0)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Base::decoderWaitLeft(now + c.untilDeadline, now), c.wait) << c.untilDeadline.count()
                                                                          << " ns before the deadline";
  }
}

TEST_F(BaseTest, BusyDecodersAreWaitedForAtMostThePartLimit) {
  testing::StandardDecoderPool pool(config, 1);
  auto s = make();
  auto held = ZanvoEngine::acquire();
  ASSERT_NE(held, nullptr);
  const auto start = std::chrono::steady_clock::now();
  s->setInputBuffer("nihao");
  EXPECT_EQ(s->emojiKey(*db), "nihao");
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, Base::kPartWaitLimit);
  EXPECT_LT(waited, Base::kPartWaitLimit * 3);
  ZanvoEngine::release(held);
}

}  // namespace
}  // namespace zanvo
