// Result records of the sentence decoder (EngineResult) and of the dictionary
// database (EngineResultCT). Immutable value records over three lists.
#ifndef ZANVO_ENGINE_CONSTANT_ENGINE_RESULT_H_
#define ZANVO_ENGINE_CONSTANT_ENGINE_RESULT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "engine/constant/code_table.h"

namespace zanvo {

struct EngineResultCT;

struct EngineResult {
  std::vector<std::string> candidates;
  std::vector<std::string> splitPinyin;
  std::vector<std::string> wordPath;

  // One new record per candidate text (code "", weight 0, no source);
  // duplicates are kept.
  EngineResultCT toEngineResultCT() const;

  bool operator==(const EngineResult& other) const = default;
  int32_t hashCode() const;
  std::string toString() const;
};

struct EngineResultCT {
  CodeTableList candidates;
  std::vector<std::string> splitPinyin;
  std::vector<std::string> wordPath;

  // Candidates compare by record equality (table and panelTable).
  bool operator==(const EngineResultCT& other) const;
  int32_t hashCode() const;
  std::string toString() const;
};

}  // namespace zanvo

#endif  // ZANVO_ENGINE_CONSTANT_ENGINE_RESULT_H_
