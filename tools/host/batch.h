// The batch host: one key string per input line, one output line per input
// line:
//   <first candidate> TAB <total ms> TAB <slowest key ms>
// The keys of a line are typed one at a time and each key makes the full
// candidate query; the times are the wall-clock milliseconds of those
// queries (total and slowest), with three decimals. With `sentence`, each key
// runs the decoder's whole-sentence search instead and the first field is
// the decoder's best sentence for the line. With `learn`, the first
// candidate is then committed (Space, again while keys are left) and
// learned; otherwise the composition is dropped (Escape). An empty line gives
// an empty first field and zero times. A line without a candidate gives an
// empty first field.
#ifndef ZANVO_TOOLS_HOST_BATCH_H_
#define ZANVO_TOOLS_HOST_BATCH_H_

#include <istream>
#include <ostream>

namespace zanvo::host {

class EngineSession;

struct BatchOptions {
  bool learn = false;
  bool sentence = false;
};

// Runs every line of `in`; the number of lines run.
size_t runBatch(EngineSession& session, std::istream& in, std::ostream& out, const BatchOptions& options);

}  // namespace zanvo::host

#endif  // ZANVO_TOOLS_HOST_BATCH_H_
