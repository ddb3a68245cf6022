// The command line of zanvo-host.
//
//   zanvo-host [--plan PLAN] [--assist TABLE] [--data-dir DIR]    interactive
//   zanvo-host --batch [--plan PLAN] [--assist TABLE] [--data-dir DIR] [--learn] [--sentence]
//
// PLAN is "quanpin", the name of a double-pinyin scheme (the file name of a
// shipped scheme list without ".plist", e.g. "自然码"), "wubi" or "table:"
// and the name of another shipped code table (e.g. "table:自然码"). TABLE is
// the name of a shipped assist table (e.g. "自然码辅码"), for a
// double-pinyin plan. DIR is the
// base folder of the user's data, like $XDG_DATA_HOME: the databases live in
// DIR/ZanvoMac3/. Without --data-dir the interactive host uses the user's own
// folder and the batch host a fresh temporary one, removed at exit.
#ifndef ZANVO_TOOLS_HOST_HOST_OPTIONS_H_
#define ZANVO_TOOLS_HOST_HOST_OPTIONS_H_

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zanvo::host {

struct HostOptions {
  bool batch = false;
  std::optional<std::string> plan;     // none: the plan of the configuration
  std::optional<std::string> assist;   // none: the configuration's assist setting
  std::optional<std::string> dataDir;  // none: see the top of this file
  bool learn = false;                  // batch only
  bool sentence = false;               // batch only
  bool help = false;
};

// The options, or the text of the first error.
std::variant<HostOptions, std::string> parseHostOptions(const std::vector<std::string>& args);

std::string hostUsage();

}  // namespace zanvo::host

#endif  // ZANVO_TOOLS_HOST_HOST_OPTIONS_H_
