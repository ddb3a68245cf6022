#include "tables/code_table_importer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <exception>
#include <unordered_map>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "platform/utf8.h"
#include "tables/line_splitter.h"
#include "tables/sqlite_db.h"

namespace zanvo::tables {
namespace {

constexpr long long kFirstWeight = 1000000;

// A line's TAB-separated fields; `count` is their real number, of which at
// most four are kept.
struct Fields {
  std::array<std::string_view, 4> field;
  size_t count = 0;
};

Fields splitFields(std::string_view line) {
  Fields f;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    const std::string_view part = line.substr(start, tab == std::string_view::npos ? tab : tab - start);
    if (f.count < f.field.size()) f.field[f.count] = part;
    ++f.count;
    if (tab == std::string_view::npos) return f;
    start = tab + 1;
  }
}

// One entry: text and code, and for a main table an optional weight.
bool isEntry(const Fields& f, bool isAssist) {
  const bool counted = isAssist ? f.count == 2 : f.count == 2 || f.count == 3;
  return counted && !f.field[0].empty() && !f.field[1].empty();
}

// The import of one file, reporting to one sink.
class Import {
 public:
  Import(ProgressSink& progress, const std::atomic<bool>* cancel) : progress_(progress), cancel_(cancel) {}

  ImportOutcome run(const std::string& textPath, const std::string& databasePath, bool isAssist) {
    progress_.setValue(0);
    status(std::string(CodeTableImporter::kReading));
    const TextFile file = TextFile::read(
        textPath, isAssist ? CodeTableImporter::kMaxAssistTableBytes : CodeTableImporter::kMaxMainTableBytes);
    if (file.problem != TextFile::Problem::none) return failure(CodeTableImporter::fileProblemText(file, isAssist));
    if (cancelled()) return stopped();
    out_.lines = countLines(file.utf8, NextLine::endsLine);
    if (out_.lines < 2) return failure(std::string(CodeTableImporter::kOneLine));

    SqliteDb db(databasePath, SqliteDb::Mode::readWrite);
    if (!db.isOpen()) {
      databaseFailure(db);
      return std::move(out_);
    }
    // A cancel also stops a long statement (the index, the commit).
    if (cancel_) sqlite3_progress_handler(db.handle(), 1000, &Import::interrupt, this);
    // The rows fill the bar up to the number of lines; the index and the
    // commits take the rest, so the bar is full only when all is written.
    finishing_ = std::max(1.0, static_cast<double>(out_.lines) * kFinishingShare);
    progress_.setMaximum(static_cast<double>(out_.lines) + finishing_);
    status(std::string(CodeTableImporter::kImporting));
    out_.success = true;
    if (isAssist) {
      importAssist(db, file.utf8);
    } else {
      importMain(db, file.utf8);
    }
    if (cancelled()) {
      db.rollback();
      return stopped();
    }
    if (out_.success) {
      // The last commit fills the bar together with the text that says so.
      status(std::string(CodeTableImporter::kDone));
      progress_.setValue(static_cast<double>(out_.lines) + finishing_);
    }
    return std::move(out_);
  }

 private:
  static int interrupt(void* self) { return static_cast<Import*>(self)->cancelled() ? 1 : 0; }

  bool cancelled() const { return cancel_ && cancel_->load(std::memory_order_relaxed); }

  void status(std::string text) {
    progress_.setText(text);
    out_.status = std::move(text);
  }

  // Nothing of a failed import stays: the bar says so.
  void failed(std::string text) {
    status(std::move(text));
    progress_.setValue(0);
    out_.success = false;
  }

  ImportOutcome failure(std::string text) {
    failed(std::move(text));
    return std::move(out_);
  }

  ImportOutcome stopped() {
    out_.rows = 0;
    return failure(std::string(CodeTableImporter::kCancelled));
  }

  void databaseFailure(const SqliteDb& db) {
    failed(db.diskFull() ? std::string(CodeTableImporter::kDiskFull) : CodeTableImporter::databaseErrorText(db.error()));
  }

