/*
 * Turns the argument list into a HostOptions or the text of the first error met, and holds the
 * help text. Parsing is one pass from left to right, followed by checks on options that depend on
 * each other. The help text is written by hand, so a new option has to be added in both functions.
 */
#include "tools/host/host_options.h"

namespace zanvo::host {

std::variant<HostOptions, std::string> parseHostOptions(const std::vector<std::string>& args) {
  HostOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Gives the value of the current option in either form. "--plan=wubi" yields "wubi" and
    // "--plan=" an empty string; "--plan" followed by "wubi" yields the next argument and moves i
    // past it, so the loop does not read it as an option. A bare option at the end of the list
    // yields none. Callers reject none and empty alike.
    auto value = [&](const std::string& name) -> std::optional<std::string> {
      const std::string prefix = name + "=";
      if (arg.rfind(prefix, 0) == 0) return arg.substr(prefix.size());
      if (arg == name && i + 1 < args.size()) return args[++i];
      return std::nullopt;
    };
    // Requires the whole name or the name and "=", so "--planx" is not taken for "--plan" and ends
    // up as an unknown argument.
    auto isOption = [&](const std::string& name) { return arg == name || arg.rfind(name + "=", 0) == 0; };

    if (arg == "--batch") {
      options.batch = true;
    } else if (arg == "--learn") {
      options.learn = true;
    } else if (arg == "--sentence") {
      options.sentence = true;
    } else if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (isOption("--plan")) {
      auto v = value("--plan");
      if (!v || v->empty()) return "--plan needs a value";
      options.plan = *v;
    } else if (isOption("--assist")) {
      auto v = value("--assist");
      if (!v || v->empty()) return "--assist needs a value";
      options.assist = *v;
    } else if (isOption("--data-dir")) {
      auto v = value("--data-dir");
      if (!v || v->empty()) return "--data-dir needs a value";
      options.dataDir = *v;
    } else {
      return "unknown argument: " + arg;
    }
  }
  // Checked after the loop so that order does not matter: "--learn --batch" passes just as
  // "--batch --learn" does. With both --learn and --sentence but no --batch, the message names
  // --learn.
  if (!options.batch && (options.learn || options.sentence)) {
    return std::string(options.learn ? "--learn" : "--sentence") + " works with --batch only";
  }
  if (options.learn && options.sentence) return "--learn and --sentence do not go together";
  return options;
}

std::string hostUsage() {
  return "usage: zanvo-host [--plan PLAN] [--assist TABLE] [--data-dir DIR]\n"
         "       zanvo-host --batch [--plan PLAN] [--assist TABLE] [--data-dir DIR] [--learn] [--sentence]\n"
         "\n"
         "Drives the engine as the input method does. Interactive on a terminal:\n"
         "type letters, choose a candidate by its number or Space, Backspace and\n"
         "Escape edit, Tab switches the plan, Ctrl-C or Ctrl-D quits.\n"
         "\n"
         "--batch     read one key string per line; print the first candidate, the\n"
         "            total milliseconds and the slowest key's milliseconds\n"
         "--plan      quanpin, a double-pinyin scheme name (e.g. 自然码), wubi or\n"
         "            table: and a shipped code table's name (e.g. table:自然码)\n"
         "--assist    a shipped assist table for a double-pinyin plan (e.g. 自然码辅码)\n"
         "--data-dir  base folder of the user's data (like XDG_DATA_HOME); default:\n"
         "            the user's own interactively, a temporary one in batch\n"
         "--learn     commit and learn the first candidate of each line (batch)\n"
         "--sentence  print the decoder's best sentence instead (batch)\n";
}

}  // namespace zanvo::host
