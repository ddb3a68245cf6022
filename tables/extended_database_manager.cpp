/*
 * Keeps imported word lists in a SQLite file and brackets the work on it with the words that make
 * the input method let go of the file and reload it. The constructor, the listing, the import and
 * the deletion open a connection of their own inside a Bracket, so no connection is shared between
 * calls. An import goes from importList through runImport, which checks the name, reads and splits
 * the text, and then has ListWriter store the lines in one transaction. Indexes are dropped before
 * and rebuilt after that transaction, in batches of their own.
 */
#include "tables/extended_database_manager.h"

#include <QString>
#include <algorithm>
#include <charconv>
#include <exception>
#include <filesystem>
#include <memory>
#include <random>
#include <system_error>
#include <utility>

#include "platform/file_io.h"
#include "tables/extended_line.h"
#include "tables/extended_schema.h"
#include "tables/line_splitter.h"
#include "tables/sqlite_db.h"
#include "tables/text_decoder.h"

namespace zanvo::tables {
namespace {

namespace schema = extended_schema;

// The input method's bracket, its words posted from the main thread. The
// closing words follow when it ends, however it ends.
class Bracket {
 public:
  // Waits until the handshake has been made on the main thread, so the opening words are out
  // before the caller's next statement opens the database.
  Bracket(NotificationSender& sender, MainThread& main) : main_(main) {
    main_.runAndWait([&] { handshake_ = std::make_unique<DatabaseHandshake>(sender, DatabaseClosing::okThenReload); });
  }
  // An exception leaving a destructor ends the program, and this one may run while another
  // exception unwinds.
  ~Bracket() {
    try {
      close();
    } catch (...) {
      // DatabaseHandshake's own destructor closes it then.
    }
  }
  Bracket(const Bracket&) = delete;
  Bracket& operator=(const Bracket&) = delete;

  // The reset makes a second call return at the null check. If sending throws, handshake_ stays
  // set and is destroyed with the members.
  void close() {
    if (!handshake_) return;
    main_.runAndWait([&] { handshake_->close(); });
    handshake_.reset();
  }

 private:
  MainThread& main_;
  std::unique_ptr<DatabaseHandshake> handshake_;
};

// A batch stops at its first failing statement; `each` runs every one
// whatever the others did (an index already gone). Either way one
// transaction, so the file is flushed once, not once per statement.
void runBatch(SqliteDb& db, const std::vector<std::string>& statements, bool each = false) {
  // When begin() fails the statements still run, just without a shared transaction, and there is
  // then nothing to commit or roll back. Callers get no result either way.
  const bool inTransaction = db.begin();
  if (each) {
    for (const std::string& s : statements) db.exec(s);
  } else {
    db.execBatch(statements);
  }
  if (inTransaction && !db.commit()) db.rollback();
}

// The engine is seeded once per thread, so draws on different threads share no state. The
// distribution includes both of its bounds, hence the - 1: ids run from 0 to 99,999,999.
int64_t randomId() {
  static thread_local std::mt19937_64 engine{std::random_device{}()};
  return std::uniform_int_distribution<int64_t>(0, ExtendedDatabaseManager::kIdLimit - 1)(engine);
}

// Deletes list `id`'s words and catalogue rows inside the open transaction.
bool deleteRows(SqliteDb& db, int64_t id) {
  // A table name cannot be a bound parameter, so it is built from the loop's integer, while the id
  // is bound. False can leave part of the rows deleted, so the caller must roll back.
  for (int n = schema::kFirstWordTable; n <= schema::kLastWordTable; ++n) {
    SqliteStatement erase = db.prepare("delete from " + schema::wordTable(n) + " where CellID=?");
    if (!erase.isValid() || !erase.bind(1, id).run()) return false;
  }
  SqliteStatement erase = db.prepare("delete from CellsInfo where CellID=?");
  return erase.isValid() && erase.bind(1, id).run();
}

// Whether a list or a word row uses `id`.
class IdInUse {
 public:
  // Builds one query over the catalogue and the word tables. The numbered parameter ?1 is the same
  // in each part, so a single bind serves the whole query, and it is prepared once for all draws.
  explicit IdInUse(SqliteDb& db) {
    std::string sql = "SELECT EXISTS(SELECT 1 FROM CellsInfo WHERE CellID=?1)";
    for (int n = schema::kFirstWordTable; n <= schema::kLastWordTable; ++n) {
      sql += " OR EXISTS(SELECT 1 FROM " + schema::wordTable(n) + " WHERE CellID=?1)";
    }
    query_ = db.prepare(sql);
  }
  bool isValid() const { return query_.isValid(); }
  // nullopt when the query failed.
  std::optional<bool> operator()(int64_t id) {
    query_.bind(1, id);
    // A SELECT EXISTS yields one row whether the answer is yes or no, so the absence of a row
    // means an error, not a free id. The column is read before reset(), which gives up the row.
    const bool row = query_.step() == SqliteStatement::Step::row;
    const bool used = row && query_.integer(0) != 0;
    query_.reset();
    if (!row) return std::nullopt;
    return used;
  }