  void malformed(size_t lineNumber, std::string_view line) {
    failed(CodeTableImporter::malformedLineText(lineNumber, line));
  }

  // Commits, and turns a failed commit into a failed import: its rows are
  // lost. A commit that went advances the bar by `share`.
  bool commit(SqliteDb& db, double share) {
    if (db.commit()) {
      progress_.incrementBy(share);
      return true;
    }
    databaseFailure(db);
    db.rollback();
    return false;
  }

  // A statement that failed is skipped unless it ended the transaction (a
  // full disk, an I/O error): then the import fails for that reason.
  bool transactionLost(SqliteDb& db) {
    if (db.inTransaction()) return false;
    databaseFailure(db);
    return true;
  }

  void importMain(SqliteDb& db, std::string_view text) {
    SqliteStatement insert = db.prepare(CodeTableImporter::kInsertCodeTable);
    if (!insert.isValid() || !db.begin()) {
      databaseFailure(db);
      return;
    }
    long long weight = kFirstWeight;
    char number[24];
    bool complete = true;
    LineCursor lines(text, NextLine::endsLine);
    std::string_view line;
    for (size_t i = 0; lines.next(line); ++i) {
      if (cancelled()) return;
      ++weight;
      const Fields f = splitFields(line);
      if (!isEntry(f, false)) {
        malformed(i + 1, line);
        complete = false;
        break;
      }
      progress_.incrementBy(1.0);
      std::string_view weightText = f.field[2];
      if (f.count == 2) {
        auto end = std::to_chars(number, number + sizeof number, weight).ptr;
        weightText = std::string_view(number, static_cast<size_t>(end - number));
      }
      insert.bind(1, f.field[1]).bind(2, f.field[0]).bind(3, weightText);
      if (insert.run()) {
        ++out_.rows;
      } else if (transactionLost(db)) {
        return;
      }
    }
    if (complete) {
      // A failure leaves the table unindexed, unless it took the rows too.
      if (!db.exec(CodeTableImporter::kCreateIndex) && transactionLost(db)) return;
    }
    // After a malformed line the rows before it are committed all the same.
    if (complete) progress_.incrementBy(finishing_ / 2);
    commit(db, 0);
  }

  // Rows keyed by the order their key first appeared.
  template <typename Value>
  struct OrderedMap {
    std::vector<std::pair<std::string_view, Value>> entries;
    std::unordered_map<std::string_view, size_t> index;
    Value* find(std::string_view key) {
      auto it = index.find(key);
      return it == index.end() ? nullptr : &entries[it->second].second;
    }
    Value& add(std::string_view key, Value value) {
      index.emplace(key, entries.size());
      entries.emplace_back(key, std::move(value));
      return entries.back().second;
    }
  };

  void importAssist(SqliteDb& db, std::string_view whole) {
    OrderedMap<std::string_view> codeOf;
    OrderedMap<std::string> textsOf;
    LineCursor lines(whole, NextLine::endsLine);
    std::string_view line;
    for (size_t i = 0; lines.next(line); ++i) {
      if (cancelled()) return;
      progress_.incrementBy(1.0);
      const Fields f = splitFields(line);
      if (!isEntry(f, true)) {
        malformed(i + 1, line);
        codeOf = {};
        textsOf = {};
        break;
      }
      const std::string_view text = f.field[0];
      const std::string_view code = f.field[1];
      if (std::string_view* known = codeOf.find(text)) {
        if (utf8Length(code) != 1) *known = code;
      } else {
        codeOf.add(text, code);
      }
      if (std::string* texts = textsOf.find(code)) {
        texts->append(text);
      } else {
        textsOf.add(code, std::string(text));
      }
    }
    // After a malformed line nothing is written.
    if (!out_.success) return;
    const double rows = static_cast<double>(codeOf.entries.size() + textsOf.entries.size());
    const double perRow = rows > 0 ? finishing_ / 2 / rows : 0;
    if (!writeAssistRows(db, CodeTableImporter::kInsertTableCode, codeOf.entries, perRow, finishing_ / 4)) return;
    writeAssistRows(db, CodeTableImporter::kInsertCodeTable, textsOf.entries, perRow, 0);
  }

