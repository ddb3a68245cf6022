// Builds the screen-reader tables "VoiceOverLib 2.plist" and
// "VoiceOverLib.plist" from the shipped vocabulary and language model.
//
//   build_voice_over_lib --vocab=zvo.vocab.bin --lm=zvo.binlm --out=resources
#include <iostream>

#include "engine/lattice/vocab.h"
#include "engine/slm/bin_lm.h"
#include "engine/utils/memory_buffer.h"
#include "tools/data/char_table.h"
#include "tools/data/tool_args.h"
#include "tools/data/voice_over_lib.h"

namespace zanvo::data {
namespace {

void run(const ToolArgs& args) {
  Vocab vocab(std::shared_ptr<MemoryBuffer>(mapFile(args.get("vocab"))));
  BinLM model(std::shared_ptr<MemoryBuffer>(mapFile(args.get("lm"))));
  std::vector<ScoredWord> words;
  words.reserve(vocab.size());
  for (int32_t id = 0; id < vocab.size(); ++id) {
    words.push_back({vocab.get(id), model.getUnigram(id).first});
  }
  const std::map<std::string, std::string> table = buildVoiceOverLib(words);
  const std::string out = args.get("out");
  writeStringPlist(table, out + "/VoiceOverLib 2.plist");
  writeStringPlist(voiceOverLibOldStyle(table), out + "/VoiceOverLib.plist");
  std::cout << "  screen-reader tables: " << table.size() << " characters\n";
}

}  // namespace
}  // namespace zanvo::data

int main(int argc, char** argv) {
  return zanvo::data::runTool("build_voice_over_lib", [&] {
    zanvo::data::run(zanvo::data::ToolArgs(argc, argv, {"vocab", "lm", "out"}));
  });
}
