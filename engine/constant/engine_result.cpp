/*
 * Converts plain decoder results into record-based ones and gives both kinds their hash and text
 * form. Both hashes go through combine, which mixes the hashes of the three lists in a fixed
 * order. The record-based kind needs its own equality, because a defaulted one would compare the
 * candidates' pointers and not their contents.
 */
#include "engine/constant/engine_result.h"

#include "engine/constant/value_hash.h"

namespace zanvo {
namespace {

// Computes (c * 31 + s) * 31 + w in wrapping unsigned arithmetic, so order matters: 1, 2, 3 gives
// 33 * 31 + 3 = 1026.
int32_t combine(int32_t c, int32_t s, int32_t w) {
  uint32_t h = static_cast<uint32_t>(c);
  h = h * 31u + static_cast<uint32_t>(s);
  h = h * 31u + static_cast<uint32_t>(w);
  return static_cast<int32_t>(h);
}

}  // namespace

EngineResultCT EngineResult::toEngineResultCT() const {
  EngineResultCT result;
  result.candidates.reserve(candidates.size());
  for (const std::string& text : candidates) {
    // With an empty code, such a record fails isValid() until a code is set.
    result.candidates.push_back(makeCodeTable("", text, 0, false, {}));
  }
  result.splitPinyin = splitPinyin;
  result.wordPath = wordPath;
  return result;
}

int32_t EngineResult::hashCode() const {
  return combine(hashTextList(candidates), hashTextList(splitPinyin), hashTextList(wordPath));
}

std::string EngineResult::toString() const {
  return "EngineResult(candidates=" + listText(candidates) + ", splitPinyin=" +
         listText(splitPinyin) + ", wordPath=" + listText(wordPath) + ")";
}

bool EngineResultCT::operator==(const EngineResultCT& other) const {
  return sameRecords(candidates, other.candidates) && splitPinyin == other.splitPinyin &&
         wordPath == other.wordPath;
}

int32_t EngineResultCT::hashCode() const {
  // Hashes the records and not their addresses, to agree with operator==; a null entry counts as
  // 0.
  int32_t c = hashList(candidates, [](const CodeTablePtr& ct) { return ct ? ct->hashCode() : 0; });
  return combine(c, hashTextList(splitPinyin), hashTextList(wordPath));
}

std::string EngineResultCT::toString() const {
  std::vector<std::string> texts;
  texts.reserve(candidates.size());
  for (const auto& ct : candidates) texts.push_back(ct ? ct->toString() : "null");
  return "EngineResultCT(candidates=" + listText(texts) + ", splitPinyin=" +
         listText(splitPinyin) + ", wordPath=" + listText(wordPath) + ")";
}

}  // namespace zanvo
