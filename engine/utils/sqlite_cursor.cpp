/*
 * Steps a prepared SQLite statement to its end, copies its rows into memory as variants, and
 * answers typed reads from that copy. copyRows() builds the cursor, the two move methods set
 * position_, and the getters that take a column index fetch their value through valueAt(), which
 * does the bounds checks. Each getter then converts from whichever kind is stored; a value that
 * does not convert gives zero or nothing instead of an error. Since the rows are owned here, reads
 * never go back to the statement.
 */
#include "engine/utils/sqlite_cursor.h"

#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace zanvo {
namespace {

// The whole text as a number of type T: for integers an optional sign and
// digits only, within T's range; nothing when it does not parse.
template <class T>
std::optional<T> parseNumber(std::string_view text) {
  // std::from_chars takes a leading minus but no plus, so the plus is removed by hand.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    // Without this check "+-5" would lose its plus and parse as -5.
    if (text.empty() || text.front() == '-') return std::nullopt;
  }
  T value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Both checks are needed: `ec` reports no number or one out of range, while `end` catches
  // leftovers. Read as an integer, "2.0" stops at the dot and is refused.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Truncates toward zero and clamps to I; NaN gives 0.
template <class I>
I clampToInteger(double d) {
  // NaN fails both comparisons below and would reach the cast, which is undefined for it.
  if (std::isnan(d)) return 0;
  // 2^(digits) is exact in a double; it is one past I's maximum.
  constexpr double kLimit = static_cast<double>(uint64_t{1} << std::numeric_limits<I>::digits);
  // The test is >= because int64_t's maximum, 2^63 - 1, has no exact double. Anything below kLimit
  // truncates to a value that fits.
  if (d >= kLimit) return std::numeric_limits<I>::max();
  if (d <= -kLimit) return std::numeric_limits<I>::min();
  return static_cast<I>(std::trunc(d));
}

// Shortest text that reads back as `d`, with ".0" on whole numbers the way
// SQLite writes reals.
std::string realText(double d) {
  // The longest shortest-form double takes 24 characters, so 32 are enough.
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
  std::string text(buf, ec == std::errc() ? end : buf);
  // 2.0 is written as "2" and becomes "2.0"; 1e20 is written as "1e+20" and stays. Infinity and
  // NaN get no suffix.
  if (std::isfinite(d) && text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

BundledSQLiteCursorImpl::Value copyColumn(sqlite3_stmt* statement, int i) {
  // The type must be read first: sqlite3_column_text() may convert the value in place, after which
  // its type is undefined.
  int type = sqlite3_column_type(statement, i);
  if (type == SQLITE_NULL) return std::monostate{};
  // Integers, reals and blobs also take this path and are stored as text. The byte count is asked
  // for after the conversion, so it is the length of the text, and embedded zero bytes are kept.
  if (const unsigned char* text = sqlite3_column_text(statement, i)) {
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<size_t>(sqlite3_column_bytes(statement, i)));
  }
  // Reading as text fails only when SQLite runs out of memory.
  switch (type) {
    case SQLITE_INTEGER:
      return static_cast<int64_t>(sqlite3_column_int64(statement, i));
    case SQLITE_FLOAT:
      return sqlite3_column_double(statement, i);
    case SQLITE_BLOB: {
      auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(statement, i));
      int size = sqlite3_column_bytes(statement, i);
      // SQLite returns a null pointer for an empty blob, so null with size 0 is a real, empty
      // value; null with a size is a failed read.
      if (data || size == 0) return SQLiteBytes(data, data + size);
      return std::monostate{};
    }
    default:
      return std::monostate{};
  }
}

}  // namespace

// valueAt() checks a column index against columnNames_ and not against the row, so a shorter row
// would be read past its end.
BundledSQLiteCursorImpl::BundledSQLiteCursorImpl(std::vector<std::string> columnNames,
                                                 std::vector<Row> rows)
    : columnNames_(std::move(columnNames)), rows_(std::move(rows)) {}

std::unique_ptr<BundledSQLiteCursorImpl> BundledSQLiteCursorImpl::copyRows(
    sqlite3_stmt* statement, bool* stepFailed) {
  // Cleared up front, so the flag is also false when null is returned below; callers must test the
  // pointer as well.
  if (stepFailed) *stepFailed = false;
  int columns = sqlite3_column_count(statement);
  std::vector<std::string> names;
  names.reserve(static_cast<size_t>(columns));
  for (int i = 0; i < columns; ++i) {
    const char* name = sqlite3_column_name(statement, i);
    if (!name) return nullptr;
    names.emplace_back(name);
  }
  std::vector<Row> rows;
  for (;;) {
    int rc = sqlite3_step(statement);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) {
      // A busy database or an unreadable value: no rows rather than some.
      rows.clear();
      // With the rows cleared, this flag is what tells a failed query from one that matched
      // nothing.
      if (stepFailed) *stepFailed = true;
      break;
    }
    Row row;
    row.reserve(static_cast<size_t>(columns));
    // Pointers from SQLite's column calls last only until the next step, so the values are copied
    // before the loop goes on.
    for (int i = 0; i < columns; ++i) row.push_back(copyColumn(statement, i));
    rows.push_back(std::move(row));
  }
  return std::make_unique<BundledSQLiteCursorImpl>(std::move(names), std::move(rows));
}

