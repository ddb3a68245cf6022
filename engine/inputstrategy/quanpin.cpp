// The full-pinyin strategy's request: split, sub-results, single characters.
#include "engine/inputstrategy/quanpin.h"

#include "engine/inputstrategy/lookup_parts.h"

namespace zanvo {
namespace {

// Sub-result keys and limits.
constexpr int32_t kWholeInputKey = 10;
// Bound handed to joinSubResults(); the keys written below are 0 to 4 and 10, so it lies above
// them all.
constexpr int32_t kHighestKey = 11;
constexpr size_t kLongestPrefix = 4;
constexpr int32_t kWholeInputLimit = 30;
constexpr int32_t kPrefixLimit = 5;
constexpr size_t kVeryLongInput = 9;
constexpr int32_t kVeryLongInputLimit = 2;

}  // namespace

// Fills the request, lists five parts per sub-result, collects them all under one deadline, then
// stores each joined list in resultCache_ for joinSubResults(). The request must be complete
// before collect(): lanes read it without a lock, and late ones still do after this method
// returns.
CodeTableList Quanpin::getResult(const std::string& buffer, bool quick, StrategyDatabase& d,
                                 const ZEConfigDelegate& c) {
  auto request = std::make_shared<Request>();
  request->buffer = buffer;
  request->workingInput = correctQuanpinInput(buffer, c);
  if (c.pinyinCorrectionLevel() > 0) {
    request->workingInput = correctTypingErrors(request->workingInput, buffer, d, c);
    inputBuffer_ = request->workingInput;
  }

  // Each segment becomes a list of one spelling, the shape in which a syllable can hold several
  // variants.
  for (std::string& segment : segments(request->workingInput)) request->syllables.push_back({std::move(segment)});
  if (auto decoded = decode(request->workingInput)) request->sentence = decoded->sentence;
  // An empty entry still adds a string, so the indexes match those of `syllables`.
  for (const auto& entry : request->syllables) request->firstSpellings.push_back(entry.empty() ? "" : entry.front());

  // Every sub-result's lookups start together.
  const size_t n = request->syllables.size();
  auto prefix = [&](size_t length) {
    return PyStringList(request->syllables.begin(), request->syllables.begin() + static_cast<std::ptrdiff_t>(length));
  };
  LookupParts parts(requestDeadline(), partsInFlight());
  std::vector<std::pair<int32_t, size_t>> subResults;  // key, first part
  // Without syllables one sub-result runs on an empty prefix, which counts as the whole input
  // because both sizes are 0.
  if (n == 0) subResults.emplace_back(0, startSubResult(parts, request, {}, kWholeInputLimit, c));
  // With 3 syllables, keys 1 and 2 get limit 5 and key 3, the whole input, gets 30. With 6, keys 1
  // to 4 get 5 and the block below adds key 10 with 5; from 9 syllables on, key 10 gets only 2.
  for (size_t k = 1; k <= std::min(n, kLongestPrefix); ++k) {
    subResults.emplace_back(static_cast<int32_t>(k),
                            startSubResult(parts, request, prefix(k), k == n ? kWholeInputLimit : kPrefixLimit, c));
  }
  if (n > kLongestPrefix) {
    subResults.emplace_back(kWholeInputKey,
                            startSubResult(parts, request, request->syllables,
                                           n >= kVeryLongInput ? kVeryLongInputLimit : kPrefixLimit, c));
  }
  // Late parts come back as empty lists, so every index stays valid. If a part failed, collect()
  // throws here, before any of this request's lists reach resultCache_.
  const std::vector<CodeTableList> answers = parts.collect();
  for (const auto& [key, first] : subResults) resultCache_[key] = joinSubResult(answers, first, c);

  // firstSyllableCharacters() takes the front syllable, so it needs n > 0.
  if (!quick && n > 0) {
    CodeTableList singles = firstSyllableCharacters(*request, c);
    CodeTableList& keyZero = resultCache_[0];
    keyZero.insert(keyZero.end(), singles.begin(), singles.end());
  }

  return joinSubResults(kHighestKey);
}

// Splits greedily, taking at each position the longest piece of up to 6 characters that pyCode()
// knows. For "ni'hao" the pieces of 6 down to 3 characters contain the apostrophe and are refused;
// "ni" is taken, the apostrophe skipped, then "hao". One position without a match empties the
// whole result, not just the rest.
std::vector<std::string> Quanpin::spellingSplit(std::string_view text) {
  constexpr size_t kLongestSpelling = 6;
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\'') {
      ++i;
      continue;
    }
    size_t n = std::min(kLongestSpelling, text.size() - i);
    for (; n > 0; --n) {
      const std::string_view piece = text.substr(i, n);
      if (piece.find('\'') == std::string_view::npos && PyString::pyCode(piece)) break;
    }
    if (n == 0) return {};
    out.emplace_back(text.substr(i, n));
    i += n;
  }
  return out;
}

