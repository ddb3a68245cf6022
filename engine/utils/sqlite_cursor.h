// SQLiteCursor: the rows of one query, all copied into memory. A cursor holds
// no statement, connection or client and may outlive the client that made it.
//
// Reading: moveToFirst() or moveToNext() (a loop of moveToNext() alone visits
// every row, since the cursor starts before the first row), then the getters
// on the current row. A getter off a row throws std::out_of_range
// "Cursor position out of bounds: <position>"; a column index outside
// 0..columnCount()-1 throws std::out_of_range "Column index out of range: <i>".
//
// Values are none, text, a 64-bit integer, a double or bytes; a cursor copied
// from SQLite holds only none and text (SQLite's own text of each value), so
// getType() of SELECT 1 is FIELD_TYPE_STRING and getInt() of "2.0" is 0.
//
// Thread-safety: none; the position is plain state. One thread at a time.
#ifndef ZANVO_ENGINE_UTILS_SQLITE_CURSOR_H_
#define ZANVO_ENGINE_UTILS_SQLITE_CURSOR_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

struct sqlite3_stmt;

namespace zanvo {

using SQLiteBytes = std::vector<uint8_t>;

class SQLiteCursor {
 public:
  // Value kinds of getType(); not SQLite's own type codes.
  static constexpr int32_t FIELD_TYPE_NULL = 0;
  static constexpr int32_t FIELD_TYPE_INTEGER = 1;
  static constexpr int32_t FIELD_TYPE_FLOAT = 2;
  static constexpr int32_t FIELD_TYPE_STRING = 3;
  static constexpr int32_t FIELD_TYPE_BLOB = 4;

  virtual ~SQLiteCursor() = default;

  // Empties the rows for good; the position stays where it was.
  virtual void close() = 0;

  virtual int32_t columnCount() const = 0;
  virtual const std::vector<std::string>& columnNames() const = 0;
  virtual int32_t count() const = 0;
  virtual std::optional<SQLiteBytes> getBlob(int32_t columnIndex) const = 0;
  // Exact, case-sensitive match of the first such name; -1 when none.
  virtual int32_t getColumnIndex(const std::string& columnName) const = 0;
  virtual double getDouble(int32_t columnIndex) const = 0;
  virtual int32_t getInt(int32_t columnIndex) const = 0;
  virtual int64_t getLong(int32_t columnIndex) const = 0;
  virtual std::optional<std::string> getString(int32_t columnIndex) const = 0;
  virtual int32_t getType(int32_t columnIndex) const = 0;
  virtual bool isNull(int32_t columnIndex) const = 0;
  // False on an empty cursor, which keeps its position.
  virtual bool moveToFirst() = 0;
  // False on the last row (or an empty cursor), which keeps the position.
  virtual bool moveToNext() = 0;
};

class BundledSQLiteCursorImpl : public SQLiteCursor {
 public:
  using Value = std::variant<std::monostate, std::string, int64_t, double, SQLiteBytes>;
  using Row = std::vector<Value>;

  // Every row has columnNames.size() values.
  BundledSQLiteCursorImpl(std::vector<std::string> columnNames, std::vector<Row> rows);

  // Copies every row of a prepared, bound statement, stepping it to its end.
  // Null when the column names cannot be read; a step error leaves a cursor
  // with the column names and no rows (and sets `stepFailed`, when given).
  // The caller finalizes or resets the statement.
  static std::unique_ptr<BundledSQLiteCursorImpl> copyRows(sqlite3_stmt* statement,
                                                           bool* stepFailed = nullptr);

  void close() override;
  int32_t columnCount() const override;
  const std::vector<std::string>& columnNames() const override;
  int32_t count() const override;
  std::optional<SQLiteBytes> getBlob(int32_t columnIndex) const override;
  int32_t getColumnIndex(const std::string& columnName) const override;
  double getDouble(int32_t columnIndex) const override;
  int32_t getInt(int32_t columnIndex) const override;
  int64_t getLong(int32_t columnIndex) const override;
  // Bytes come back as their raw content.
  std::optional<std::string> getString(int32_t columnIndex) const override;
  int32_t getType(int32_t columnIndex) const override;
  bool isNull(int32_t columnIndex) const override;
  bool moveToFirst() override;
  bool moveToNext() override;

 private:
  const Value& valueAt(int32_t columnIndex) const;

  std::vector<std::string> columnNames_;
  std::vector<Row> rows_;
  int32_t position_ = -1;
};

}  // namespace zanvo

#endif  // ZANVO_ENGINE_UTILS_SQLITE_CURSOR_H_
