// The empty databases that ship as templates:
// - custom.db, the custom phrases, seeded into the user's data folder when
//   it has none: CodeTable ("Code", "Table", "Weight", "isContact") with
//   CodeTable_index, schema version (user_version) 1;
// - codetable.database, copied before a main code table is imported:
//   CodeTable ("Code", "Table", "Weight") without index (the importer adds
//   CodeTable_index after its last row);
// - assist.database, copied before an assist-code table is imported:
//   CodeTable ("Code", "Table", "Weight") and TableCode ("Table", "Code",
//   "Weight"), indexed on the columns the lookups search.
// The importers insert rows by position, so the column order is fixed.
#ifndef ZANVO_TOOLS_DATA_TEMPLATES_H_
#define ZANVO_TOOLS_DATA_TEMPLATES_H_

#include <string>

namespace zanvo::data {

void writeCustomTemplate(const std::string& path);
void writeCodeTableTemplate(const std::string& path);
void writeAssistTemplate(const std::string& path);

}  // namespace zanvo::data

#endif  // ZANVO_TOOLS_DATA_TEMPLATES_H_
