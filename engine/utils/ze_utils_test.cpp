/*
 * Pins down the generated WHERE conditions in two ways: as exact text, spaces included, and by the
 * rows they pick from in-memory SQLite tables. Inputs are written as spellings, which codes
 * converts for the code conditions, apart from one list of plain numbers. The text tests walk a
 * table of inputs and expected conditions; the row tests fill a fresh table, splice the condition
 * into a SELECT and compare the words that come back in insertion order.
 */
#include "engine/utils/ze_utils.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

namespace zanvo {
namespace {

PyCodeList codes(const PyStringList& spellings) { return PyString::pyList2i(spellings); }

TEST(ZEUtilsTest, CodeConditions) {
  struct Case {
    PyStringList input;
    std::string want;
  };
  // In the expected ranges h spans 256 codes, 2816 to 3071, with hao at 2820 inside; zh spans 64
  // codes, 3968 to 4031, within z's 3840 to 4095.
  const Case cases[] = {
      {{{"ni", "li"}, {"hao"}}, " p1 in ('1823','2079') and p2 in ('2820') "},
      {{{"ni"}, {"h"}}, " p1 in ('1823') and p2 >= '2816' and p2 <= '3071' "},
      {{{"h"}, {"hao"}}, " p1 >= '2816' and p1 <= '3071' and p2 in ('2820') "},
      {{{"ni"}}, " p1 in ('1823') "},
      // A bare initial beside another code is matched exactly.
      {{{"h", "hao"}}, " p1 in ('2816','2820') "},
      // zh keeps to its own syllables; z also covers zh's.
      {{{"zh"}}, " p1 >= '3968' and p1 <= '4031' "},
      {{{"z"}}, " p1 >= '3840' and p1 <= '4095' "},
      {{{}}, " p1 in ('') "},
      {{}, " "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZEUtils::getSql4DagDBFrom(codes(c.input)), c.want) << joinToString(c.input);
  }
  // Plain numbers skip the spelling conversion, so this isolates numbering and joining: the tenth
  // position must become p10.
  EXPECT_EQ(ZEUtils::getSql4DagDBFrom({{1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}, {9}, {10}}),
            " p1 in ('1') and p2 in ('2') and p3 in ('3') and p4 in ('4') and p5 in ('5') and "
            "p6 in ('6') and p7 in ('7') and p8 in ('8') and p9 in ('9') and p10 in ('10') ");
}

TEST(ZEUtilsTest, SpellingConditions) {
  struct Case {
    PyStringList input;
    std::string want;
  };
  const Case cases[] = {
      {{{"ni", "li"}, {"hao"}}, " p1 in ('ni','li') and p2 in ('hao')"},
      {{{"ni"}, {"h"}}, " p1 in ('ni') and p2 >= 'h' and p2 < 'hzzzzzzzz'"},
      {{{"h"}, {"hao"}}, " p1 in ('h') and p2 in ('hao')"},
      {{{"zh"}}, " p1 >= 'zh' and p1 < 'zhzzzzzzzz'"},
      {{{"h", "hao"}}, " p1 in ('h','hao')"},
      {{}, " "},
      // An apostrophe cannot end the literal.
      {{{"ni'); DROP TABLE t; --"}}, " p1 in ('ni''); DROP TABLE t; --')"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZEUtils::getSqlStringFrom(c.input), c.want) << joinToString(c.input);
  }
}

// The conditions select the intended rows from real SQLite tables.
class SqliteTable {
 public:
  explicit SqliteTable(const char* schema) {
    // Each connection to :memory: gets a database of its own, so no rows carry over between tests.
    // ASSERT_ macros return from the function and cannot be used in a constructor, hence EXPECT_.
    EXPECT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    exec(schema);
  }
  // Closing succeeds only once every statement is finalized, which words() does before it returns.
  ~SqliteTable() { sqlite3_close(db_); }

  void exec(const std::string& sql) {
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << sql << ": " << (error ? error : "");
    // SQLite allocates the message, so SQLite must free it; after success the pointer is still
    // null and the call does nothing.
    sqlite3_free(error);
  }

