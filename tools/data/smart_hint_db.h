// smartHint.db: for a word, the words that most often follow it.
//
// Table Hint has the columns "key" (the word, lower case) and "value" (the
// following words joined by "|", likeliest first, at most kHintsPerWord),
// with a unique index on "key". The order is the bigram log10 probability of
// the model, ties by word id (the more frequent word first).
#ifndef ZANVO_TOOLS_DATA_SMART_HINT_DB_H_
#define ZANVO_TOOLS_DATA_SMART_HINT_DB_H_

#include <string>

#include "tools/data/engine_vocabulary.h"

namespace zanvo::data {

inline constexpr size_t kHintsPerWord = 10;

// Writes the database to `path`; returns the number of keys written.
size_t writeSmartHintDb(const EngineVocabulary& vocabulary, const std::string& path);

}  // namespace zanvo::data

#endif  // ZANVO_TOOLS_DATA_SMART_HINT_DB_H_