  // One transaction of rows; false when the import failed or was cancelled.
  // The rows of both tables share half the finishing part, the commits the
  // rest (the last one's part comes with "完成！").
  template <typename Value>
  bool writeAssistRows(SqliteDb& db, std::string_view sql,
                       const std::vector<std::pair<std::string_view, Value>>& rows, double perRow,
                       double commitShare) {
    SqliteStatement insert = db.prepare(sql);
    if (!insert.isValid() || !db.begin()) {
      databaseFailure(db);
      return false;
    }
    for (const auto& [key, value] : rows) {
      if (cancelled()) return false;
      progress_.incrementBy(perRow);
      insert.bind(1, key).bind(2, std::string_view(value)).bind(3, int64_t{0});
      if (insert.run()) {
        ++out_.rows;
      } else if (transactionLost(db)) {
        return false;
      }
    }
    return commit(db, commitShare);
  }

  // The part of the bar after the rows: the index and the commits.
  static constexpr double kFinishingShare = 0.25;

  ProgressSink& progress_;
  const std::atomic<bool>* cancel_;
  ImportOutcome out_;
  double finishing_ = 1;
};

}  // namespace

std::string CodeTableImporter::malformedLineText(size_t lineNumber, std::string_view line) {
  // A long line is shown by its start, cut between characters.
  constexpr size_t kShown = 80;
  size_t cut = 0;
  for (size_t characters = 0; cut < line.size() && characters < kShown; ++characters) {
    ++cut;
    while (cut < line.size() && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) ++cut;
  }
  const std::string shown = std::string(line.substr(0, cut)) + (cut < line.size() ? "…" : "");
  return "第" + std::to_string(lineNumber) + "行格式错误，请修正: \"" + shown + "\"";
}

std::string CodeTableImporter::fileProblemText(const TextFile& file, bool isAssist) {
  return file.problemText(isAssist ? "辅码文件" : "码表文件", isAssist ? kMaxAssistTableBytes : kMaxMainTableBytes);
}

std::string CodeTableImporter::databaseErrorText(std::string_view reason) {
  return "码表数据库写入失败: " + std::string(reason);
}

std::string CodeTableImporter::textProblem(const std::string& textPath, bool isAssist) {
  const TextFile file = TextFile::read(textPath, isAssist ? kMaxAssistTableBytes : kMaxMainTableBytes);
  if (file.problem != TextFile::Problem::none) return fileProblemText(file, isAssist);
  if (countLines(file.utf8, NextLine::endsLine) < 2) return std::string(kOneLine);
  LineCursor lines(file.utf8, NextLine::endsLine);
  std::string_view line;
  for (size_t i = 0; lines.next(line); ++i) {
    if (!isEntry(splitFields(line), isAssist)) return malformedLineText(i + 1, line);
  }
  return "";
}

ImportOutcome CodeTableImporter::run(const std::string& textPath, const std::string& databasePath, bool isAssist,
                                     ProgressSink& progress, const std::atomic<bool>* cancel) {
  return Import(progress, cancel).run(textPath, databasePath, isAssist);
}

void CodeTableImporter::importTable(const std::string& textPath, const std::string& databasePath, bool isAssist,
                                    ProgressSink& progress, MainThread& main, Completion completion,
                                    const std::atomic<bool>* cancel) {
  bool success = false;
  try {
    success = run(textPath, databasePath, isAssist, progress, cancel).success;
  } catch (const std::exception& e) {
    progress.setText(databaseErrorText(e.what()));
  }
  main.post([completion = std::move(completion), success] {
    if (completion) completion(success);
  });
}

}  // namespace zanvo::tables
