/*
 * Builds the SQL text for the extended word-list database: one CellsInfo table plus one word table
 * and one index for each syllable count from kFirstWordTable to kLastWordTable. wordTable() and
 * syllableColumns() supply the shared names, which keeps the create, index, drop and insert
 * statements in step.
 */
#include "tables/extended_schema.h"

namespace zanvo::tables::extended_schema {
namespace {

// For n = 2 and each = " int NOT NULL" this gives "p1" int NOT NULL,"p2" int NOT NULL. An empty
// each leaves the bare column list that the index needs.
std::string syllableColumns(int n, const char* each) {
  std::string out;
  for (int i = 1; i <= n; ++i) {
    if (i > 1) out += ",";
    out += "\"p" + std::to_string(i) + "\"" + each;
  }
  return out;
}

template <typename Make>
std::vector<std::string> perWordTable(Make make) {
  std::vector<std::string> out;
  for (int n = kFirstWordTable; n <= kLastWordTable; ++n) out.push_back(make(n));
  return out;
}

}  // namespace

std::string wordTable(int syllables) { return "w" + std::to_string(syllables); }

const std::vector<std::string>& creationBatch() {
  static const std::vector<std::string> batch = [] {
    std::vector<std::string> out = {
        "CREATE TABLE IF NOT EXISTS CellsInfo (\"CellName\" VARCHAR NOT NULL, \"CellID\" integer NOT NULL, "
        "\"CellRowCount\" INTEGER NOT NULL DEFAULT 0);"};
    for (std::string& s : perWordTable([](int n) {
           return "CREATE TABLE IF NOT EXISTS " + wordTable(n) + " (" + syllableColumns(n, " int NOT NULL") +
                  ",\"Word\" VARCHAR NOT NULL,\"Weight\" double NOT NULL,\"CellID\" integer NOT NULL);";
         })) {
      out.push_back(std::move(s));
    }
    return out;
  }();
  return batch;
}

// The syllable columns lead and the weight comes last, descending, so entries with equal syllables
// lie in the index from heaviest to lightest.
const std::vector<std::string>& indexBatch() {
  static const std::vector<std::string> batch = perWordTable([](int n) {
    return "CREATE INDEX IF NOT EXISTS " + wordTable(n) + "_index ON " + wordTable(n) + " (" + syllableColumns(n, "") +
           ", \"Weight\" desc);";
  });
  return batch;
}

// There is no IF EXISTS here, so a statement fails when its index is absent.
const std::vector<std::string>& dropBatch() {
  static const std::vector<std::string> batch =
      perWordTable([](int n) { return "DROP INDEX " + wordTable(n) + "_index;"; });
  return batch;
}

// For 2 syllables the result is "insert into w2 values (?,?,?,?,?)". No columns are named, so
// values must be bound in table order: the syllables, then Word, Weight and CellID.
std::string insertWord(int syllables) {
  std::string out = "insert into " + wordTable(syllables) + " values (";
  for (int i = 0; i < syllables; ++i) out += "?,";
  return out + "?,?,?)";
}

}  // namespace zanvo::tables::extended_schema
