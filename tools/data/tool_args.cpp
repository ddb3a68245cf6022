#include "tools/data/tool_args.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <stdexcept>

namespace zanvo::data {

ToolArgs::ToolArgs(int argc, char** argv, std::initializer_list<const char*> known) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    size_t eq = arg.find('=');
    if (arg.rfind("--", 0) != 0 || eq == std::string::npos) {
      throw std::invalid_argument("expected --name=value, got \"" + arg + "\"");
    }
    std::string name = arg.substr(2, eq - 2);
    if (std::none_of(known.begin(), known.end(), [&](const char* k) { return name == k; })) {
      throw std::invalid_argument("unknown option --" + name);
    }
    values_[name] = arg.substr(eq + 1);
  }
}

const std::string& ToolArgs::get(const std::string& name) const {
  auto it = values_.find(name);
  if (it == values_.end()) throw std::invalid_argument("missing option --" + name);
  return it->second;
}

std::string ToolArgs::get(const std::string& name, const std::string& fallback) const {
  auto it = values_.find(name);
  return it == values_.end() ? fallback : it->second;
}

int runTool(const char* program, const std::function<void()>& body) {
  try {
    body();
    return 0;
  } catch (const std::exception& e) {
    std::cerr << program << ": " << e.what() << "\n";
    return 1;
  }
}

}  // namespace zanvo::data