 private:
  SqliteStatement query_;
};

enum class WriteEnd { committed, tooManyRejects, failed };

// Step 3 of an import (see the header), on an open connection without
// indexes. `error` says why when it failed.
class ListWriter {
 public:
  ListWriter(SqliteDb& db, ProgressSink& progress, const ExtendedDatabaseManager::IdSource& ids)
      : db_(db), progress_(progress), ids_(ids) {}

  // New rows go in first and the old lists are deleted last, in the same transaction, so a failure
  // on the way leaves the old lists in place.
  WriteEnd write(const std::string& name, const std::vector<std::string_view>& lines,
                 const std::vector<int64_t>& oldIds) {
    if (!db_.begin()) return fail();
    // Drawn while the rows of the old lists are still there, so the new id differs from theirs and
    // the deletions further down cannot hit the new words.
    const std::optional<int64_t> id = drawId();
    if (!id) return failAndRollBack();
    // One prepared insert per word table, reused for all lines. The insert for n syllables sits at
    // index n - kFirstWordTable, so the order of this loop matters.
    for (int n = schema::kFirstWordTable; n <= schema::kLastWordTable; ++n) {
      inserts_.push_back(db_.prepare(schema::insertWord(n)));
      if (!inserts_.back().isValid()) return failAndRollBack();
    }

    size_t rejects = 0;
    // Holds the digits that `weight` points to until they are bound. An int64_t needs at most 20
    // characters, so to_chars cannot run out of room.
    char number[24];
    for (size_t i = 0; i < lines.size(); ++i) {
      const ExtendedLine line = ExtendedLine::judge(lines[i]);
      if (line.verdict == ExtendedLine::Verdict::rejected) {
        progress_.setText(ExtendedDatabaseManager::rejectedLineText(i + 1, lines[i]));
        // Counts before comparing: the 5,000th reject gives 5000 > 5000 and goes on, the 5,001st
        // stops the import.
        if (++rejects > ExtendedDatabaseManager::kMaxRejects) {
          db_.rollback();
          return WriteEnd::tooManyRejects;
        }
        continue;
      }
      if (line.verdict == ExtendedLine::Verdict::skipped) continue;
      std::string_view weight;
      if (line.weight) {
        weight = *line.weight;
      } else {
        // Rejected and skipped lines use up an index too: a word on the seventh line has i = 6 and
        // gets 1000007, whatever happened to the six before it.
        const auto end = std::to_chars(number, number + sizeof number,
                                       ExtendedDatabaseManager::kFirstWeight + static_cast<int64_t>(i))
                             .ptr;
        weight = std::string_view(number, static_cast<size_t>(end - number));
      }
      // Comes before the table check, so a word with too many pieces still moves the progress.
      progress_.incrementBy(1.0);
      pieces_ = line.pieces();
      const int n = static_cast<int>(pieces_.size());
      // A trailing apostrophe adds an empty piece: ten syllables and a final mark give 11 pieces.
      // The index below also needs n to be at least kFirstWordTable, since a smaller n would wrap
      // around as size_t.
      if (n > schema::kLastWordTable) continue;  // no table holds it
      SqliteStatement& insert = inserts_[static_cast<size_t>(n - schema::kFirstWordTable)];
      // Parameters count from 1: for two syllables, 1 and 2 are the syllables, 3 the word, 4 the
      // weight and 5 the list id.
      for (int k = 0; k < n; ++k) insert.bind(k + 1, pieces_[static_cast<size_t>(k)]);
      insert.bind(n + 1, line.word).bind(n + 2, weight).bind(n + 3, *id);
      if (!insert.run()) return failAndRollBack();
    }

    // The row count includes skipped lines: 100 lines with 3 rejected and 47 skipped give 97,
    // though 50 words are stored.
    SqliteStatement info = db_.prepare("insert into CellsInfo values (?,?,?)");
    if (!info.isValid() || !info.bind(1, std::string_view(name))
                                .bind(2, *id)
                                .bind(3, static_cast<int64_t>(lines.size() - rejects))
                                .run()) {
      return failAndRollBack();
    }
    for (int64_t old : oldIds) {
      if (!deleteRows(db_, old)) return failAndRollBack();
    }
    // Lets go of the prepared inserts before the commit, so none is left on the connection when
    // runImport goes on to VACUUM.
    inserts_.clear();
    if (!db_.commit()) return failAndRollBack();
    return WriteEnd::committed;
  }

