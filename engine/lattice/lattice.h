// Lattice: the word graph of one pinyin input. Nodes are positions in the
// input (letter positions of a typed string, syllable positions of a list of
// alternatives); an edge says that the syllables between its two nodes spell
// at least one word of the syllable index and carries those word ids. The
// sentence search walks it from node 0 to node length(); the single-word
// search reads the edges that span the whole input.
//
// Storage: parallel arrays allocated once by the constructor and never
// resized; an edge is a number. The edges leaving a node form a list, newest
// first, through nodesHead() and edgesNext() (-1 ends it). Every edge leads
// forward: from < edgesTo(e) <= length(). Entries beyond edgeCount() and heads
// of nodes beyond length() hold stale values from earlier inputs; follow only
// the lists of nodes 0 .. length(). A reset costs one pass over the new
// input's node heads.
//
// Building from a string (reset):
//   - with an apostrophe: the apostrophes fix the syllable boundaries. Each
//     part must be one syllable (or bare initial); edges cover 1 to 8 whole
//     parts, exact readings only. Node positions count letters only. When any
//     part is no syllable (an empty part of a leading, trailing or doubled
//     apostrophe included), the input is built as if typed without them.
//   - without: from every start node a depth-first search over syllables of 1
//     to 6 letters, at most 8 syllables an edge, pruned by the index's prefix
//     test. With a configuration, the fuzzy switches add the final-variants of
//     each syllable, then each initial-variant followed by its own
//     final-variants; an edge reached through any variant is FUZZY (weight
//     -1.0), every other edge NORMAL (0.0). Then a last bare initial (the last
//     1 or 2 letters, shorter than the input) is completed: the letters before
//     it are cut greedily into full syllables and an edge 0 -> length() is
//     added for every full syllable of that initial that spells a word.
//     These edges come first in node 0's list.
// No TYPO edge is ever made.
//
// Inputs too long for the node array (a string of maxNodes() or more bytes,
// a list whose length() would reach maxNodes()) are refused: the reset returns
// false and leaves the lattice empty (length() 0, no edge). A full edge array
// drops further edges silently; edgeCount() stays at maxEdges().
//
// Thread-safety: none. One thread at a time; each decoder owns its lattice.
// The accessors return the live arrays: a reset changes what they show.
#ifndef ZANVO_ENGINE_LATTICE_LATTICE_H_
#define ZANVO_ENGINE_LATTICE_LATTICE_H_

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/pyData/py_string.h"

namespace zanvo {

class PinyinDAT;
class ZEConfigDelegate;

enum class LatticeEdgeType : int32_t { NORMAL = 0, FUZZY = 1, TYPO = 2 };

class Lattice {
 public:
  // Longest syllable spelling, and most syllables an edge may hold.
  static constexpr int kMaxSyllableLetters = 6;
  static constexpr int kMaxEdgeSyllables = 8;
  static constexpr float kNormalWeight = 0.0f;
  static constexpr float kFuzzyWeight = -1.0f;

  // Throws std::invalid_argument for a negative size.
  Lattice(int32_t maxNodes, int32_t maxEdges);

  // Rebuilds the graph from a typed pinyin string. Characters count as bytes;
  // anything but a syllable's letters (and the apostrophe) spells nothing, so
  // no path crosses it. `config` (may be null) selects fuzzy variants;
  // without `pinyinDAT` the graph has nodes and no edges. False when the
  // input does not fit (the lattice is then empty).
  bool reset(std::string_view input, const ZEConfigDelegate* config, const PinyinDAT* pinyinDAT);

  // Rebuilds the graph from syllable positions, each a list of alternative
  // codes in order of preference; node i is position i and an edge spans 1 to
  // 8 positions. No fuzzy variants: `config` is accepted and unused. With
  // `allowOneMoreSyllable`, length() is one more and every choice of one
  // alternative per position that begins a longer key adds an edge
  // 0 -> size + 1 with pinyin id 0, the spelling plus "'?" and the one word
  // id of PinyinDAT::matchFirstWithPrefix. False when it does not fit.
  bool resetWithPyList(const PyCodeList& pyList, const ZEConfigDelegate* config, const PinyinDAT* pinyinDAT,
                       bool allowOneMoreSyllable = false);

  // Calls block(to, pinyinId, pinyinStr, type, weight, candidates) for each
  // edge leaving `fromNode`, newest first; nodes beyond length() have none.
  // Throws std::out_of_range for a node outside the node array.
  template <class Block>
  void forEachEdge(int32_t fromNode, Block&& block) const {
    if (fromNode < 0 || fromNode >= maxNodes_) {
      throw std::out_of_range("Node " + std::to_string(fromNode) + " outside 0.." + std::to_string(maxNodes_ - 1));
    }
    if (fromNode > length_) return;
    for (int32_t e = nodesHead_[fromNode]; e != -1; e = edgesNext_[e]) {
      block(edgesTo_[e], edgesPinyinId_[e], std::string_view(edgesPinyinStr_[e]),
            static_cast<LatticeEdgeType>(edgesType_[e]), edgesWeight_[e], edgeCandidates(e));
    }
  }

