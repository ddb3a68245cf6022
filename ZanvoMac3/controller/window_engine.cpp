/*
 * Passes the candidate windows' calls on to the engine wrapper, turning their signed indexes into
 * the unsigned ones it takes.
 */
#include "ZanvoMac3/controller/window_engine.h"

#include "ZanvoMac3/core/zanvo_im_engine.h"

namespace zanvo {

std::string WindowEngine::inputBuffer() const { return engine_.inputBuffer(); }

std::string WindowEngine::convertOutputScript(const std::string& text) const {
  return engine_.convertOutputScript(text);
}

bool WindowEngine::isUserDictionaryCandidate(int index) const {
  // Negative indexes stop here, as in the two methods below: cast to size_t, -1 would become the
  // largest possible index.
  return index >= 0 && engine_.isUserDictionaryCandidate(static_cast<size_t>(index));
}

void WindowEngine::deleteCandidate(int index) {
  if (index >= 0) engine_.deleteCandidate(static_cast<size_t>(index));
}

void WindowEngine::pinCandidate(int index) {
  if (index >= 0) engine_.pinCandidate(static_cast<size_t>(index));
}

void WindowEngine::queryCandidates() { engine_.queryCandidates(""); }

}  // namespace zanvo
