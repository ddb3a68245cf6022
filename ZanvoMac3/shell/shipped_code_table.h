// A shipped code table imported by the input method itself: the plan switch
// to a code table that finds none chosen (a new user's 五笔 from the menu)
// gets the shipped "经典版 86 五笔" without a visit to the settings program.
//
// The import reads the shipped text (resource <table>.txt) into a copy of
// the template "codetable.database" beside the data folder's
// "mainCodeTable.database" and puts the copy in its place only when it is
// complete (tables::rebuildCodeTable): a failure leaves the old file.
//
// Thread-safety: call on the main thread; the import runs on `pool`, and
// `done` runs on `queue` with an empty text on success, else why it failed.
#ifndef ZANVO_ZANVOMAC3_SHELL_SHIPPED_CODE_TABLE_H_
#define ZANVO_ZANVOMAC3_SHELL_SHIPPED_CODE_TABLE_H_

#include <functional>
#include <string>

namespace zanvo {

class Executor;
class MainQueue;

namespace shell {

inline constexpr const char* kShippedWubi = "经典版 86 五笔";

using CodeTableImport =
    std::function<void(const std::string& table, std::function<void(const std::string& error)> done)>;

// Imports into `dataFolder` + "mainCodeTable.database".
CodeTableImport shippedCodeTableImport(std::string dataFolder, MainQueue& queue, Executor& pool);

// The same on the calling thread; empty on success, else why it failed.
std::string importShippedCodeTable(const std::string& table, const std::string& dataFolder);

}  // namespace shell
}  // namespace zanvo

#endif  // ZANVO_ZANVOMAC3_SHELL_SHIPPED_CODE_TABLE_H_
