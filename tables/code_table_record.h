// CodeTable: the settings program's row record of custom.db, separate from
// the engine's candidate record of the same name. The phrase tables use
// code, table, weight, isContact and rowid; the other fields keep their
// defaults. Two records are equal when their `table` and `panelTable` are
// (both absent, or both present and equal); the hash agrees.
//
// CodeTableFromType: an option set of a record's sources; the settings
// program names no member and stores none (custom.db has no column for it).
//
// Thread-safety: plain values.
#ifndef ZANVO_TABLES_CODE_TABLE_RECORD_H_
#define ZANVO_TABLES_CODE_TABLE_RECORD_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace zanvo::tables {

struct CodeTableFromType {
  int64_t rawValue = 0;

  CodeTableFromType() = default;
  explicit CodeTableFromType(int64_t raw) : rawValue(raw) {}
  // The union of the members.
  CodeTableFromType(std::initializer_list<CodeTableFromType> members) {
    for (const auto& m : members) rawValue |= m.rawValue;
  }
  bool isEmpty() const { return rawValue == 0; }
  bool contains(CodeTableFromType m) const { return (rawValue & m.rawValue) == m.rawValue; }
  bool operator==(const CodeTableFromType&) const = default;
};

struct CodeTable {
  bool isContact = false;
  std::string code;
  std::string table;
  std::optional<std::string> panelTable;
  double weight = 0;
  CodeTableFromType from;
  std::string assistedCode;
  std::string preAssistedCode;
  std::vector<std::string> pyList;
  // custom.db's rowid of the row; 0 until written.
  int64_t rowid = 0;

  bool operator==(const CodeTable& other) const {
    return table == other.table && panelTable == other.panelTable;
  }
};

}  // namespace zanvo::tables

template <>
struct std::hash<zanvo::tables::CodeTable> {
  size_t operator()(const zanvo::tables::CodeTable& r) const noexcept {
    size_t h = std::hash<std::string>{}(r.table);
    const size_t panel = r.panelTable ? std::hash<std::string>{}(*r.panelTable) * 31 + 1 : 0;
    return h ^ (panel + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
  }
};

#endif  // ZANVO_TABLES_CODE_TABLE_RECORD_H_