  // The words whose row matches `where`, in rowid order.
  std::vector<std::string> words(const std::string& where) {
    std::vector<std::string> out;
    // The space before ORDER BY is needed because a spelling condition can end right at its
    // closing quote or parenthesis.
    const std::string sql = "SELECT word FROM t WHERE " + where + " ORDER BY rowid";
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK)
        << sql << ": " << sqlite3_errmsg(db_);
    // A failed prepare leaves stmt null, which skips the loop and makes the finalize below a
    // no-op.
    while (stmt != nullptr && sqlite3_step(stmt) == SQLITE_ROW) {
      // The column text is valid only until the next step, so it is copied into the vector here.
      out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    }
    sqlite3_finalize(stmt);
    return out;
  }

 private:
  sqlite3* db_ = nullptr;
};

TEST(ZEUtilsTest, CodeConditionsRunOnIntegerColumns) {
  SqliteTable db("CREATE TABLE t (word TEXT, p1 INTEGER, p2 INTEGER)");
  struct Row {
    const char* word;
    const char* p1;
    const char* p2;
  };
  const Row rows[] = {{"你好", "ni", "hao"},   {"里好", "li", "hao"}, {"你会", "ni", "hui"},
                      {"你", "ni", nullptr},   {"那好", "na", "hao"}, {"好好", "hao", "hao"},
                      {"你看", "ni", "kan"},   {"知道", "zhi", "dao"}, {"自己", "zi", "ji"}};
  for (const Row& r : rows) {
    const std::string p2 = r.p2 ? std::to_string(*PyString::pyCode(r.p2)) : "NULL";
    db.exec(std::string("INSERT INTO t VALUES ('") + r.word + "', " +
            std::to_string(*PyString::pyCode(r.p1)) + ", " + p2 + ")");
  }
  using Words = std::vector<std::string>;
  EXPECT_EQ(db.words(ZEUtils::getSql4DagDBFrom(codes({{"ni", "li"}, {"hao"}}))),
            (Words{"你好", "里好"}));
  // The range 2816 to 3071 takes in both hao and hui; kan falls outside, and the NULL p2 of 你
  // satisfies no comparison.
  EXPECT_EQ(db.words(ZEUtils::getSql4DagDBFrom(codes({{"ni"}, {"h"}}))), (Words{"你好", "你会"}));
  EXPECT_EQ(db.words(ZEUtils::getSql4DagDBFrom(codes({{"h"}, {"hao"}}))), (Words{"好好"}));
  // zhi and zi both lie in z's range, while the narrower zh range in the next check leaves zi out.
  EXPECT_EQ(db.words(ZEUtils::getSql4DagDBFrom(codes({{"z"}}))), (Words{"知道", "自己"}));
  EXPECT_EQ(db.words(ZEUtils::getSql4DagDBFrom(codes({{"zh"}}))), (Words{"知道"}));
  EXPECT_EQ(db.words(ZEUtils::getSql4DagDBFrom(codes({{}}))), (Words{}));
}

TEST(ZEUtilsTest, SpellingConditionsRunOnTextColumns) {
  SqliteTable db("CREATE TABLE t (word TEXT, p1 TEXT, p2 TEXT)");
  db.exec(
      "INSERT INTO t VALUES ('你好','ni','hao'), ('里好','li','hao'), ('你会','ni','hui'),"
      "('你','ni',NULL), ('你看','ni','kan'), ('好好','h','hao'), ('怪','ni''x','hao')");
  using Words = std::vector<std::string>;
  EXPECT_EQ(db.words(ZEUtils::getSqlStringFrom({{"ni", "li"}, {"hao"}})), (Words{"你好", "里好"}));
  EXPECT_EQ(db.words(ZEUtils::getSqlStringFrom({{"ni"}, {"h"}})), (Words{"你好", "你会"}));
  // Away from the last position h is matched literally, and 好好 is found because its p1 is stored
  // as the bare h.
  EXPECT_EQ(db.words(ZEUtils::getSqlStringFrom({{"h"}, {"hao"}})), (Words{"好好"}));
  EXPECT_EQ(db.words(ZEUtils::getSqlStringFrom({{"ni'x"}, {"hao"}})), (Words{"怪"}));
  EXPECT_EQ(db.words(ZEUtils::getSqlStringFrom({{"x') OR 1=1 --"}})), (Words{}));
}

}  // namespace
}  // namespace zanvo
