// Shared start of the data-build programs: "--name=value" options and the
// report of a failure.
#ifndef ZANVO_TOOLS_DATA_TOOL_ARGS_H_
#define ZANVO_TOOLS_DATA_TOOL_ARGS_H_

#include <functional>
#include <map>
#include <string>

namespace zanvo::data {

class ToolArgs {
 public:
  // Fails with std::invalid_argument on an argument not of the form
  // --name=value or a name not in `known`.
  ToolArgs(int argc, char** argv, std::initializer_list<const char*> known);
  // The value of --name; fails with std::invalid_argument when it is absent.
  const std::string& get(const std::string& name) const;
  // The value of --name, or `fallback` when it is absent.
  std::string get(const std::string& name, const std::string& fallback) const;

 private:
  std::map<std::string, std::string> values_;
};

// Runs `body`; prints "<program>: <error>" and returns 1 when it throws.
int runTool(const char* program, const std::function<void()>& body);

}  // namespace zanvo::data

#endif  // ZANVO_TOOLS_DATA_TOOL_ARGS_H_
