/*
 * Drives the session's engine one user action at a time: typing, deleting, choosing a candidate or
 * clearing. The buffer and candidates are read straight from the engine, so there is no second
 * copy to keep in step.
 */
#include "tools/host/composition.h"

#include <algorithm>
#include <chrono>

#include "ZanvoMac3/core/zanvo_im_engine.h"
#include "tools/host/engine_session.h"

namespace zanvo::host {

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx): "你a" has four bytes and gives
// 2.
size_t characterCount(std::string_view text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

const std::string& Composition::buffer() const { return session_.engine().inputBuffer(); }

const CodeTableList& Composition::candidates() const { return session_.engine().candidates(); }

template <class F>
void Composition::timed(F&& query) {
  const auto start = std::chrono::steady_clock::now();
  query();
  lastQueryMs_ = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void Composition::type(std::string_view keys) {
  timed([&] { session_.engine().queryCandidates(keys); });
}

void Composition::backspace() {
  ZanvoIMEngine& engine = session_.engine();
  // With nothing to delete no query runs, and lastQueryMs_ keeps its earlier value.
  if (engine.inputBuffer().empty()) return;
  engine.removeLastBufferCharacter();
  engine.discardLearning();
  timed([&] { engine.queryCandidates(""); });
}

void Composition::clear() {
  ZanvoIMEngine& engine = session_.engine();
  engine.cleanCache();
  // Not timed, so clearing leaves the last measured query time in place.
  engine.queryCandidates("");
}

std::optional<std::string> Composition::choose(size_t index) {
  ZanvoIMEngine& engine = session_.engine();
  if (index >= engine.candidates().size()) return std::nullopt;
  // Copied before the candidate is accepted, because the text is still needed after that call,
  // which may change the list.
  const std::string text = engine.candidates()[index]->table;
  timed([&] { engine.acceptCandidate(text); });
  engine.setLastCommittedText(text);
  return text;
}

void Composition::finishLearning() { session_.engine().finishLearning(); }

}  // namespace zanvo::host
