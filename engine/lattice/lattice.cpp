/*
 * Builds a graph of the ways to read a pinyin input: nodes are cut positions, and an edge is a run
 * of syllables for which the index has candidates. reset() works from letters, so its nodes count
 * letters; resetWithPyList() works from given syllables, so its nodes count positions. Both clear
 * the graph first and then add edges through addEdge(), which keeps them in parallel arrays
 * chained per node. The searches go deeper only while the index has an entry beginning with the
 * path. The arrays are reused from input to input.
 */
#include "engine/lattice/lattice.h"

#include <algorithm>
#include <iterator>

#include "engine/constant/ze_config_delegate.h"
#include "engine/lattice/pinyin_dat.h"

namespace zanvo {
namespace {

// Bit i stands for the i-th switch in the array. A null config gives 0, like one with the nine
// switches off, and then optionsAt() does not touch the config.
uint32_t fuzzySwitchesOf(const ZEConfigDelegate* c) {
  if (c == nullptr) return 0;
  const bool on[] = {c->c2ch(), c->z2zh(), c->s2sh(), c->l2n(),    c->f2h(),
                     c->r2l(),  c->an2ang(), c->en2eng(), c->in2ing()};
  uint32_t bits = 0;
  for (size_t i = 0; i < std::size(on); ++i) bits |= on[i] ? 1u << i : 0u;
  return bits;
}

int32_t checkedSize(int32_t size, const char* name) {
  // A negative size cast to size_t would ask the vectors for a huge length.
  if (size < 0) throw std::invalid_argument(std::string(name) + " must be non-negative, got " + std::to_string(size));
  return size;
}

}  // namespace

Lattice::Lattice(int32_t maxNodes, int32_t maxEdges)
    : maxNodes_(checkedSize(maxNodes, "maxNodes")),
      maxEdges_(checkedSize(maxEdges, "maxEdges")),
      nodesHead_(static_cast<size_t>(maxNodes), -1),
      edgesNext_(static_cast<size_t>(maxEdges), -1),
      edgesTo_(static_cast<size_t>(maxEdges), 0),
      edgesPinyinId_(static_cast<size_t>(maxEdges), 0),
      edgesPinyinStr_(static_cast<size_t>(maxEdges)),
      edgesType_(static_cast<size_t>(maxEdges), 0),
      edgesWeight_(static_cast<size_t>(maxEdges), 0.0f),
      edgesCandidateStart_(static_cast<size_t>(maxEdges), 0),
      edgesCandidateCount_(static_cast<size_t>(maxEdges), 0) {}

bool Lattice::clear(int32_t length) {
  edgeCount_ = 0;
  completed_ = false;
  fuzzySwitches_ = 0;
  candidateUsed_ = 0;
  // An input of `length` units needs nodes 0 to `length`, hence length < maxNodes_. Callers pass
  // -1 to get an empty graph and false for an input that is too long.
  if (length < 0 || length >= maxNodes_) {
    length_ = 0;
    if (maxNodes_ > 0) nodesHead_[0] = -1;
    return false;
  }
  length_ = length;
  std::fill(nodesHead_.begin(), nodesHead_.begin() + length + 1, -1);
  return true;
}

void Lattice::addEdge(int32_t from, int32_t to, int32_t pinyinId, std::span<const int32_t> syllables,
                      std::string_view suffix, LatticeEdgeType type, std::span<const int32_t> ids) {
  // Edges past maxEdges_ are dropped, so those added earlier win.
  if (edgeCount_ >= maxEdges_) return;
  const int32_t e = edgeCount_++;
  edgesTo_[e] = to;
  edgesPinyinId_[e] = pinyinId;
  // Assigned in place: the string keeps its capacity from earlier inputs.
  std::string& spelled = edgesPinyinStr_[e];
  spelled.clear();
  for (size_t i = 0; i < syllables.size(); ++i) {
    if (i > 0) spelled += '\'';
    if (auto text = PyString::pyString(syllables[i])) spelled.append(*text);
  }
  spelled.append(suffix);
  edgesType_[e] = static_cast<int32_t>(type);
  edgesWeight_[e] = type == LatticeEdgeType::FUZZY ? kFuzzyWeight : kNormalWeight;
  const size_t needed = static_cast<size_t>(candidateUsed_) + ids.size();
  // Growth at least doubles: with 100 slots, 90 used and 20 ids, 110 are needed and 200 are made.
  // Edges keep a start index, not a pointer, so they survive the move.
  if (candidateIds_.size() < needed) candidateIds_.resize(std::max(needed, 2 * candidateIds_.size()));
  std::copy(ids.begin(), ids.end(), candidateIds_.begin() + candidateUsed_);
  edgesCandidateStart_[e] = candidateUsed_;
  edgesCandidateCount_[e] = static_cast<int32_t>(ids.size());
  candidateUsed_ += static_cast<int32_t>(ids.size());
  // Prepended, so a node's chain runs from the newest edge to the oldest.
  edgesNext_[e] = nodesHead_[from];
  nodesHead_[from] = e;
}

bool Lattice::reset(std::string_view input, const ZEConfigDelegate* config, const PinyinDAT* pinyinDAT) {
  // The graph is a function of these three; a decoder often builds the same
  // input twice in a row (the sentence, then the single words).
  const uint32_t switches = fuzzySwitchesOf(config);
  if (builtFromString_ && input == builtInput_ && pinyinDAT == index_ && switches == builtSwitches_) return true;
  // Stays false until a build has finished, so that after a failure the next call cannot take the
  // emptied graph for a finished one.
  builtFromString_ = false;
  index_ = pinyinDAT;
  config_ = config;
  if (input.size() >= static_cast<size_t>(maxNodes_)) return clear(-1);
  clear(static_cast<int32_t>(input.size()));
  if (input.find('\'') == std::string_view::npos) {
    text_.assign(input);
  } else {
    if (buildWithApostrophes(input)) {
      builtFromString_ = true;
      builtInput_.assign(input);
      builtSwitches_ = switches;
      return true;
    }
    text_.clear();
    for (char c : input) {
      if (c != '\'') text_ += c;
    }
    // Sized again, because without its apostrophes the text is shorter and the last node must lie
    // at its end.
    clear(static_cast<int32_t>(text_.size()));
  }
  build(switches);
  builtFromString_ = true;
  builtInput_.assign(input);
  builtSwitches_ = switches;
  return true;
}

// The apostrophes fix the cuts, and no fuzzy variants are tried. Nodes count letters only: xi'an
// has `ends` 2 and 4 and can give edges 0 to 2, 2 to 4 and 0 to 4. An unknown part returns false
// before the graph is touched.
bool Lattice::buildWithApostrophes(std::string_view input) {
  std::vector<int32_t> codes;
  std::vector<int32_t> ends;  // node after each part
  int32_t letters = 0;
  size_t begin = 0;
  while (true) {
    const size_t cut = input.find('\'', begin);
    const std::string_view part = input.substr(begin, cut == std::string_view::npos ? cut : cut - begin);
    std::optional<int32_t> code = PyString::pyCode(part);
    if (!code) return false;
    letters += static_cast<int32_t>(part.size());
    codes.push_back(*code);
    ends.push_back(letters);
    if (cut == std::string_view::npos) break;
    begin = cut + 1;
  }
  clear(letters);
  if (index_ == nullptr) return true;
  const size_t parts = codes.size();
  for (size_t i = 0; i < parts; ++i) {
    const int32_t from = i == 0 ? 0 : ends[i - 1];
    const size_t last = std::min(i + kMaxEdgeSyllables, parts);
    for (size_t k = i; k < last; ++k) {
      std::span<const int32_t> path(codes.data() + i, k - i + 1);
      if (auto ids = index_->match(path); ids && !ids->empty()) {
        addEdge(from, ends[k], codes[k], path, "", LatticeEdgeType::NORMAL, *ids);
      }
      if (!index_->hasPrefix(path)) break;
    }
  }
  return true;
}

void Lattice::build(uint32_t fuzzySwitches) {
  if (index_ == nullptr) return;
  const int32_t len = length_;
  // One row of kMaxSyllableLetters cells per position; cell n - 1 holds the code of the n letters
  // from there, 0 for no syllable.
  codes_.assign(static_cast<size_t>(len) * kMaxSyllableLetters, 0);
  const std::string_view text(text_);
  for (int32_t pos = 0; pos < len; ++pos) {
    for (int n = 1; n <= kMaxSyllableLetters && pos + n <= len; ++n) {
      if (auto code = PyString::pyCode(text.substr(pos, n))) codes_[pos * kMaxSyllableLetters + n - 1] = *code;
    }
  }
  // Set after clear(), which zeroes it, and before the search, where optionsAt() reads it.
  fuzzySwitches_ = fuzzySwitches;
  optionRanges_.assign(codes_.size(), OptionRange{-1, 0});
  options_.clear();

  for (int32_t start = 0; start < len; ++start) {
    pathSize_ = 0;
    search(start, 0, start, false);
  }
  if (len > 0) completeTrailingInitial();
}

// Works out the readings of a piece once per build and keeps them as a range of `options_`; start
// -1 means not yet done. The code itself comes first, then its variants marked with kVariantBit,
// including those that combine both kinds of change.
Lattice::OptionRange Lattice::optionsAt(int32_t pos, int n) {
  OptionRange& range = optionRanges_[pos * kMaxSyllableLetters + n - 1];
  if (range.start >= 0) return range;
  const int32_t code = codeAt(pos, n);
  range.start = static_cast<int32_t>(options_.size());
  options_.push_back(code);
  if (fuzzySwitches_ != 0) {
    for (int32_t v : PyString::py2fuzzy_i_yun(code, *config_)) options_.push_back(v | kVariantBit);
    for (int32_t s : PyString::py2fuzzy_i_sheng(code, *config_)) {
      options_.push_back(s | kVariantBit);
      for (int32_t v : PyString::py2fuzzy_i_yun(s, *config_)) options_.push_back(v | kVariantBit);
    }
  }
  range.count = static_cast<int32_t>(options_.size()) - range.start;
  return range;
}

// Extends the path by one syllable and adds an edge from the fixed `from` when the index has
// candidates for it. An edge joins at most kMaxEdgeSyllables syllables. `fuzzy` is handed down, so
// one variant makes the edge and its extensions FUZZY.
void Lattice::search(int32_t pos, int depth, int32_t from, bool fuzzy) {
  if (depth > kMaxEdgeSyllables - 1 || pos >= length_) return;
  for (int n = 1; n <= kMaxSyllableLetters; ++n) {
    const int32_t end = pos + n;
    if (end > length_) return;
    if (codeAt(pos, n) == 0) continue;
    const OptionRange range = optionsAt(pos, n);
    for (int32_t k = 0; k < range.count; ++k) {
      // Read by index each time, since the deeper search may append to `options_` and move its
      // storage.
      const int32_t option = options_[range.start + k];
      const int32_t code = option & ~kVariantBit;
      const bool pathFuzzy = fuzzy || (option & kVariantBit) != 0;
      path_[pathSize_++] = code;
      const std::span<const int32_t> path(path_, static_cast<size_t>(pathSize_));
      if (auto ids = index_->match(path); ids && !ids->empty()) {
        addEdge(from, end, code, path, "", pathFuzzy ? LatticeEdgeType::FUZZY : LatticeEdgeType::NORMAL, *ids);
      }
      if (index_->hasPrefix(path)) search(end, depth + 1, from, pathFuzzy);
      --pathSize_;
    }
  }
}

// Completes an initial of one or two letters at the end. For nihaom the head reads as ni, hao, and
// those two plus each full syllable of m are looked up; a match gives an edge over the whole
// input.
void Lattice::completeTrailingInitial() {
  for (int t = 1; t <= 2; ++t) {
    if (t >= length_) continue;
    const int32_t initial = codeAt(length_ - t, t);
    if (initial == 0 || !PyString::isShengMu(initial)) continue;
    // Greedy, longest first, no backtracking. More than 7 head syllables
    // leave no room for the completed one, so the walk stops there.
    const int32_t head = length_ - t;
    int32_t syllables[kMaxEdgeSyllables];
    int count = 0;
    int32_t pos = 0;
    bool ok = true;
    while (ok && pos < head) {
      ok = false;
      for (int n = std::min(kMaxSyllableLetters, head - pos); n >= 1; --n) {
        const int32_t code = codeAt(pos, n);
        if (code != 0 && !PyString::isShengMu(code)) {
          if (count == kMaxEdgeSyllables - 1) break;  // too many: ok stays false
          syllables[count++] = code;
          pos += n;
          ok = true;
          break;
        }
      }
    }
    if (!ok) continue;
    for (int32_t full : PyString::getFullPinyinForShengmu(initial)) {
      syllables[count] = full;
      const std::span<const int32_t> path(syllables, static_cast<size_t>(count + 1));
      if (auto ids = index_->match(path); ids && !ids->empty()) {
        addEdge(0, length_, full, path, "", LatticeEdgeType::NORMAL, *ids);
        completed_ = true;
      }
    }
  }
}

bool Lattice::resetWithPyList(const PyCodeList& pyList, const ZEConfigDelegate* config, const PinyinDAT* pinyinDAT,
                              bool allowOneMoreSyllable) {
  // The graph will no longer belong to a string, so the next reset() must not reuse it.
  builtFromString_ = false;
  index_ = pinyinDAT;
  (void)config;  // accepted; the list's alternatives are used unchanged
  // The extra syllable needs one more node, the target of the extended edges.
  const size_t length = pyList.size() + (allowOneMoreSyllable ? 1 : 0);
  if (length >= static_cast<size_t>(maxNodes_)) return clear(-1);
  clear(static_cast<int32_t>(length));
  for (size_t i = 0; i < pyList.size(); ++i) {
    pyPath_.clear();
    buildFromPyListDFS(pyList, static_cast<int32_t>(i), i);
  }
  if (allowOneMoreSyllable && index_ != nullptr && !pyList.empty()) {
    pyPath_.clear();
    buildExtendedDFS(pyList, 0);
  }
  return true;
}

// The path covers positions `start` to `index`, so its edge ends at node index + 1. A position
// without syllables stops the path, and no edge crosses it.
void Lattice::buildFromPyListDFS(const PyCodeList& pyList, int32_t start, size_t index) {
  if (pyPath_.size() > kMaxEdgeSyllables - 1 || index >= pyList.size() || pyList[index].empty() ||
      index_ == nullptr) {
    return;
  }
  for (int32_t code : pyList[index]) {
    pyPath_.push_back(code);
    if (auto ids = index_->match(pyPath_); ids && !ids->empty()) {
      addEdge(start, static_cast<int32_t>(index + 1), code, pyPath_, "", LatticeEdgeType::NORMAL, *ids);
    }
    if (index_->hasPrefix(pyPath_)) buildFromPyListDFS(pyList, start, index + 1);
    pyPath_.pop_back();
  }
}

// Takes one syllable from each position, so an edge appears only for a path through the whole
// list. It carries a single id, pinyin id 0 and a text such as ni'hao'?, and ends at the extra
// node.
void Lattice::buildExtendedDFS(const PyCodeList& pyList, size_t index) {
  if (index == pyList.size()) {
    if (auto id = index_->matchFirstWithPrefix(pyPath_)) {
      const int32_t one[] = {*id};
      addEdge(0, static_cast<int32_t>(pyList.size() + 1), 0, pyPath_, "'?", LatticeEdgeType::NORMAL, one);
    }
    return;
  }
  for (int32_t code : pyList[index]) {
    pyPath_.push_back(code);
    if (index_->hasPrefix(pyPath_)) buildExtendedDFS(pyList, index + 1);
    pyPath_.pop_back();
  }
}

}  // namespace zanvo