// The column names survive. With count() at 0, valueAt() throws for any position and both moves
// return false.
void BundledSQLiteCursorImpl::close() { rows_.clear(); }

int32_t BundledSQLiteCursorImpl::columnCount() const {
  return static_cast<int32_t>(columnNames_.size());
}

const std::vector<std::string>& BundledSQLiteCursorImpl::columnNames() const {
  return columnNames_;
}

int32_t BundledSQLiteCursorImpl::count() const { return static_cast<int32_t>(rows_.size()); }

// The position is checked before the column, so a bad position is the one reported when both are
// wrong. The reference points into rows_ and ends with close().
const BundledSQLiteCursorImpl::Value& BundledSQLiteCursorImpl::valueAt(int32_t columnIndex) const {
  if (position_ < 0 || position_ >= count()) {
    throw std::out_of_range("Cursor position out of bounds: " + std::to_string(position_));
  }
  if (columnIndex < 0 || columnIndex >= columnCount()) {
    throw std::out_of_range("Column index out of range: " + std::to_string(columnIndex));
  }
  return rows_[static_cast<size_t>(position_)][static_cast<size_t>(columnIndex)];
}

// Gives stored bytes only; text is not turned into bytes, although getString() converts the other
// way.
std::optional<SQLiteBytes> BundledSQLiteCursorImpl::getBlob(int32_t columnIndex) const {
  if (auto* bytes = std::get_if<SQLiteBytes>(&valueAt(columnIndex))) return *bytes;
  return std::nullopt;
}

int32_t BundledSQLiteCursorImpl::getColumnIndex(const std::string& columnName) const {
  for (size_t i = 0; i < columnNames_.size(); ++i) {
    if (columnNames_[i] == columnName) return static_cast<int32_t>(i);
  }
  return -1;
}

// None, bytes and unparsable text all read as 0.0; use isNull() to tell none from a real zero.
double BundledSQLiteCursorImpl::getDouble(int32_t columnIndex) const {
  const Value& v = valueAt(columnIndex);
  if (auto* text = std::get_if<std::string>(&v)) return parseNumber<double>(*text).value_or(0.0);
  if (auto* i = std::get_if<int64_t>(&v)) return static_cast<double>(*i);
  if (auto* d = std::get_if<double>(&v)) return *d;
  return 0.0;
}

int32_t BundledSQLiteCursorImpl::getInt(int32_t columnIndex) const {
  const Value& v = valueAt(columnIndex);
  if (auto* text = std::get_if<std::string>(&v)) return parseNumber<int32_t>(*text).value_or(0);
  // Keeps the low 32 bits, so 2^40 + 5 gives 5, whereas text out of range gives 0 and a real is
  // clamped.
  if (auto* i = std::get_if<int64_t>(&v)) return static_cast<int32_t>(static_cast<uint32_t>(*i));
  if (auto* d = std::get_if<double>(&v)) return clampToInteger<int32_t>(*d);
  return 0;
}

int64_t BundledSQLiteCursorImpl::getLong(int32_t columnIndex) const {
  const Value& v = valueAt(columnIndex);
  if (auto* text = std::get_if<std::string>(&v)) return parseNumber<int64_t>(*text).value_or(0);
  if (auto* i = std::get_if<int64_t>(&v)) return *i;
  if (auto* d = std::get_if<double>(&v)) return clampToInteger<int64_t>(*d);
  return 0;
}

std::optional<std::string> BundledSQLiteCursorImpl::getString(int32_t columnIndex) const {
  const Value& v = valueAt(columnIndex);
  if (auto* text = std::get_if<std::string>(&v)) return *text;
  if (auto* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
  if (auto* d = std::get_if<double>(&v)) return realText(*d);
  if (auto* bytes = std::get_if<SQLiteBytes>(&v)) return std::string(bytes->begin(), bytes->end());
  return std::nullopt;
}

int32_t BundledSQLiteCursorImpl::getType(int32_t columnIndex) const {
  const Value& v = valueAt(columnIndex);
  if (std::holds_alternative<std::monostate>(v)) return FIELD_TYPE_NULL;
  if (std::holds_alternative<int64_t>(v)) return FIELD_TYPE_INTEGER;
  if (std::holds_alternative<double>(v)) return FIELD_TYPE_FLOAT;
  if (std::holds_alternative<SQLiteBytes>(v)) return FIELD_TYPE_BLOB;
  // Text is reached by elimination, so a new kind in Value needs its own test above.
  return FIELD_TYPE_STRING;
}

bool BundledSQLiteCursorImpl::isNull(int32_t columnIndex) const {
  return std::holds_alternative<std::monostate>(valueAt(columnIndex));
}

bool BundledSQLiteCursorImpl::moveToFirst() {
  if (rows_.empty()) return false;
  position_ = 0;
  return true;
}

bool BundledSQLiteCursorImpl::moveToNext() {
  // count() is signed, so an empty cursor compares -1 >= -1 and stays put. With one row, -1 >= 0
  // is false and the cursor advances to 0.
  if (position_ >= count() - 1) return false;
  ++position_;
  return true;
}

}  // namespace zanvo
