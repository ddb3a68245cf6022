/*
 * Checks the word graph that Lattice builds from typed strings and from syllable lists. The tests
 * reset a lattice, render its edges as text through edges() and compare the whole list, so a
 * missing edge, an extra one or a changed order fails. Within a node the newest edge comes first;
 * reading an expected list from the bottom up within one node therefore gives the order in which
 * the build added its edges. Many tests reset the same lattice several times, which also checks
 * that nothing of the previous input shows through.
 */
#include "engine/lattice/lattice.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/decoder_fixture.h"
#include "engine/testing/fake_config.h"

namespace zanvo {
namespace {

using testing::DecoderFixture;
using testing::FakeConfig;
namespace fx = testing::fx;

// One line per edge: "from>to spelled TYPE weight [ids]", nodes in order,
// each node's edges newest first.
std::vector<std::string> edges(const Lattice& lattice) {
  // Walks the nodes up to and including length(). The last node can have no outgoing edge, because
  // edges lead forward, so a line starting there would reveal a stale list head.
  std::vector<std::string> lines;
  for (int32_t node = 0; node <= lattice.length(); ++node) {
    lattice.forEachEdge(node, [&](int32_t to, int32_t, std::string_view spelled, LatticeEdgeType type, float weight,
                                  std::span<const int32_t> ids) {
      // The two weights in use are 0.0 and -1.0, so the cast to int loses nothing and prints "0"
      // or "-1".
      std::string line = std::to_string(node) + ">" + std::to_string(to) + " " + std::string(spelled) + " " +
                         (type == LatticeEdgeType::FUZZY ? "FUZZY" : "NORMAL") + " " +
                         std::to_string(static_cast<int>(weight)) + " [";
      // The ids keep the order of the index, so an expected "[19,21,20]" also pins the order of
      // the candidates, not just the set.
      for (size_t i = 0; i < ids.size(); ++i) line += (i ? "," : "") + std::to_string(ids[i]);
      lines.push_back(line + "]");
    });
  }
  return lines;
}

// Turns on six initial and three final switches at once. It serves the tests that expect no
// variants at all: with this many switches on, a build that wrongly consulted the configuration
// has many chances to show it.
std::shared_ptr<FakeConfig> allFuzzy() {
  auto config = std::make_shared<FakeConfig>();
  config->c2ch_ = config->z2zh_ = config->s2sh_ = config->l2n_ = config->f2h_ = config->r2l_ = true;
  config->an2ang_ = config->en2eng_ = config->in2ing_ = true;
  return config;
}

// The lattice holds its index as a plain pointer. data_ owns that index and is declared before
// lattice_, so it is destroyed after it.
class LatticeTest : public ::testing::Test {
 protected:
  EngineData data_ = DecoderFixture::standard().build();
  Lattice lattice_{512, 2048};
  const PinyinDAT* index() const { return data_.pinyinDAT.get(); }
};

// The arrays have their full size from the start, 4 heads and 3 links, all at the end mark -1.
TEST_F(LatticeTest, FreshLatticeIsEmpty) {
  Lattice lattice(4, 3);
  EXPECT_EQ(lattice.length(), 0);
  EXPECT_EQ(lattice.edgeCount(), 0);
  EXPECT_EQ(lattice.nodesHead(), std::vector<int32_t>(4, -1));
  EXPECT_EQ(lattice.edgesNext(), std::vector<int32_t>(3, -1));
  EXPECT_THROW(Lattice(-1, 3), std::invalid_argument);
  EXPECT_THROW(Lattice(3, -1), std::invalid_argument);
  // The range check uses maxNodes(), not length(): on this lattice of 4 nodes, -1 and 4 throw,
  // while nodes 1 to 3 would be accepted and yield no edge.
  EXPECT_THROW(lattice.forEachEdge(-1, [](auto...) {}), std::out_of_range);
  EXPECT_THROW(lattice.forEachEdge(4, [](auto...) {}), std::out_of_range);
}

TEST_F(LatticeTest, EmptyAndApostropheOnlyInputsHaveOneNodeAndNoEdge) {
  for (std::string_view input : {"", "'", "'''"}) {
    SCOPED_TRACE(std::string(input));
    lattice_.reset("nihao", nullptr, index());  // leave something to clear
    // An empty graph is a success here. A refused input also leaves length() 0, so only the return
    // value tells the two apart.
    EXPECT_TRUE(lattice_.reset(input, nullptr, index()));
    EXPECT_EQ(lattice_.length(), 0);
    EXPECT_EQ(lattice_.edgeCount(), 0);
    EXPECT_TRUE(edges(lattice_).empty());
  }
}

TEST_F(LatticeTest, FreeFormFindsEverySegmentFromEveryStart) {
  lattice_.reset("xian", nullptr, index());
  EXPECT_EQ(lattice_.length(), 4);
  // From the bottom up, node 0 received xi, then xi'an, then xian: the search extends a short
  // first syllable to its end before it tries a longer one.
  EXPECT_EQ(edges(lattice_), (std::vector<std::string>{
                                 "0>4 xian NORMAL 0 [13]",
                                 "0>4 xi'an NORMAL 0 [12]",
                                 "0>2 xi NORMAL 0 [10]",
                                 "2>4 an NORMAL 0 [11]",
                             }));
}

// Compared with the free form of the same letters, the edge "0>4 xian" is gone, because no
// syllable may cross the boundary at node 2.
TEST_F(LatticeTest, ApostrophesFixTheBoundariesAndBlockFuzzyVariants) {
  auto config = allFuzzy();
  lattice_.reset("xi'an", config.get(), index());
  EXPECT_EQ(lattice_.length(), 4);
  EXPECT_EQ(edges(lattice_), (std::vector<std::string>{
                                 "0>4 xi'an NORMAL 0 [12]",
                                 "0>2 xi NORMAL 0 [10]",
                                 "2>4 an NORMAL 0 [11]",
                             }));
  // Nodes 1 and 3 lie inside a part, where no edge may start. Their heads must still be reset,
  // since they are within 0 .. length().
  int32_t head1 = lattice_.nodesHead()[1];
  int32_t head3 = lattice_.nodesHead()[3];
  EXPECT_EQ(head1, -1);
  EXPECT_EQ(head3, -1);

  // Three parts: node positions count letters only.
  lattice_.reset("zhong'guo'ren", nullptr, index());
  EXPECT_EQ(lattice_.length(), 11);
  // The raw text has 13 bytes but the parts have 5 + 3 + 3 = 11 letters, which puts the boundaries
  // at nodes 5, 8 and 11. No word is spelled guo'ren, so there is no edge from 5 to 11.
  EXPECT_EQ(edges(lattice_), (std::vector<std::string>{
                                 "0>11 zhong'guo'ren NORMAL 0 [18]",
                                 "0>8 zhong'guo NORMAL 0 [5]",
                                 "0>5 zhong NORMAL 0 [3]",
                                 "5>8 guo NORMAL 0 [4]",
                                 "8>11 ren NORMAL 0 [17]",
                             }));
}

// The first three inputs contain an empty part; in "x'ian" the part "ian" is no syllable. One bad
// part drops all the boundaries, so even "xi''an" regains the edge for the single syllable xian.
TEST_F(LatticeTest, ApostropheWithAnEmptyOrUnknownPartIsBuiltWithoutApostrophes) {
  lattice_.reset("xian", nullptr, index());
  const std::vector<std::string> plain = edges(lattice_);
  for (std::string_view input : {"xian'", "'xian", "xi''an", "x'ian"}) {
    SCOPED_TRACE(std::string(input));
    lattice_.reset(input, nullptr, index());
    EXPECT_EQ(lattice_.length(), 4);
    EXPECT_EQ(edges(lattice_), plain);
  }
}

TEST_F(LatticeTest, FuzzyVariantsCostOneAndStayFuzzyAlongThePath) {
  auto config = std::make_shared<FakeConfig>();
  config->z2zh_ = true;
  lattice_.reset("zishi", config.get(), index());
  // In zhi'shi only the first syllable is a variant, yet the whole edge is FUZZY. The edge "2>5
  // shi" starts afresh at node 2 and stays NORMAL.
  EXPECT_EQ(edges(lattice_), (std::vector<std::string>{
                                 "0>5 zhi'shi FUZZY -1 [16]",
                                 "0>2 zhi FUZZY -1 [15]",
                                 "0>2 zi NORMAL 0 [14]",
                                 "2>5 shi NORMAL 0 [19,21,20]",
                             }));
  // The same words through exact syllables are NORMAL (zi is the variant
  // now).
  lattice_.reset("zhishi", config.get(), index());
  // The switch works in both directions, so a typed zhi also yields zi. That edge is the newest of
  // node 0 because everything reachable through the exact zhi is added before the variant is
  // tried.
  EXPECT_EQ(edges(lattice_), (std::vector<std::string>{
                                 "0>3 zi FUZZY -1 [14]",
                                 "0>6 zhi'shi NORMAL 0 [16]",
                                 "0>3 zhi NORMAL 0 [15]",
                                 "3>6 shi NORMAL 0 [19,21,20]",
                             }));
  // Without a configuration no variant is tried.
  lattice_.reset("zishi", nullptr, index());
  EXPECT_EQ(edges(lattice_), (std::vector<std::string>{
                                 "0>2 zi NORMAL 0 [14]",
                                 "2>5 shi NORMAL 0 [19,21,20]",
                             }));
  EXPECT_EQ(lattice_.edgesWeight()[0], 0.0f);
}

// The lattice remembers its last string input to skip an identical rebuild. Equal text alone must
// not count as identical: turning on z2zh has to add the zhi edge (1 edge becomes 2), and taking
// the index away has to remove both.
TEST_F(LatticeTest, SameInputIsRebuiltWhenASwitchChanges) {
  auto config = std::make_shared<FakeConfig>();
  lattice_.reset("zi", config.get(), index());
  EXPECT_EQ(lattice_.edgeCount(), 1);
  config->z2zh_ = true;
  lattice_.reset("zi", config.get(), index());
  EXPECT_EQ(lattice_.edgeCount(), 2);
  EXPECT_NE(lattice_.fuzzySwitches(), 0u);
  lattice_.reset("zi", config.get(), nullptr);
  EXPECT_EQ(lattice_.edgeCount(), 0);
}

TEST_F(LatticeTest, FinalVariantsComeBeforeInitialVariants) {
  // "zan" with an2ang and z2zh: zan, then zang, then zhan and zhang. Only the
  // order of the tries is visible, through the order of the edges.
  DecoderFixture f;
  // Word ids follow the order of these calls, zan 0 to zhang 3, so each id in the expected lines
  // identifies its word.
  f.word("赞", "zan", -2.0f);
  f.word("脏", "zang", -2.0f);
  f.word("展", "zhan", -2.0f);
  f.word("张", "zhang", -2.0f);
  EngineData data = f.build();
  auto config = std::make_shared<FakeConfig>();
  config->z2zh_ = config->an2ang_ = true;
  lattice_.reset("zan", config.get(), data.pinyinDAT.get());
  EXPECT_EQ(edges(lattice_), (std::vector<std::string>{
                                 "0>3 zhang FUZZY -1 [3]",
                                 "0>3 zhan FUZZY -1 [2]",
                                 "0>3 zang FUZZY -1 [1]",
                                 "0>3 zan NORMAL 0 [0]",
                             }));
}

TEST_F(LatticeTest, TrailingInitialIsCompletedToEveryFullSyllable) {
  lattice_.reset("nihaom", nullptr, index());
  // The completion edge is added last, so it leads node 0's list.
  EXPECT_EQ(edges(lattice_), (std::vector<std::string>{
                                 "0>6 ni'hao'ma NORMAL 0 [22]",
                                 "0>5 ni'hao NORMAL 0 [2]",
                                 "0>2 ni NORMAL 0 [0,23]",
                                 "2>5 hao NORMAL 0 [1]",
                             }));
  // The edge carries the code of the completed syllable ma, not that of the typed initial m.
  EXPECT_EQ(lattice_.edgesPinyinId()[lattice_.nodesHead()[0]], *PyString::pyCode("ma"));

  // Not when the tail is the whole input, nor when the head does not cut into
  // full syllables greedily.
  for (std::string_view input : {"m", "nihaozm"}) {
    SCOPED_TRACE(std::string(input));
    lattice_.reset(input, nullptr, index());
    for (const std::string& line : edges(lattice_)) EXPECT_EQ(line.find("'ma"), std::string::npos) << line;
  }
}

TEST_F(LatticeTest, TwoLetterInitialIsCompleted) {
  DecoderFixture f;
  f.word("你好", "ni'hao", -2.0f);
  f.word("你好中", "ni'hao'zhong", -4.0f);
  f.word("你好准", "ni'hao'zhun", -4.0f);
  EngineData data = f.build();
  lattice_.reset("nihaozh", nullptr, data.pinyinDAT.get());
  std::vector<std::string> all = edges(lattice_);
  // Must be fatal: the copy of the first two lines below would run past the end of a shorter list.
  ASSERT_GE(all.size(), 2u);
  // In the order of the initial's syllables; the later one is newer.
  std::vector<std::string> completed(all.begin(), all.begin() + 2);
  // Sorting removes the order between the two completions, so the test requires only that both
  // stand ahead of the other edges of node 0.
  std::sort(completed.begin(), completed.end());
  EXPECT_EQ(completed, (std::vector<std::string>{"0>7 ni'hao'zhong NORMAL 0 [1]", "0>7 ni'hao'zhun NORMAL 0 [2]"}));
}

// With room for 2 edges the first two added survive, xi and xi'an. The later xian and the edge
// from node 2 are dropped, though the nodes themselves remain.
TEST_F(LatticeTest, FullEdgeArrayDropsFurtherEdges) {
  Lattice small(16, 2);
  small.reset("xian", nullptr, index());
  EXPECT_EQ(small.edgeCount(), 2);
  EXPECT_EQ(edges(small), (std::vector<std::string>{"0>4 xi'an NORMAL 0 [12]", "0>2 xi NORMAL 0 [10]"}));
}

TEST_F(LatticeTest, InputTooLongForTheNodeArrayIsRefusedAndLeavesItEmpty) {
  // Eight nodes are the positions 0 to 7, so 7 letters are the longest string that fits.
  Lattice small(8, 64);
  ASSERT_TRUE(small.reset("nihao", nullptr, index()));
  EXPECT_TRUE(small.reset("nihaoma", nullptr, index()));  // 7 letters: nodes 0..7
  EXPECT_EQ(small.length(), 7);
  EXPECT_FALSE(small.reset("nihaomaa", nullptr, index()));
  EXPECT_EQ(small.length(), 0);
  EXPECT_EQ(small.edgeCount(), 0);
  EXPECT_TRUE(edges(small).empty());
  // Apostrophes count: the raw text must fit.
  EXPECT_FALSE(small.reset("ni'hao'ma", nullptr, index()));

  // Seven positions, each with the single alternative ni, end at node 7 and fit. The extra
  // syllable would need node 8.
  const PyCodeList seven(7, {*PyString::pyCode("ni")});
  EXPECT_TRUE(small.resetWithPyList(seven, nullptr, index()));
  EXPECT_FALSE(small.resetWithPyList(seven, nullptr, index(), /*allowOneMoreSyllable=*/true));
  EXPECT_EQ(small.length(), 0);
  EXPECT_EQ(small.edgeCount(), 0);
}

TEST_F(LatticeTest, PyListEdgesSpanPositions) {
  const int32_t ni = *PyString::pyCode("ni"), hao = *PyString::pyCode("hao"), wo = *PyString::pyCode("wo");
  lattice_.resetWithPyList({{wo, ni}, {hao}}, nullptr, index());
  EXPECT_EQ(lattice_.length(), 2);
  // wo is the preferred alternative and is added first, so it ends up last in node 0's list. No
  // word is spelled wo'hao, hence no longer edge through it.
  EXPECT_EQ(edges(lattice_), (std::vector<std::string>{
                                 "0>2 ni'hao NORMAL 0 [2]",
                                 "0>1 ni NORMAL 0 [0,23]",
                                 "0>1 wo NORMAL 0 [6]",
                                 "1>2 hao NORMAL 0 [1]",
                             }));
  // An empty position stops every path through it.
  lattice_.resetWithPyList({{ni}, {}, {hao}}, nullptr, index());
  // The search still starts at every position, so hao after the gap gets its edge from node 2.
  EXPECT_EQ(edges(lattice_), (std::vector<std::string>{"0>1 ni NORMAL 0 [0,23]", "2>3 hao NORMAL 0 [1]"}));
}

// In the string form, z2zh would turn zi into zhi and add zhi'shi; the list form has to give the
// same edges with and without the switches.
TEST_F(LatticeTest, PyListIgnoresTheConfiguration) {
  const PyCodeList list = {{*PyString::pyCode("zi")}, {*PyString::pyCode("shi")}};
  lattice_.resetWithPyList(list, nullptr, index());
  const std::vector<std::string> plain = edges(lattice_);
  lattice_.resetWithPyList(list, allFuzzy().get(), index());
  EXPECT_EQ(edges(lattice_), plain);
}

TEST_F(LatticeTest, OneMoreSyllableAddsExtensionEdges) {
  const PyCodeList list = {{*PyString::pyCode("zhong")}, {*PyString::pyCode("guo")}};
  lattice_.resetWithPyList(list, nullptr, index(), /*allowOneMoreSyllable=*/true);
  EXPECT_EQ(lattice_.length(), 3);
  // The id 18 belongs to zhong'guo'ren, the key one syllable longer than the list. Node 3 is
  // reached only by this extension edge, which is added after the ordinary ones.
  EXPECT_EQ(edges(lattice_), (std::vector<std::string>{
                                 "0>3 zhong'guo'? NORMAL 0 [18]",
                                 "0>2 zhong'guo NORMAL 0 [5]",
                                 "0>1 zhong NORMAL 0 [3]",
                                 "1>2 guo NORMAL 0 [4]",
                             }));
  EXPECT_EQ(lattice_.edgesPinyinId()[lattice_.nodesHead()[0]], 0);

  // An empty list still gets the extra node, so length() is 0 + 1, but matchFirstWithPrefix finds
  // nothing for an empty prefix.
  lattice_.resetWithPyList({}, nullptr, index(), true);
  EXPECT_EQ(lattice_.length(), 1);
  EXPECT_EQ(lattice_.edgeCount(), 0);
}

// Both string forms must set length() without an index, and the apostrophe is still not counted:
// "ni'hao" has 6 bytes and ends at node 5.
TEST_F(LatticeTest, WithoutAnIndexThereAreNodesButNoEdges) {
  lattice_.reset("nihao", nullptr, nullptr);
  EXPECT_EQ(lattice_.length(), 5);
  EXPECT_EQ(lattice_.edgeCount(), 0);
  lattice_.reset("ni'hao", nullptr, nullptr);
  EXPECT_EQ(lattice_.length(), 5);
  EXPECT_EQ(lattice_.edgeCount(), 0);
}

}  // namespace
}  // namespace zanvo
