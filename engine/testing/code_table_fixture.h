// Main code tables for tests and benchmarks: a code-table text file (one
// entry a line: text TAB code, optionally TAB weight) written into a
// "mainCodeTable.database" of the settings program's layout:
//   CodeTable("Code" TEXT, "Table" TEXT, "Weight" INTEGER)
//   CodeTable_index ON CodeTable(Code, Table, Weight)
// A line without a weight gets 1000000 + its line number, so the file's
// order is the candidates' order.
#ifndef ZANVO_ENGINE_TESTING_CODE_TABLE_FIXTURE_H_
#define ZANVO_ENGINE_TESTING_CODE_TABLE_FIXTURE_H_

#include <cstddef>
#include <filesystem>

namespace zanvo::testing {

// Creates `database` from the text table at `text`; answers the rows
// written. Throws std::runtime_error when either file fails or a line is
// malformed (not 2 or 3 fields, an empty text or code).
size_t importCodeTable(const std::filesystem::path& text, const std::filesystem::path& database);

}  // namespace zanvo::testing

#endif  // ZANVO_ENGINE_TESTING_CODE_TABLE_FIXTURE_H_
