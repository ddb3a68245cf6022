// Imports a main code table from its text form into a database the engine
// reads as "mainCodeTable.database".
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
//
// The import is built in "<database>.import-<pid>" beside the database and
// renamed over it when done, so that the database path holds the old file or
// a finished import, never a part: a process killed meanwhile leaves only
// its temporary file, which the next import removes.
#ifndef ZANVO_TOOLS_HOST_CODE_TABLE_IMPORT_H_
#define ZANVO_TOOLS_HOST_CODE_TABLE_IMPORT_H_

#include <string>

namespace zanvo::host {

struct ImportResult {
  bool ok = false;
  long rows = 0;
  std::string error;  // empty when ok
};

// Imports the lines of `textPath` into a copy of `templatePath` that then
// replaces `databasePath`. An error before the first row leaves
// `databasePath` as it was.
ImportResult importCodeTable(const std::string& textPath, const std::string& templatePath,
                             const std::string& databasePath);

}  // namespace zanvo::host

#endif  // ZANVO_TOOLS_HOST_CODE_TABLE_IMPORT_H_
