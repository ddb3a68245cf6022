// zanvo-host: drives the engine as the input method does, interactively on a
// terminal or in batch over key strings (see host_options.h, batch.h and
// interactive.h).
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "platform/platform_paths.h"
#include "tools/host/batch.h"
#include "tools/host/engine_session.h"
#include "tools/host/host_options.h"
#include "tools/host/input_plan.h"
#include "tools/host/interactive.h"

namespace {

using namespace zanvo::host;

// A fresh folder below $TMPDIR, removed with everything in it at the end.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/zanvo-host.XXXXXX";
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TemporaryFolder() {
    std::error_code error;
    if (!path_.empty()) std::filesystem::remove_all(path_, error);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

int fail(const std::string& message) {
  std::fprintf(stderr, "zanvo-host: %s\n", message.c_str());
  return 2;
}

int run(const HostOptions& options) {
  SessionSetup setup;
  const auto paths = zanvo::PlatformPaths::fromEnvironment();
  setup.documentsDir = paths.documentsDir;
  if (options.plan) {
    setup.plan = findPlan(*options.plan);
    if (!setup.plan) {
      std::string known;
      for (const auto& plan : allPlans()) known += " " + plan.label();
      return fail("unknown plan \"" + *options.plan + "\"; the plans are:" + known);
    }
  }
  if (options.assist) {
    const auto tables = shippedAssistTableNames();
    if (std::find(tables.begin(), tables.end(), *options.assist) == tables.end()) {
      std::string known;
      for (const auto& name : tables) known += " " + name;
      return fail("unknown assist table \"" + *options.assist + "\"; the assist tables are:" + known);
    }
    setup.assist = options.assist;
  }
  if (!options.batch && !::isatty(STDIN_FILENO)) {
    return fail("standard input is not a terminal; use --batch to read key strings from it");
  }

  std::optional<TemporaryFolder> scratch;
  if (options.dataDir) {
    setup.dataHome = *options.dataDir;
  } else if (options.batch) {
    scratch.emplace();
    if (scratch->path().empty()) return fail("cannot create a temporary data folder");
    setup.dataHome = scratch->path();
  } else {
    setup.dataHome = paths.dataHome;
  }
  if (setup.dataHome.empty()) return fail("no data folder: set XDG_DATA_HOME or HOME, or give --data-dir");

  auto session = EngineSession::start(setup);
  if (options.batch) {
    for (const auto& note : session->takeNotes()) std::fprintf(stderr, "zanvo-host: %s\n", note.c_str());
    if (options.sentence && session->plan().kind == InputPlan::Kind::CodeTable) {
      return fail("--sentence needs a pinyin plan");
    }
    std::ios::sync_with_stdio(false);
    runBatch(*session, std::cin, std::cout, {options.learn, options.sentence});
    return std::cout.good() ? 0 : 1;
  }
  return runInteractive(*session);
}

}  // namespace

int main(int argc, char** argv) {
  auto parsed = parseHostOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (auto* error = std::get_if<std::string>(&parsed)) {
    std::fprintf(stderr, "zanvo-host: %s\n\n%s", error->c_str(), hostUsage().c_str());
    return 2;
  }
  const auto& options = std::get<HostOptions>(parsed);
  if (options.help) {
    std::fputs(hostUsage().c_str(), stdout);
    return 0;
  }
  try {
    return run(options);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}
