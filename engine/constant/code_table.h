// CodeTable: the candidate record. Every candidate list of the engine and the
// input method is a list of shared references to these records.
//
// Equality and hash look only at `table` and `panelTable`: records that commit
// and show the same text are duplicates, whatever code, weight or source they
// carry. An absent panelTable differs from an empty one.
//
// Thread-safety: a record has no lock; it must not be mutated from two threads
// at once. FromType entries are immutable constants.
#ifndef ZANVO_ENGINE_CONSTANT_CODE_TABLE_H_
#define ZANVO_ENGINE_CONSTANT_CODE_TABLE_H_

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zanvo {

// The sources of a candidate. Entries are told apart by identity, never by
// rawValue: SJRQ and AUTO_COMP share the value 64.
enum class FromType : uint8_t {
  NONE,
  USER,
  MAIN,
  CUSTOM,
  EMOJI,
  ENGLISH,
  ASSISTED,
  SJRQ,
  AUTO_COMP,
  ENGLISH_THINK,
  ZPINYIN,
  FUTURE,
  ZANVO_ENGINE,
  TEXT_REPLACEMENT,
  CORRECTED,
  PASTEBOARD,
};

int32_t rawValue(FromType type);
std::string_view fromTypeName(FromType type);
// All 16 entries in declaration order.
std::span<const FromType> allFromTypes();
std::optional<FromType> fromTypeByName(std::string_view name);

// An insertion-ordered set of sources.
class FromSet {
 public:
  FromSet() = default;
  FromSet(std::initializer_list<FromType> types);

  // Adds `type` at the end unless it is already present.
  void insert(FromType type);
  bool contains(FromType type) const;
  void erase(FromType type);
  void clear() { items_.clear(); }
  bool empty() const { return items_.empty(); }
  size_t size() const { return items_.size(); }
  std::vector<FromType>::const_iterator begin() const { return items_.begin(); }
  std::vector<FromType>::const_iterator end() const { return items_.end(); }

  bool operator==(const FromSet& other) const = default;
  // "[USER, MAIN]"
  std::string toString() const;

 private:
  std::vector<FromType> items_;
};

class CodeTable {
 public:
  CodeTable() = default;
  CodeTable(std::string code, std::string table, int32_t weight = 0, bool isContact = false,
            FromSet from = {});

  // Marker weight: learning skips the record's own user-dictionary row.
  static constexpr int32_t kSkipOwnRowWeight = -1234;
  // The weight of a word pinned first for its code; heavier rows are pins too.
  static constexpr int32_t kPinnedWeight = 9999999;

  std::string code;
  std::string table;
  int32_t weight = 0;
  FromSet from;
  std::optional<std::string> panelTable;
  std::string assistedCode;
  std::string preAssistedCode;
  std::vector<std::string> pyList;
  int32_t rowid = 0;

  bool isContact() const { return isContact_; }

  // Splits a leading "[display]" off `table` into panelTable; a leading "#["
  // loses its "#" (the way to store a table that starts with "["). A table
  // that starts with "[" but has no "]" is left unchanged.
  void checkPanelWords();
  // Both code and table are non-empty.
  bool isValid() const;
  bool containsString(std::string_view text) const;
  bool containsString(const CodeTable& other) const;
  // A new record with the same fields and its own `from` set.
  std::shared_ptr<CodeTable> copy() const;

  bool operator==(const CodeTable& other) const;
  int32_t hashCode() const;
  std::string toString() const;

 private:
  bool isContact_ = false;
};

using CodeTablePtr = std::shared_ptr<CodeTable>;
using CodeTableList = std::vector<CodeTablePtr>;

inline CodeTablePtr makeCodeTable(std::string code, std::string table, int32_t weight = 0,
                                  bool isContact = false, FromSet from = {}) {
  return std::make_shared<CodeTable>(std::move(code), std::move(table), weight, isContact,
                                     std::move(from));
}

// Compares two lists record by record with the record equality.
bool sameRecords(const CodeTableList& a, const CodeTableList& b);

}  // namespace zanvo

template <>
struct std::hash<zanvo::CodeTable> {
  size_t operator()(const zanvo::CodeTable& ct) const noexcept {
    return static_cast<size_t>(static_cast<uint32_t>(ct.hashCode()));
  }
};

#endif  // ZANVO_ENGINE_CONSTANT_CODE_TABLE_H_
