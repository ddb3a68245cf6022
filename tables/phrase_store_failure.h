// What the custom-phrase pane tells the user when custom.db refused a write
// (ModelManager's WriteResult): which change was not stored, why, and what
// to do. A full disk is said as such; any other refusal keeps SQLite's words
// after "详细信息：". The alert's buttons are kRetry (the same write again)
// and kOk.
//
// Thread-safety: plain values and functions; any thread.
#ifndef ZANVO_TABLES_PHRASE_STORE_FAILURE_H_
#define ZANVO_TABLES_PHRASE_STORE_FAILURE_H_

#include <functional>
#include <string>
#include <string_view>

#include "tables/model_manager.h"

namespace zanvo::tables {

// The change custom.db refused.
enum class PhraseStep { import, edit, add, remove };

struct PhraseStoreFailure {
  PhraseStep step = PhraseStep::edit;
  WriteResult result;
  // Writes the same change again (and reports again when refused again).
  std::function<void()> retry;
};

struct PhraseFailureText {
  static constexpr std::string_view kRetry = "重试";
  static constexpr std::string_view kOk = "好";

  std::string message;
  std::string informative;
};

PhraseFailureText phraseFailureText(PhraseStep step, const WriteResult& result);

}  // namespace zanvo::tables

#endif  // ZANVO_TABLES_PHRASE_STORE_FAILURE_H_
