/*
 * Rebuilds the data folder's mainCodeTable.database from a shipped text table. The blocking
 * function does the work and turns each handled failure into text. The asynchronous form runs it
 * as a pool job, then posts the resulting text to the queue, where the caller's callback receives
 * it.
 */
#include "ZanvoMac3/shell/shipped_code_table.h"

#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

#include "engine/utils/executor.h"
#include "engine/utils/resource_locator.h"
#include "platform/imhost/main_queue.h"
#include "tables/code_table_rebuild.h"

namespace zanvo::shell {

std::string importShippedCodeTable(const std::string& table, const std::string& dataFolder) {
  const auto text = ResourceLocator::pathForResource(table, "txt");
  const auto dbTemplate = ResourceLocator::pathForResource("codetable", "database");
  if (!text) return "the shipped table " + table + ".txt is missing from " + ResourceLocator::resourceDir();
  if (!dbTemplate) return "the template codetable.database is missing from " + ResourceLocator::resourceDir();
  // With an error_code this overload reports file system errors without throwing, which matters
  // because the call stands before the try block.
  std::error_code error;
  std::filesystem::create_directories(dataFolder, error);
  try {
    tables::SilentProgress progress;
    const tables::ImportOutcome outcome =
        tables::rebuildCodeTable(*text, *dbTemplate, dataFolder + "/mainCodeTable.database", false, progress);
    // A reported failure and an exception both become text that begins with the table's path, so
    // an empty result is left to mean success.
    if (!outcome.success) return *text + ": " + outcome.status;
  } catch (const std::exception& e) {
    return *text + ": " + e.what();
  }
  return {};
}

CodeTableImport shippedCodeTableImport(std::string dataFolder, MainQueue& queue, Executor& pool) {
  // The queue and the pool are held by reference and must outlive the returned function and its
  // jobs; the folder is copied into each job.
  return [dataFolder = std::move(dataFolder), &queue, &pool](const std::string& table,
                                                            std::function<void(const std::string&)> done) {
    pool.execute([dataFolder, table, &queue, done = std::move(done)]() mutable {
      std::string error = importShippedCodeTable(table, dataFolder);
      queue.post([done = std::move(done), error = std::move(error)] { done(error); });
    });
  };
}

}  // namespace zanvo::shell
