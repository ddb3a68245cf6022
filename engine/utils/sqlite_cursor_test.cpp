/*
 * Checks the cursor on hand-built rows, with no SQLite statement involved. A table runs single
 * values through the getters, and the other tests cover movement, error messages and column
 * lookup. Out-of-range reads are compared by their full message, so rewording an exception breaks
 * these tests.
 */
#include "engine/utils/sqlite_cursor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

namespace zanvo {
namespace {

using Value = BundledSQLiteCursorImpl::Value;

// A one-row cursor positioned on its row.
BundledSQLiteCursorImpl oneRow(Value v) {
  BundledSQLiteCursorImpl cursor({"v"}, {{std::move(v)}});
  EXPECT_TRUE(cursor.moveToFirst());
  return cursor;
}

// Only std::out_of_range is caught; another exception type escapes `f` and fails the test by
// itself.
void expectThrowsWithMessage(const std::function<void()>& f, const std::string& message) {
  try {
    f();
    ADD_FAILURE() << "no error, expected: " << message;
  } catch (const std::out_of_range& e) {
    EXPECT_EQ(e.what(), message);
  }
}

TEST(SQLiteCursorTest, GettersConvertEveryValueKind) {
  // The low 32 bits of 2^40 are zero, so getInt() is expected to see just the 5.
  constexpr int64_t kBig = (int64_t{1} << 40) + 5;
  struct Case {
    Value value;
    std::optional<std::string> string;
    int32_t i;
    int64_t l;
    double d;
    int32_t type;
  };
  // Text and reals differ on purpose: the text "2.0" gives integer 0, but the real 2.0 gives 2.
  // Eleven nines overflow getInt() yet fit getLong(); twenty nines overflow both and still read as
  // the double 1e20.
  const Case cases[] = {
      {std::monostate{}, std::nullopt, 0, 0, 0.0, 0},
      {std::string("42"), "42", 42, 42, 42.0, 3},
      {std::string("-7"), "-7", -7, -7, -7.0, 3},
      {std::string("+5"), "+5", 5, 5, 5.0, 3},
      {std::string("2.0"), "2.0", 0, 0, 2.0, 3},
      {std::string(" 5"), " 5", 0, 0, 0.0, 3},
      {std::string(""), "", 0, 0, 0.0, 3},
      {std::string("+-5"), "+-5", 0, 0, 0.0, 3},
      {std::string("12abc"), "12abc", 0, 0, 0.0, 3},
      {std::string("99999999999"), "99999999999", 0, 99999999999, 99999999999.0, 3},
      {std::string("99999999999999999999"), "99999999999999999999", 0, 0, 1e20, 3},
      {std::string("1e3"), "1e3", 0, 0, 1000.0, 3},
      {kBig, std::to_string(kBig), 5, kBig, static_cast<double>(kBig), 1},
      {-2.7, "-2.7", -2, -2, -2.7, 2},
      {2.0, "2.0", 2, 2, 2.0, 2},
      {1e20, "1e+20", std::numeric_limits<int32_t>::max(), std::numeric_limits<int64_t>::max(),
       1e20, 2},
      {-1e20, "-1e+20", std::numeric_limits<int32_t>::min(), std::numeric_limits<int64_t>::min(),
       -1e20, 2},
      {std::nan(""), "nan", 0, 0, std::nan(""), 2},
      {SQLiteBytes{'h', 'i'}, "hi", 0, 0, 0.0, 4},
  };
  for (const auto& c : cases) {
    auto cursor = oneRow(c.value);
    SCOPED_TRACE(c.string.value_or("<none>"));
    EXPECT_EQ(cursor.getString(0), c.string);
    EXPECT_EQ(cursor.getInt(0), c.i);
    EXPECT_EQ(cursor.getLong(0), c.l);
    // NaN is not equal to itself, so it needs its own check.
    if (std::isnan(c.d)) {
      EXPECT_TRUE(std::isnan(cursor.getDouble(0)));
    } else {
      EXPECT_DOUBLE_EQ(cursor.getDouble(0), c.d);
    }
    EXPECT_EQ(cursor.getType(0), c.type);
    // Null and blob expectations follow from the type column, so a new case needs no extra fields
    // for them.
    EXPECT_EQ(cursor.isNull(0), c.type == SQLiteCursor::FIELD_TYPE_NULL);
    EXPECT_EQ(cursor.getBlob(0).has_value(), c.type == SQLiteCursor::FIELD_TYPE_BLOB);
  }
}

TEST(SQLiteCursorTest, MovesForwardOnlyAndReportsBadPositions) {
  BundledSQLiteCursorImpl cursor(
      {"a", "b"}, {{std::string("1"), std::string("x")}, {std::string("2"), std::string("y")}});
  expectThrowsWithMessage([&] { cursor.getString(0); }, "Cursor position out of bounds: -1");
  EXPECT_TRUE(cursor.moveToNext());
  EXPECT_EQ(cursor.getInt(0), 1);
  EXPECT_TRUE(cursor.moveToNext());
  EXPECT_FALSE(cursor.moveToNext());
  EXPECT_EQ(cursor.getString(1), "y") << "a failed move keeps the last row";
  // The cursor is still on a valid row here, so the column check is the one that throws.
  expectThrowsWithMessage([&] { cursor.getInt(2); }, "Column index out of range: 2");
  expectThrowsWithMessage([&] { cursor.getLong(-1); }, "Column index out of range: -1");

  EXPECT_TRUE(cursor.moveToFirst());
  cursor.close();
  EXPECT_EQ(cursor.count(), 0);
  EXPECT_EQ(cursor.columnCount(), 2);
  // The message says 0 and not -1 because close() leaves the position from moveToFirst() in place.
  expectThrowsWithMessage([&] { cursor.getString(0); }, "Cursor position out of bounds: 0");
  EXPECT_FALSE(cursor.moveToFirst());

  BundledSQLiteCursorImpl empty({"a"}, {});
  EXPECT_FALSE(empty.moveToFirst());
  EXPECT_FALSE(empty.moveToNext());
  // Both failed moves must leave the starting position of -1 untouched.
  expectThrowsWithMessage([&] { empty.isNull(0); }, "Cursor position out of bounds: -1");
}

TEST(SQLiteCursorTest, ColumnIndexIsExactAndFirstWins) {
  // No rows are needed, since the lookup reads only the names. "Word" is at 0 and 2, and the scan
  // stops at 0.
  BundledSQLiteCursorImpl cursor({"Word", "Py", "Word"}, {});
  EXPECT_EQ(cursor.getColumnIndex("Word"), 0);
  EXPECT_EQ(cursor.getColumnIndex("Py"), 1);
  EXPECT_EQ(cursor.getColumnIndex("word"), -1);
  EXPECT_EQ(cursor.getColumnIndex(""), -1);
}

}  // namespace
}  // namespace zanvo
