// Composition: the buffer, its candidates and the learning from choices, as
// the input method keeps them between keys.
//
// Choosing a candidate (choose):
//   - it uses up part of the buffer: the length of its code when it comes
//     from a code (MAIN, ASSISTED, USER, CUSTOM, TEXT_REPLACEMENT) or the
//     plan is full pinyin, else two keys per character (double pinyin); an
//     apostrophe left at the front goes too;
//   - a whole-buffer candidate (ENGLISH, EMOJI, SJRQ, AUTO_COMP,
//     ENGLISH_THINK, ZPINYIN, FUTURE), or any choice in a double-pinyin
//     buffer with an apostrophe, uses up the whole buffer;
//   - learning (userDict on): consecutive partial choices are collected into
//     one phrase under the code of the whole buffer and learned with weight
//     1 when the buffer is used up; a single choice is learned alone with
//     weight 0 (or the marker weight under quickUserDict for the first
//     candidate). English and emoji choices are learned under the lower-case
//     buffer when their settings ask for it; custom phrases are never
//     learned, assisted ones only with assistInUserDict.
// The user-dictionary writes happen on the calling thread.
//
// Thread-safety: one thread drives a composition.
#ifndef ZANVO_TOOLS_HOST_COMPOSITION_H_
#define ZANVO_TOOLS_HOST_COMPOSITION_H_

#include <optional>
#include <string>
#include <string_view>

#include "engine/constant/code_table.h"

namespace zanvo::host {

class EngineSession;

class Composition {
 public:
  explicit Composition(EngineSession& session) : session_(session) {}

  const std::string& buffer() const { return buffer_; }
  const CodeTableList& candidates() const { return candidates_; }
  // Wall-clock milliseconds of the last candidate query.
  double lastQueryMs() const { return lastQueryMs_; }

  // Appends the keys at once and queries once.
  void type(std::string_view keys);
  // Removes the last key and queries again; forgets the phrase being
  // collected. Nothing on an empty buffer.
  void backspace();
  // Ends the composition without committing (Escape).
  void clear();
  // Commits candidates()[index] and learns from it; the buffer keeps what
  // the candidate did not use up. The committed text, or none for an index
  // outside the list.
  std::optional<std::string> choose(size_t index);

 private:
  void requery();
  void learn(const std::string& code, const CodeTable& candidate, size_t index);
  void learnSingle(CodeTable candidate, size_t index);

  EngineSession& session_;
  std::string buffer_;
  CodeTableList candidates_;
  std::optional<CodeTable> learningOne_;
  double lastQueryMs_ = 0.0;
};

// The number of characters (code points) of UTF-8 text.
size_t characterCount(std::string_view text);

}  // namespace zanvo::host

#endif  // ZANVO_TOOLS_HOST_COMPOSITION_H_
