// Composition: the test host's view of the input method's composition, which
// the engine wrapper keeps (buffer, candidates, the phrase being learned).
// Choosing a candidate is the wrapper's acceptCandidate: it uses up part of
// the buffer (or all of it) and teaches the user dictionary, as the input
// method does (see ZanvoMac3/core/learning.cpp). The user-dictionary writes
// run in the background; finishLearning waits for them.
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

  const std::string& buffer() const;
  const CodeTableList& candidates() const;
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
  // Waits until every learning write handed so far is done.
  void finishLearning();

 private:
  template <class F>
  void timed(F&& query);

  EngineSession& session_;
  double lastQueryMs_ = 0.0;
};

// The number of characters (code points) of UTF-8 text.
size_t characterCount(std::string_view text);

}  // namespace zanvo::host

#endif  // ZANVO_TOOLS_HOST_COMPOSITION_H_
