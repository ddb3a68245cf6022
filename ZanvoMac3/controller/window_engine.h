// WindowEngine: the engine wrapper as the candidate windows use it: the
// buffer and the output conversion for the cells' texts, and the context
// menu's user-dictionary actions (delete, pin, then a fresh query).
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3_CONTROLLER_WINDOW_ENGINE_H_
#define ZANVO_ZANVOMAC3_CONTROLLER_WINDOW_ENGINE_H_

#include <string>

#include "ZanvoMac3/candidates/candidate_delegate.h"

namespace zanvo {

class ZanvoIMEngine;

class WindowEngine final : public candidates::CandidateEngine {
 public:
  // `engine` must outlive this object.
  explicit WindowEngine(ZanvoIMEngine& engine) : engine_(engine) {}

  std::string inputBuffer() const override;
  std::string convertOutputScript(const std::string& text) const override;
  bool isUserDictionaryCandidate(int index) const override;
  void deleteCandidate(int index) override;
  void pinCandidate(int index) override;
  void queryCandidates() override;

 private:
  ZanvoIMEngine& engine_;
};

}  // namespace zanvo

#endif  // ZANVO_ZANVOMAC3_CONTROLLER_WINDOW_ENGINE_H_
