// The decoder's three data files from one EngineVocabulary:
// zvo.vocab.bin (the texts by id: the words, then the separate readings),
// zvo.pydat (for every reading of every word, its syllable codes -> the ids
// of the words, or of the separate readings, spelled so, each list best first
// by unigram) and zvo.binlm (the trigram model over the same ids, one unigram
// per id; a separate reading has back-off 0 and no n-grams).
#ifndef ZANVO_TOOLS_DATA_ENGINE_FILES_H_
#define ZANVO_TOOLS_DATA_ENGINE_FILES_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "tools/data/engine_vocabulary.h"

namespace zanvo::data {

// The code of a full syllable by the engine's syllable tables, or 0 for a
// spelling that is no syllable or only a bare initial.
int32_t fullSyllableCode(std::string_view spelling);

struct EngineFileCounts {
  size_t pinyinKeys = 0;
};

// Writes the three files into `dir` (which must exist).
EngineFileCounts writeEngineFiles(const EngineVocabulary& vocabulary, const std::string& dir);

}  // namespace zanvo::data

#endif  // ZANVO_TOOLS_DATA_ENGINE_FILES_H_
