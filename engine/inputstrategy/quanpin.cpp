// The full-pinyin strategy's request: split, sub-results, single characters.
#include "engine/inputstrategy/quanpin.h"

#include "engine/inputstrategy/lookup_parts.h"

namespace zanvo {
namespace {

// Sub-result keys and limits.
constexpr int32_t kWholeInputKey = 10;
constexpr int32_t kHighestKey = 11;
constexpr size_t kLongestPrefix = 4;
constexpr int32_t kWholeInputLimit = 30;
constexpr int32_t kPrefixLimit = 5;
constexpr size_t kVeryLongInput = 9;
constexpr int32_t kVeryLongInputLimit = 2;

}  // namespace

CodeTableList Quanpin::getResult(const std::string& buffer, bool quick, StrategyDatabase& d,
                                 const ZEConfigDelegate& c) {
  Request request;
  request.buffer = buffer;
  request.workingInput = correctQuanpinInput(buffer, c);
  if (c.pinyinCorrectionLevel() > 0) {
    request.workingInput = correctTypingErrors(request.workingInput, buffer, d, c);
    inputBuffer_ = request.workingInput;
  }

  for (std::string& segment : segments(request.workingInput)) request.syllables.push_back({std::move(segment)});
  if (auto decoded = decode(request.workingInput)) request.sentence = decoded->sentence;
  for (const auto& entry : request.syllables) request.firstSpellings.push_back(entry.empty() ? "" : entry.front());

  const size_t n = request.syllables.size();
  auto prefix = [&](size_t length) {
    return PyStringList(request.syllables.begin(), request.syllables.begin() + static_cast<std::ptrdiff_t>(length));
  };
  if (n == 0) resultCache_[0] = getSubResult(request, {}, kWholeInputLimit, d, c);
  for (size_t k = 1; k <= std::min(n, kLongestPrefix); ++k) {
    resultCache_[static_cast<int32_t>(k)] =
        getSubResult(request, prefix(k), k == n ? kWholeInputLimit : kPrefixLimit, d, c);
  }
  if (n > kLongestPrefix) {
    resultCache_[kWholeInputKey] =
        getSubResult(request, request.syllables, n >= kVeryLongInput ? kVeryLongInputLimit : kPrefixLimit, d, c);
  }

  if (!quick && n > 0) {
    CodeTableList singles = firstSyllableCharacters(request, c);
    CodeTableList& keyZero = resultCache_[0];
    keyZero.insert(keyZero.end(), singles.begin(), singles.end());
  }

  return joinSubResults(kHighestKey);
}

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

std::vector<std::string> Quanpin::segments(const std::string& text) {
  std::vector<std::string> split = decoderSplit(text);
  return split.empty() ? spellingSplit(text) : split;
}

CodeTableList Quanpin::getSubResult(const Request& request, const PyStringList& prefix, int32_t limit,
                                    StrategyDatabase& d, const ZEConfigDelegate& c) const {
  const PyCodeList prefixCodes = PyString::pyList2i(prefix);
  LookupParts parts(partWaitLimit());
  Executor& pool = ownerPool<Quanpin, kMaxRunningLookups>();
  // A lookup whose switches rule it out answers at once, without a task.
  auto startIf = [&](bool runs, LookupParts::Part part) {
    if (runs) {
      parts.start(pool, std::move(part));
    } else {
      parts.known({});
    }
  };
  const bool wholeInput = prefix.size() == request.syllables.size();
  startIf(!normalSP(), [&] { return codeTableDeferred(d, c, request.buffer, limit); });
  startIf(c.userDict(), [&] { return userCodeTableDeferred(d, c, prefixCodes, request); });
  parts.start(pool, [&] { return expandResultDeferred(prefix, prefixCodes, d, c, request, limit); });
  startIf(c.superSP() && wholeInput, [&] { return superJPResultDeferred(prefix, prefixCodes, d, c, request); });
  startIf(c.zFullSpell(), [&] { return processZPinyinResultWrapper(prefix, d, c); });
  std::vector<CodeTableList> answers = parts.collect();
  const CodeTableList& codeTable = answers[0];
  const CodeTableList& user = answers[1];

  CodeTableList result;
  auto append = [&result](const CodeTableList& list) { result.insert(result.end(), list.begin(), list.end()); };
  if (c.codetableInUserDict()) {
    append(user);
    append(codeTable);
  } else {
    append(codeTable);
    append(user);
  }
  append(answers[4]);  // z-key pinyin
  append(answers[3]);  // abbreviated pinyin
  append(answers[2]);  // expansion
  return result;
}

CodeTableList Quanpin::firstSyllableCharacters(const Request& request, const ZEConfigDelegate& c) const {
  PyStringList variants =
      PyString::pyList2s(PyString::py2fuzzy_i(PyString::pyList2i({request.syllables.front()}), c));
  // A typed initial without characters of its own (zh, ch, sh) offers those
  // of its syllables.
  std::vector<std::string>& first = variants.front();
  const std::vector<std::string> spellings = first;
  for (const std::string& spelling : spellings) {
    const auto code = PyString::pyCode(spelling);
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