  const std::string& error() const { return error_; }

 private:
  WriteEnd fail() {
    error_ = db_.error();
    return WriteEnd::failed;
  }
  WriteEnd failAndRollBack() {
    // The message is fetched before the rollback, which is a statement of its own and could
    // replace it. A text already set by drawId() is kept, because no database error stands behind
    // it.
    if (error_.empty()) error_ = db_.error();
    inserts_.clear();
    db_.rollback();
    return WriteEnd::failed;
  }

  std::optional<int64_t> drawId() {
    IdInUse inUse(db_);
    if (!inUse.isValid()) return std::nullopt;
    // Values out of range use up a draw as well, so an id source that keeps giving bad values ends
    // the loop after kMaxIdDraws calls.
    for (int draw = 0; draw < ExtendedDatabaseManager::kMaxIdDraws; ++draw) {
      const int64_t id = ids_();
      if (id < 0 || id >= ExtendedDatabaseManager::kIdLimit) continue;
      const std::optional<bool> used = inUse(id);
      if (!used) return std::nullopt;
      if (!*used) return id;
    }
    error_ = "没有可用的词库编号";
    return std::nullopt;
  }

  SqliteDb& db_;
  ProgressSink& progress_;
  const ExtendedDatabaseManager::IdSource& ids_;
  std::vector<SqliteStatement> inserts_;
  std::vector<std::string_view> pieces_;
  std::string error_;
};

// Canonical decomposition, so that composed and decomposed spellings of one
// name sort alike.
std::string sortKey(const std::string& name) {
  // The result is UTF-8, whose byte order equals code point order, so a plain string comparison of
  // keys is enough. "é" as one code point becomes "e" and U+0301, the same key as the two-part
  // spelling.
  return QString::fromStdString(name).normalized(QString::NormalizationForm_D).toStdString();
}

}  // namespace

std::string ExtendedDatabaseManager::rejectedLineText(size_t lineNumber, std::string_view line) {
  return "第" + std::to_string(lineNumber) + "行格式错误，跳过...\n\"" + std::string(line) + "\"";
}

std::string ExtendedDatabaseManager::databaseErrorText(std::string_view reason) {
  return "词库数据库写入失败: " + std::string(reason);
}

ExtendedDatabaseManager::ExtendedDatabaseManager(AppConfigManager& config, NotificationSender& sender, MainThread& main,
                                                 IdSource ids)
    : config_(config),
      sender_(sender),
      main_(main),
      ids_(ids ? std::move(ids) : IdSource(&randomId)),
      path_(config.paths().dataFolder() + kDatabaseName) {
  std::error_code ignored;
  std::filesystem::create_directories(config.paths().dataFolder(), ignored);
  // Declared before the connection, here and in the other operations: locals are destroyed in
  // reverse, so the database is closed before the closing words tell the input method to reopen
  // it.
  Bracket bracket(sender_, main_);
  SqliteDb db(path_, SqliteDb::Mode::readWriteCreate);
  runBatch(db, schema::creationBatch());
  runBatch(db, schema::indexBatch());
}

std::vector<CellDict> ExtendedDatabaseManager::allLists() {
  std::vector<CellDict> lists;
  {
    Bracket bracket(sender_, main_);
    SqliteDb db(path_, SqliteDb::Mode::readWrite);
    SqliteStatement query = db.prepare("select * from CellsInfo");
    // Stops at the first result that is not a row, be it the end or an error; rows read until then
    // are kept.
    while (query.step() == SqliteStatement::Step::row) {
      lists.push_back({query.text(0), query.integer(1), query.integer(2)});
    }
  }
  std::vector<std::pair<std::string, CellDict>> keyed;
  keyed.reserve(lists.size());
  // std::move is only a cast here; the name is moved when the pair is built, after sortKey() has
  // read it.
  for (CellDict& c : lists) keyed.emplace_back(sortKey(c.name), std::move(c));
  // Lists with equal keys keep the order in which the query returned them.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  lists.clear();
  for (auto& [key, c] : keyed) lists.push_back(std::move(c));
  return lists;
}

std::optional<CellDict> ExtendedDatabaseManager::findList(const std::string& name) {
  for (CellDict& c : allLists()) {
    if (c.name == name) return std::move(c);
  }
  return std::nullopt;
}

void ExtendedDatabaseManager::insertListInfo(const std::string& name, int64_t id, int64_t rowCount) {
  Bracket bracket(sender_, main_);
  SqliteDb db(path_, SqliteDb::Mode::readWriteCreate);
  SqliteStatement insert = db.prepare("insert into CellsInfo values (?,?,?)");
  if (insert.isValid()) insert.bind(1, std::string_view(name)).bind(2, id).bind(3, rowCount).run();
}

bool ExtendedDatabaseManager::deleteList(int64_t id) {
  Bracket bracket(sender_, main_);
  SqliteDb db(path_, SqliteDb::Mode::readWrite);
  if (!db.isOpen()) return false;
  runBatch(db, schema::dropBatch(), true);
  // deleteRows() succeeds when nothing matches, so an unknown id still gives true.
  bool stored = db.begin() && deleteRows(db, id) && db.commit();
  if (!stored) db.rollback();
  // SQLite refuses VACUUM inside a transaction, so it has to follow the commit or rollback.
  db.exec("VACUUM;");
  runBatch(db, schema::indexBatch());
  return stored;
}

InsidePath ExtendedDatabaseManager::listFile(const std::string& name) {
  return pathInside(config_.userDocumentPath(kFolder), name + ".txt", true);
}

void ExtendedDatabaseManager::importList(const std::string& name, ProgressSink& progress, Finished finished) {
  bool success = false;
  try {
    success = runImport(name, progress);
  } catch (const std::exception& e) {
    progress.setText(databaseErrorText(e.what()));
  }
  // runImport has returned or unwound by now, so its bracket is closed before the result is
  // posted.
  main_.post([finished = std::move(finished), success] {
    if (finished) finished(success);
  });
}

bool ExtendedDatabaseManager::runImport(const std::string& name, ProgressSink& progress) {
  progress.setValue(0);
  std::vector<int64_t> oldIds;
  // Collects the id of each list with this name, so duplicates are replaced together.
  for (const CellDict& c : allLists()) {
    if (c.name == name) oldIds.push_back(c.id);
  }
  const InsidePath file = listFile(name);
  if (!file) {
    progress.setText("词库名称不可用（" + file.error + "）: \"" + name + "\"");
    return false;
  }

  progress.setText(std::string(kReading));
  std::optional<DecodedText> text;
  {
    FileContents bytes = readWholeFile(file.path);
    if (bytes.status == FileContents::Status::Ok) {
      text =
          TextDecoder::decode(std::string_view(reinterpret_cast<const char*>(bytes.bytes.data()), bytes.bytes.size()));
    }
  }
  if (!text) {
    progress.setText(std::string(kEncodingHint));
    return false;
  }
  // The lines are views into text->utf8, so `text` must stay alive and unchanged until the writer
  // is done.
  const std::vector<std::string_view> lines = splitLines(text->utf8, NextLine::isText);
  if (lines.size() < kMinLines) {
    progress.setText(std::string(kEncodingHint));
    return false;
  }
  if (lines.size() > kMaxLines) {
    progress.setText(std::string(kTooLarge));
    return false;
  }
  progress.setMaximum(static_cast<double>(lines.size()) * 0.5);
  progress.setText(std::string(kImporting));

  WriteEnd end = WriteEnd::failed;
  std::string error;
  {
    Bracket bracket(sender_, main_);
    SqliteDb db(path_, SqliteDb::Mode::readWriteCreate);
    if (!db.isOpen()) {
      error = db.error();
    } else {
      // The file may have been replaced since the manager was made.
      runBatch(db, schema::creationBatch());
      runBatch(db, schema::dropBatch(), true);
      ListWriter writer(db, progress, ids_);
      end = writer.write(name, lines, oldIds);
      error = writer.error();
      if (end == WriteEnd::committed && !oldIds.empty()) db.exec("VACUUM;");
      // Runs for each of the three outcomes, since the indexes were dropped before the writer
      // could fail.
      runBatch(db, schema::indexBatch());
    }
  }
  switch (end) {
    case WriteEnd::committed:
      progress.setText(std::string(kDone));
      return true;
    case WriteEnd::tooManyRejects:
      progress.setText(std::string(kTooManyRejects));
      return false;
    case WriteEnd::failed:
      progress.setText(databaseErrorText(error));
      return false;
  }
  return false;
}

void importDownloadedExtendedTable(ExtendedDatabaseManager& manager, const std::string& name, ProgressSheet& sheet,
                                   std::function<void(bool success)> completion) {
  // The sheet is captured by reference and must outlive the posted callback, not just this call.
  manager.importList(name, sheet.progress(), [&sheet, completion = std::move(completion)](bool success) {
    if (success) {
      sheet.dismiss();
    } else {
      sheet.enableDone();
    }
    if (completion) completion(success);
  });
}

}  // namespace zanvo::tables
