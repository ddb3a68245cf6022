// The shipped double-pinyin schemes, code tables and assist tables, typed
// through the host as a user types them.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "engine/testing/test_env.h"
#include "engine/utils/resource_locator.h"
#include "tools/host/batch.h"
#include "tools/host/engine_session.h"

namespace zanvo::host {
namespace {

using zanvo::testing::ScratchDir;

std::string describe(const CodeTableList& list) {
  std::string text;
  for (const auto& c : list) text += c->table + "(" + c->code + " " + c->from.toString() + ") ";
  return text;
}

class ShippedTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ResourceLocator::pathForResource("zvo", "binlm")) << "no shipped data in "
                                                                   << ResourceLocator::resourceDir();
  }
  std::unique_ptr<EngineSession> start(const std::string& plan, std::optional<std::string> assist = {}) {
    auto found = findPlan(plan);
    EXPECT_TRUE(found.has_value()) << plan;
    return EngineSession::start({dir_.path().string(), dir_.file("Documents"), found, std::move(assist)});
  }
  // The first candidate of each line, as the batch host prints it.
  static std::string firstCandidate(EngineSession& session, const std::string& keys) {
    std::istringstream in(keys + "\n");
    std::ostringstream out;
    runBatch(session, in, out, {});
    return out.str().substr(0, out.str().find('\t'));
  }

  ScratchDir dir_;
};

TEST_F(ShippedTablesTest, EverySchemeTypesNiHao) {
  // ni and hao in each scheme.
  const std::map<std::string, std::string> keys = {
      {"智能ABC", "nihk"},  {"小浪双拼", "nihs"},     {"紫光拼音", "nihq"},           {"自然码", "nihk"},
      {"拼音加加", "nihd"}, {"微软双拼2003", "nihk"}, {"微软双拼2003标准版", "nihk"}, {"大牛双拼", "nihs"},
      {"键道3", "nkhz"},    {"星空键道6", "nkhz"},    {"国标双拼", "nihc"},           {"小鹳双拼", "nihc"},
  };
  ASSERT_EQ(keys.size(), shippedSchemeNames().size());
  auto session = start("quanpin");
  for (const auto& [scheme, typed] : keys) {
    session->setPlan(*findPlan(scheme));
    EXPECT_EQ(firstCandidate(*session, typed), "你好") << scheme << " " << typed;
  }
}

// A pair that stands for two syllables offers the characters of both.
TEST_F(ShippedTablesTest, AmbiguousPairsOfferBothSyllables) {
  auto session = start("星空键道6");
  const CodeTableList list = session->query("xs");
  std::set<std::string> texts;
  for (const auto& c : list) texts.insert(c->table);
  EXPECT_TRUE(texts.contains("下") && texts.contains("啊")) << describe(list);  // xia, a
}

// One session switches between the tables: each plan imports its own table
// over the one the session imported before.
TEST_F(ShippedTablesTest, CodeTablesGiveTheirCharacters) {
  struct Case {
    std::string plan, keys, first;
  };
  const Case cases[] = {
      {"table:自然码", "vsk", "中"},  // zhong and the shape key of 口
      {"table:自然码", "nihk", "你好"},
      {"table:经典版 98 五笔", "gusi", "来"},
      {"wubi", "goi", "来"},
      {"table:经典版 98 五笔", "trny", "我"},
      {"wubi", "trnt", "我"},
  };
  auto session = start("quanpin");
  for (const Case& c : cases) {
    auto plan = findPlan(c.plan);
    ASSERT_TRUE(plan.has_value()) << c.plan;
    session->setPlan(*plan);
    const CodeTableList list = session->query(c.keys);
    ASSERT_FALSE(list.empty()) << c.plan << " " << c.keys;
    EXPECT_EQ(list[0]->table, c.first) << c.plan << " " << c.keys << ": " << describe(list);
    EXPECT_TRUE(list[0]->from.contains(FromType::MAIN)) << describe(list);
  }
}

// The assist keys typed after a syllable keep only the characters whose
// assist code they start or are.
TEST_F(ShippedTablesTest, AssistTablesNarrowTheCandidates) {
  struct Case {
    std::string table, syllable, assist, character, dropped;
  };
  const Case cases[] = {
      {"自然码辅码", "vs", "k", "中", "种"},     // 中 is 口 (k), 种 is 禾
      {"86版五笔辅码", "vs", "kh", "中", "种"},  // 中 khk, 种 tkhh
      {"86版五笔辅码", "vs", "k", "中", "种"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    auto session = EngineSession::start({dir.path().string(), dir.file("Documents"), findPlan("自然码"), c.table});
    const CodeTableList plain = session->query(c.syllable);
    size_t characters = 0;
    for (const auto& ct : plain) characters += ct->table.size() == 3;
    const CodeTableList narrowed = session->query(c.syllable + c.assist);
    std::vector<std::string> assisted;
    for (const auto& ct : narrowed) {
      if (ct->from.contains(FromType::ASSISTED)) assisted.push_back(ct->table);
    }
    ASSERT_FALSE(assisted.empty()) << c.table << ": " << describe(narrowed);
    // (The character that led before the assist keys may go second.)
    EXPECT_EQ(std::count(assisted.begin(), assisted.end(), c.character), 1) << c.table << ": " << describe(narrowed);
    EXPECT_EQ(std::count(assisted.begin(), assisted.end(), c.dropped), 0) << c.table << ": " << describe(narrowed);
    EXPECT_LT(assisted.size(), characters) << c.table;
  }
}

}  // namespace
}  // namespace zanvo::host
