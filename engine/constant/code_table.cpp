/*
 * Implements the source tags and the candidate record. One constexpr array, indexed by the
 * enumerator's number, supplies each source's name and raw value, as well as the list of all
 * sources. FromSet prints its members through that array, and a record prints its sources through
 * FromSet. Record equality and hash read the same two fields, and sameRecords applies that
 * equality to whole lists.
 */
#include "engine/constant/code_table.h"

#include <algorithm>
#include <array>

#include "engine/constant/value_hash.h"

namespace zanvo {
namespace {

struct FromTypeInfo {
  FromType type;
  std::string_view name;
  int32_t raw;
};

// Rows must stand in the enum's declaration order: rawValue and fromTypeName index by the
// enumerator's number and never look at `type`. AUTO_COMP is enumerator 8, so it must be row 8.
constexpr std::array<FromTypeInfo, 16> kFromTypes = {{
    {FromType::NONE, "NONE", 0},
    {FromType::USER, "USER", 1},
    {FromType::MAIN, "MAIN", 2},
    {FromType::CUSTOM, "CUSTOM", 4},
    {FromType::EMOJI, "EMOJI", 8},
    {FromType::ENGLISH, "ENGLISH", 16},
    {FromType::ASSISTED, "ASSISTED", 32},
    {FromType::SJRQ, "SJRQ", 64},
    {FromType::AUTO_COMP, "AUTO_COMP", 64},
    {FromType::ENGLISH_THINK, "ENGLISH_THINK", 128},
    {FromType::ZPINYIN, "ZPINYIN", 256},
    {FromType::FUTURE, "FUTURE", 512},
    {FromType::ZANVO_ENGINE, "ZANVO_ENGINE", 1024},
    {FromType::TEXT_REPLACEMENT, "TEXT_REPLACEMENT", 2048},
    {FromType::CORRECTED, "CORRECTED", 4096},
    {FromType::PASTEBOARD, "PASTEBOARD", 32768},
}};

constexpr std::array<FromType, 16> kAllFromTypes = [] {
  std::array<FromType, 16> all{};
  for (size_t i = 0; i < kFromTypes.size(); ++i) all[i] = kFromTypes[i].type;
  return all;
}();

}  // namespace

int32_t rawValue(FromType type) { return kFromTypes[static_cast<size_t>(type)].raw; }

std::string_view fromTypeName(FromType type) {
  return kFromTypes[static_cast<size_t>(type)].name;
}

std::span<const FromType> allFromTypes() { return kAllFromTypes; }

// Exact, case-sensitive search over the names, which are unique. The raw value could not serve as
// a key, since 64 stands for two entries.
std::optional<FromType> fromTypeByName(std::string_view name) {
  for (const auto& info : kFromTypes) {
    if (info.name == name) return info.type;
  }
  return std::nullopt;
}

FromSet::FromSet(std::initializer_list<FromType> types) {
  for (FromType t : types) insert(t);
}

// The linear scan keeps first-insertion order. The defaulted equality compares the vectors, so
// {USER, MAIN} and {MAIN, USER} are unequal.
void FromSet::insert(FromType type) {
  if (!contains(type)) items_.push_back(type);
}

bool FromSet::contains(FromType type) const {
  return std::find(items_.begin(), items_.end(), type) != items_.end();
}

void FromSet::erase(FromType type) {
  items_.erase(std::remove(items_.begin(), items_.end(), type), items_.end());
}

std::string FromSet::toString() const {
  std::vector<std::string> names;
  names.reserve(items_.size());
  for (FromType t : items_) names.emplace_back(fromTypeName(t));
  return listText(names);
}

CodeTable::CodeTable(std::string code, std::string table, int32_t weight, bool isContact,
                     FromSet from)
    : code(std::move(code)),
      table(std::move(table)),
      weight(weight),
      from(std::move(from)),
      isContact_(isContact) {}

// Each call strips one level, so repeating it changes the record again: "#[a]b" becomes "[a]b",
// and a second call would split that into "[a]" and "b".
void CodeTable::checkPanelWords() {
  if (table.starts_with("[")) {
    size_t close = table.find(']');
    // Without a closing bracket there is no display text to split off; an
    // empty panelTable would show a blank cell.
    if (close == std::string::npos) return;
    // The display part keeps its brackets and must be copied before `table` is overwritten. Only
    // the first ']' counts, and "[a]" leaves an empty table, which makes the record invalid.
    panelTable = table.substr(0, close + 1);
    table = table.substr(close + 1);
  } else if (table.starts_with("#[")) {
    table.erase(0, 1);
  }
}

bool CodeTable::isValid() const { return !table.empty() && !code.empty(); }

bool CodeTable::containsString(std::string_view text) const {
  return table.find(text) != std::string::npos;
}

bool CodeTable::containsString(const CodeTable& other) const {
  return containsString(std::string_view(other.table));
}

std::shared_ptr<CodeTable> CodeTable::copy() const { return std::make_shared<CodeTable>(*this); }

bool CodeTable::operator==(const CodeTable& other) const {
  return table == other.table && panelTable == other.panelTable;
}

// Unsigned arithmetic lets the product wrap, where signed overflow would be undefined.
int32_t CodeTable::hashCode() const {
  uint32_t h = static_cast<uint32_t>(hashText(std::string_view(table))) * 31u +
               static_cast<uint32_t>(hashText(panelTable));
  return static_cast<int32_t>(h);
}

std::string CodeTable::toString() const {
  std::string out = "CodeTable(code='" + code + "', table='" + table +
                    "', weight=" + std::to_string(weight) +
                    ", isContact=" + (isContact_ ? "true" : "false") + ", from=" + from.toString() +
                    ", panelTable=" + (panelTable ? *panelTable : "null") + ", assistedCode='" +
                    assistedCode + "', preAssistedCode='" + preAssistedCode +
                    "', pyList=" + listText(pyList) + ", rowid=" + std::to_string(rowid) + ")";
  return out;
}

bool sameRecords(const CodeTableList& a, const CodeTableList& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Pointer comparison settles a shared record and two nulls; past it, a single null means
    // unequal, and both pointers are checked before being dereferenced.
    if (a[i] == b[i]) continue;
    if (!a[i] || !b[i] || !(*a[i] == *b[i])) return false;
  }
  return true;
}

}  // namespace zanvo
