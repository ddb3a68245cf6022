// Imports a main code table from its text form into a database the engine
// reads as "mainCodeTable.database", and an assist table into one it reads
// as "assist.database".
//
// Text form: UTF-8, one entry a line, TAB-separated: text, code, optional
// weight (lower ranks first). Lines end with LF, CR LF or CR. A line without
// a weight gets 1000000 + its line number, so the file's order is the
// candidate order. A line that is not 2 or 3 fields with a non-empty text and
// code stops the import; the rows before it stay, without the index.
//
// The database starts as a copy of the empty template (the resource
// "codetable.database"): table CodeTable ("Code", "Table", "Weight"); a
// complete import adds the index CodeTable_index on (Code, Table, Weight).
#ifndef ZANVO_TOOLS_HOST_CODE_TABLE_IMPORT_H_
#define ZANVO_TOOLS_HOST_CODE_TABLE_IMPORT_H_

#include <string>

namespace zanvo::host {

struct ImportResult {
  bool ok = false;
  long rows = 0;
  std::string error;  // empty when ok
};

// Copies `templatePath` to `databasePath` (replacing it) and imports the
// lines of `textPath` into it.
ImportResult importCodeTable(const std::string& textPath, const std::string& templatePath,
                             const std::string& databasePath);

// Assist tables: each line exactly text TAB code, both non-empty; any other
// line fails the import with no rows written. The database starts as a copy
// of the resource "assist.database"; it gets one TableCode row (text, code,
// 0) per text, whose code is its first one until a code of more than one
// character arrives (the last such one wins), and one CodeTable row (code,
// its texts run together in file order, 0) per code. `rows` counts both.
ImportResult importAssistTable(const std::string& textPath, const std::string& templatePath,
                               const std::string& databasePath);

}  // namespace zanvo::host

#endif  // ZANVO_TOOLS_HOST_CODE_TABLE_IMPORT_H_
