// The interactive host: a line of committed text, the buffer and its ranked
// candidates with their sources, redrawn after every key.
//
// Keys:
//   a-z, A-Z, '       type into the buffer (the query runs at once)
//   1-9               choose that candidate of the page
//   Space             choose the page's first candidate
//   - =  (or , .)     previous and next page of nine
//   Enter             commit the typed letters as they are
//   Backspace         delete the buffer's last key, else the last committed
//                     character
//   Escape            drop the buffer
//   Tab               the next input plan (full pinyin, each double-pinyin
//                     scheme, Wubi); drops the buffer
//   Ctrl-C, Ctrl-D    quit
// With an empty buffer the other printable keys are committed as they are.
#ifndef ZANVO_TOOLS_HOST_INTERACTIVE_H_
#define ZANVO_TOOLS_HOST_INTERACTIVE_H_

#include <string>
#include <vector>

#include "tools/host/composition.h"
#include "tools/host/input_plan.h"
#include "tools/host/terminal.h"

namespace zanvo::host {

class EngineSession;

class InteractiveHost {
 public:
  static constexpr size_t kPageSize = 9;

  explicit InteractiveHost(EngineSession& session);

  // Acts on one key; false when the key ends the session.
  bool handle(const Key& key);
  // The whole screen for the current state (ANSI: clear, then lines).
  std::string render() const;

  const std::string& committed() const { return committed_; }
  const Composition& composition() const { return composition_; }

 private:
  void commit(const std::string& text);
  void choose(size_t indexOnPage);
  void nextPlan();

  EngineSession& session_;
  Composition composition_;
  std::vector<InputPlan> plans_;
  std::string committed_;
  size_t page_ = 0;
  std::string message_;
};

// Runs the host on the terminal of standard input until the user quits.
// Returns the process's exit code.
int runInteractive(EngineSession& session);

}  // namespace zanvo::host

#endif  // ZANVO_TOOLS_HOST_INTERACTIVE_H_
