// A process that the configuration durability test starts and kills: it
// loads the settings of a data folder and then saves them over and over,
// each time with a counter one higher in all three files ("FontSize" and
// "CandidateFontName" of "config.plist", "~" of "PunctuationMapping.plist",
// "com.example.counter" of "silence.plist"). It reports each value on its
// standard output once it is on disk:
//   loaded <n>   after the load (and the save that ends it)
//   saved <n>    after each save
//
//   config_save_helper <data home> <documents folder>
#include <cstdio>
#include <string>

#include "config/app_config_manager.h"

namespace {

bool report(const char* what, int value) {
  return std::printf("%s %d\n", what, value) > 0 && std::fflush(stdout) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <data home> <documents folder>\n", argv[0]);
    return 2;
  }
  zanvo::AppConfigManager config(zanvo::PlatformPaths{argv[1], argv[2]});
  config.loadConfig();
  if (!report("loaded", config.fontSize())) return 1;
  // Bounded, and over as soon as the test stops reading.
  for (int i = 0; i < 100000; ++i) {
    const int value = config.fontSize() + 1;
    config.setFontSize(value);
    config.setCandidateFontName("font-" + std::to_string(value));
    auto punctuation = config.puncMapDict();
    punctuation["~"] = std::to_string(value);
    config.setPuncMapDict(punctuation);
    auto silence = config.silenceDict();
    silence["com.example.counter"] = std::to_string(value);
    config.setSilenceDict(silence);
    config.saveConfig();
    if (!report("saved", value)) return 1;
  }
  return 0;
}
