// Small SQLite files for tests, written and read with SQLite directly (not
// through the engine's client), so that a test states a file's exact schema
// and checks what the engine stored.
#ifndef ZANVO_ENGINE_TESTING_SQLITE_FIXTURE_H_
#define ZANVO_ENGINE_TESTING_SQLITE_FIXTURE_H_

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/testing/fake_config.h"
#include "engine/testing/scoped_env.h"
#include "engine/testing/test_env.h"

namespace zanvo::testing {

// Runs each statement on the file (created when missing); throws
// std::runtime_error with SQLite's message when one fails.
void runSql(const std::filesystem::path& file, const std::vector<std::string>& statements);

// Every row of a query, each value as text ("NULL" for NULL).
using Rows = std::vector<std::vector<std::string>>;
Rows queryRows(const std::filesystem::path& file, const std::string& sql);

// A data folder and a resource folder of their own for one test: sets
// XDG_DATA_HOME and ZANVO_RESOURCES while it lives. Not thread-safe to build
// or destroy while other threads read the environment.
class DataFolders {
 public:
  DataFolders();

  // The data folder's file: <XDG_DATA_HOME>/ZanvoMac3/<name>.
  std::filesystem::path dataFile(const std::string& name) const;
  // The resource folder's file.
  std::filesystem::path resourceFile(const std::string& name) const;

  const std::filesystem::path& dataHome() const { return dataHome_.path(); }

 private:
  ScratchDir dataHome_;
  ScratchDir resources_;
  ScopedEnv dataEnv_;
  ScopedEnv resourceEnv_;
};

}  // namespace zanvo::testing

#endif  // ZANVO_ENGINE_TESTING_SQLITE_FIXTURE_H_