// If both splits come back empty, getResult() goes on with no syllables.
std::vector<std::string> Quanpin::segments(const std::string& text) {
  std::vector<std::string> split = decoderSplit(text);
  return split.empty() ? spellingSplit(text) : split;
}

// Lists exactly five parts and returns the index of the first. joinSubResult() finds them by
// offset: 0 code table, 1 user words, 2 expansion, 3 abbreviated, 4 z-key. A change of order or
// number here must be made there too.
size_t Quanpin::startSubResult(LookupParts& parts, const std::shared_ptr<const Request>& request,
                               const PyStringList& prefix, int32_t limit, const ZEConfigDelegate& c) {
  // A late lookup may outlive the request: each owns what it reads; `this`
  // outlives it (the destructor waits) and its fields read here never change.
  auto prefixCodes = std::make_shared<const PyCodeList>(PyString::pyList2i(prefix));
  auto sharedPrefix = std::make_shared<const PyStringList>(prefix);
  // Plain pointers keep nothing alive, unlike the shared ones above: both targets must last as
  // long as a late lookup may run.
  StrategyDatabase* d = &database();
  const ZEConfigDelegate* config = configDelegate().get();
  // A lookup whose switches rule it out answers at once, without a task.
  auto startIf = [&](bool runs, LookupParts::Part part) {
    // known() still takes a slot, so a switched-off lookup does not shift the offsets of those
    // after it.
    return runs ? parts.start(std::move(part)) : parts.known({});
  };
  const bool wholeInput = prefix.size() == request->syllables.size();
  // This lookup reads the buffer as typed, not the prefix or the corrected input; between
  // sub-results only its limit differs.
  const size_t first = startIf(!normalSP(), [this, d, config, request, limit] {
    return codeTableDeferred(*d, *config, request->buffer, limit);
  });
  startIf(c.userDict(), [this, d, config, request, prefixCodes] {
    return userCodeTableDeferred(*d, *config, *prefixCodes, *request);
  });
  parts.start([this, d, config, request, sharedPrefix, prefixCodes, limit] {
    return expandResultDeferred(*sharedPrefix, *prefixCodes, *d, *config, *request, limit);
  });
  startIf(c.superSP() && wholeInput, [this, d, config, request, sharedPrefix, prefixCodes] {
    return superJPResultDeferred(*sharedPrefix, *prefixCodes, *d, *config, *request);
  });
  startIf(c.zFullSpell(), [this, d, config, sharedPrefix] {
    return processZPinyinResultWrapper(*sharedPrefix, *d, *config);
  });
  return first;
}

CodeTableList Quanpin::joinSubResult(const std::vector<CodeTableList>& answers, size_t first,
                                     const ZEConfigDelegate& c) {
  const CodeTableList& codeTable = answers[first];
  const CodeTableList& user = answers[first + 1];

  CodeTableList result;
  auto append = [&result](const CodeTableList& list) { result.insert(result.end(), list.begin(), list.end()); };
  // The switch decides only which of the two lists leads; nothing is removed when both hold the
  // same word.
  if (c.codetableInUserDict()) {
    append(user);
    append(codeTable);
  } else {
    append(codeTable);
    append(user);
  }
  // These three join in the reverse of their start order: with `first` 5 they are answers 9, 8 and
  // 7.
  append(answers[first + 4]);  // z-key pinyin
  append(answers[first + 3]);  // abbreviated pinyin
  append(answers[first + 2]);  // expansion
  return result;
}

// Widens the first syllable with its fuzzy variants by way of codes and back to spellings, then
// has processingSingleWord() collect the characters. The request must have at least one syllable.
CodeTableList Quanpin::firstSyllableCharacters(const Request& request, const ZEConfigDelegate& c) const {
  PyStringList variants =
      PyString::pyList2s(PyString::py2fuzzy_i(PyString::pyList2i({request.syllables.front()}), c));
  // A typed initial without characters of its own (zh, ch, sh) offers those
  // of its syllables.
  std::vector<std::string>& first = variants.front();
  // A copy, because the loop appends to `first`, which may move its elements; the added syllables
  // are not examined in turn.
  const std::vector<std::string> spellings = first;
  for (const std::string& spelling : spellings) {
    const auto code = PyString::pyCode(spelling);
    // Only an initial for which charactersOf() finds nothing goes on; full syllables and unknown
    // spellings stay as they are.
    if (!code || !PyString::isShengMu(*code) || charactersOf(spelling) != nullptr) continue;
    for (int32_t syllable : PyString::getFullPinyinForShengmu(*code)) {
      if (auto text = PyString::pyString(syllable)) first.emplace_back(*text);
    }
  }
  CodeTableList singles;
  processingSingleWord(variants, singles, false, false, inputBuffer_);
  return singles;
}

}  // namespace zanvo