  int32_t maxNodes() const { return maxNodes_; }
  int32_t maxEdges() const { return maxEdges_; }
  int32_t length() const { return length_; }
  int32_t edgeCount() const { return edgeCount_; }
  const std::vector<int32_t>& nodesHead() const { return nodesHead_; }
  const std::vector<int32_t>& edgesNext() const { return edgesNext_; }
  const std::vector<int32_t>& edgesTo() const { return edgesTo_; }
  // The code of the edge's last syllable; 0 for an extension edge.
  const std::vector<int32_t>& edgesPinyinId() const { return edgesPinyinId_; }
  // The edge's syllables joined by "'" (xi'an).
  const std::vector<std::string>& edgesPinyinStr() const { return edgesPinyinStr_; }
  // LatticeEdgeType ordinals.
  const std::vector<int32_t>& edgesType() const { return edgesType_; }
  const std::vector<float>& edgesWeight() const { return edgesWeight_; }
  // Which fuzzy switches the last string build used, one bit each (0 for none
  // and for the list form).
  uint32_t fuzzySwitches() const { return fuzzySwitches_; }
  // Whether the last string build completed a trailing initial (those edges
  // end at length()).
  bool hasCompletionEdges() const { return completed_; }
  // The word ids of edge `e` as the index listed them; never empty for an edge
  // in use.
  std::span<const int32_t> edgeCandidates(int32_t e) const {
    return {candidateIds_.data() + edgesCandidateStart_[e], static_cast<size_t>(edgesCandidateCount_[e])};
  }

 private:
  // Empties the graph for an input of `length` nodes past node 0; false (and
  // an empty lattice) when node `length` does not fit.
  bool clear(int32_t length);
  void addEdge(int32_t from, int32_t to, int32_t pinyinId, std::span<const int32_t> syllables,
               std::string_view suffix, LatticeEdgeType type, std::span<const int32_t> ids);

  // Free form over text_, from every start node, then the completion.
  void build(uint32_t fuzzySwitches);
  void search(int32_t pos, int depth, int32_t from, bool fuzzy);
  void completeTrailingInitial();
  // The apostrophe form; false when some part is no syllable.
  bool buildWithApostrophes(std::string_view input);
  // The code of text_[pos, pos + n), or 0.
  int32_t codeAt(int32_t pos, int n) const { return codes_[pos * kMaxSyllableLetters + n - 1]; }
  // Where the syllables tried for text_[pos, pos + n) lie in options_: the
  // code, then its variants (flagged by kVariantBit). As indices, since
  // options_ may grow while a caller walks them.
  struct OptionRange {
    int32_t start;
    int32_t count;
  };
  OptionRange optionsAt(int32_t pos, int n);
  static constexpr int32_t kVariantBit = 1 << 30;

  void buildFromPyListDFS(const PyCodeList& pyList, int32_t start, size_t index);
  void buildExtendedDFS(const PyCodeList& pyList, size_t index);

  int32_t maxNodes_;
  int32_t maxEdges_;
  int32_t length_ = 0;
  int32_t edgeCount_ = 0;
  std::vector<int32_t> nodesHead_;
  std::vector<int32_t> edgesNext_;
  std::vector<int32_t> edgesTo_;
  std::vector<int32_t> edgesPinyinId_;
  std::vector<std::string> edgesPinyinStr_;
  std::vector<int32_t> edgesType_;
  std::vector<float> edgesWeight_;
  std::vector<int32_t> edgesCandidateStart_;
  std::vector<int32_t> edgesCandidateCount_;
  // Word ids of all edges, back to back. Only grows, so a stale edge's range
  // still lies inside it.
  std::vector<int32_t> candidateIds_;
  int32_t candidateUsed_ = 0;

  // Scratch of one build, kept for the next to avoid allocating.
  const PinyinDAT* index_ = nullptr;
  const ZEConfigDelegate* config_ = nullptr;
  uint32_t fuzzySwitches_ = 0;
  bool completed_ = false;
  // The string input the graph was built from, to skip an identical rebuild.
  bool builtFromString_ = false;
  std::string builtInput_;
  uint32_t builtSwitches_ = 0;
  std::string text_;
  std::vector<int32_t> codes_;          // codeAt, per (pos, n)
  std::vector<OptionRange> optionRanges_;  // per (pos, n); start -1 until computed
  std::vector<int32_t> options_;
  int32_t path_[kMaxEdgeSyllables + 1] = {};
  int pathSize_ = 0;
  std::vector<int32_t> pyPath_;         // the list forms' path
};

}  // namespace zanvo

#endif  // ZANVO_ENGINE_LATTICE_LATTICE_H_
