// A candidate window's surroundings for tests: settings, one 1280 x 1024
// screen, a screen reader that is off, a manual clock, a fixed-size text
// measurer, and recording stand-ins for the input controller and the engine.
#ifndef ZANVO_ZANVOMAC3_CANDIDATES_TESTING_WINDOW_FIXTURE_H_
#define ZANVO_ZANVOMAC3_CANDIDATES_TESTING_WINDOW_FIXTURE_H_

#include <string>
#include <vector>

#include <QString>

#include "ZanvoMac3/candidates/candidate_context.h"
#include "ZanvoMac3/candidates/testing/caret_client.h"
#include "ZanvoMac3/candidates/testing/test_config.h"
#include "platform/imhost/manual_main_queue.h"

namespace zanvo::candidates::testing {

class RecordingDelegate : public CandidateDelegate {
 public:
  // Hands out a copy of `list`. An unset list gives nullopt, and that call still counts as a
  // fetch.
  std::optional<CodeTableList> candidates() override {
    ++fetches;
    return list;
  }
  void candidateSelectionChanged(const QString& text) override { selections.push_back(text); }
  // A commit carries no text of its own, so the text of the latest selection is recorded, or a
  // null QString when nothing has been selected yet.
  void commitCandidate() override { commits.push_back(selections.empty() ? QString() : selections.back()); }
  int32_t clientTextOrientation() const override { return orientation; }

  std::optional<CodeTableList> list;
  std::vector<QString> selections;
  std::vector<QString> commits;
  int fetches = 0;
  int32_t orientation = 1;
};

class RecordingEngine : public CandidateEngine {
 public:
  std::string inputBuffer() const override { return buffer; }
  std::string convertOutputScript(const std::string& text) const override { return text; }
  // With the initial userIndex of -1, no index from 0 upwards is a user dictionary candidate.
  bool isUserDictionaryCandidate(int index) const override { return index == userIndex; }
  // Deleting and pinning only note the index; the delegate's list stays as it is, so a test that
  // expects a changed list must set it itself.
  void deleteCandidate(int index) override { deleted.push_back(index); }
  void pinCandidate(int index) override { pinned.push_back(index); }
  void queryCandidates() override { ++queries; }

  std::string buffer;
  int userIndex = -1;
  std::vector<int> deleted;
  std::vector<int> pinned;
  int queries = 0;
};

// A client with its caret line at `rect` (y-up).
class CaretAt : public CaretClient {
 public:
  explicit CaretAt(CaretRect rect) : CaretClient(rect) {}
};

// `n` one-character candidates: 0 .. 9, then a .. z.
inline CodeTableList makeCandidates(int n) {
  CodeTableList list;
  const std::string glyphs = "0123456789abcdefghijklmnopqrstuvwxyz";
  for (int i = 0; i < n; ++i) {
    // The glyphs repeat after 36, so from 37 candidates on the texts are no longer unique: index
    // 36 is "0" again. With n of 0 or less the list stays empty.
    list.push_back(makeCodeTable("code", std::string(1, glyphs[i % glyphs.size()]), 0, false, {FromType::MAIN}));
  }
  return list;
}

struct WindowEnvironment {
  // The context holds pointers to this object's own members, so the environment must outlive the
  // windows that use the context, and a copy's context would still point at the original's
  // members.
  WindowEnvironment(double unitWidth = 1.0) : measurer(unitWidth) {
    context.config = &config;
    context.screens = &screens;
    context.screenReader = &reader;
    context.queue = &queue;
    context.measurer = &measurer;
    context.engine = &engine;
    context.activeDelegate = &delegate;
  }

  TestConfig config;
  desk::FixedScreens screens{{{0, 0, 1280, 1024}}, {640, 512}};
  desk::FixedScreenReader reader;
  ManualMainQueue queue;
  FixedTextMeasurer measurer;
  RecordingEngine engine;
  RecordingDelegate delegate;
  // Declared last, so it is destroyed first, while the objects it points to still exist.
  CandidateContext context;
};

}  // namespace zanvo::candidates::testing

#endif  // ZANVO_ZANVOMAC3_CANDIDATES_TESTING_WINDOW_FIXTURE_H_
