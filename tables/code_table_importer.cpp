#include "tables/code_table_importer.h"

#include <array>
#include <charconv>
#include <exception>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/file_io.h"
#include "platform/utf8.h"
#include "tables/line_splitter.h"
#include "tables/sqlite_db.h"
#include "tables/text_decoder.h"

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

// The import of one file, reporting to one sink.
class Import {
 public:
  explicit Import(ProgressSink& progress) : progress_(progress) {}

  ImportOutcome run(const std::string& textPath, const std::string& databasePath, bool isAssist) {
    progress_.setValue(0);
    status(std::string(CodeTableImporter::kReading));
    const FileContents file = readWholeFile(textPath);
    if (file.status != FileContents::Status::Ok) return fileFailure();
    auto decoded = TextDecoder::decode(
        std::string_view(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size()));
    if (!decoded) return fileFailure();
    const std::vector<std::string_view> lines = splitLines(decoded->utf8, NextLine::endsLine);
    out_.lines = lines.size();
    if (lines.size() < 2) return fileFailure();

    SqliteDb db(databasePath, SqliteDb::Mode::readWrite);
    if (!db.isOpen()) {
      databaseFailure(db.error());
      return std::move(out_);
    }
    progress_.setMaximum(static_cast<double>(lines.size()));
    status(std::string(CodeTableImporter::kImporting));
    out_.success = true;
    if (isAssist) {
      importAssist(db, lines);
    } else {
      importMain(db, lines);
    }
    if (out_.success) status(std::string(CodeTableImporter::kDone));
    return std::move(out_);
  }

 private:
  void status(std::string text) {
    progress_.setText(text);
    out_.status = std::move(text);
  }

  ImportOutcome fileFailure() {
    status(std::string(CodeTableImporter::kEncodingError));
    status(std::string(CodeTableImporter::kEncodingHint));
    out_.success = false;
    return std::move(out_);
  }

  void databaseFailure(const std::string& reason) {
    status(CodeTableImporter::databaseErrorText(reason));
    out_.success = false;
  }

  void malformed(size_t lineNumber, std::string_view line) {
    status(CodeTableImporter::malformedLineText(lineNumber, line));
    out_.success = false;
  }

  // Commits, and turns a failed commit into a failed import: its rows are lost.
  void commit(SqliteDb& db) {
    if (db.commit()) return;
    const std::string reason = db.error();
    db.rollback();
    databaseFailure(reason);
  }

  void importMain(SqliteDb& db, const std::vector<std::string_view>& lines) {
    SqliteStatement insert = db.prepare(CodeTableImporter::kInsertCodeTable);
    if (!insert.isValid() || !db.begin()) {
      databaseFailure(db.error());
      return;
    }
    long long weight = kFirstWeight;
    char number[24];
    bool complete = true;
    for (size_t i = 0; i < lines.size(); ++i) {
      ++weight;
      const Fields f = splitFields(lines[i]);
      if ((f.count != 2 && f.count != 3) || f.field[0].empty() || f.field[1].empty()) {
        malformed(i + 1, lines[i]);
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
      if (insert.run()) ++out_.rows;
    }
    if (complete) db.exec(CodeTableImporter::kCreateIndex);  // a failure leaves the table unindexed
    commit(db);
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

  void importAssist(SqliteDb& db, const std::vector<std::string_view>& lines) {
    OrderedMap<std::string_view> codeOf;
    OrderedMap<std::string> textsOf;
    for (size_t i = 0; i < lines.size(); ++i) {
      progress_.incrementBy(1.0);
      const Fields f = splitFields(lines[i]);
      if (f.count != 2 || f.field[0].empty() || f.field[1].empty()) {
        malformed(i + 1, lines[i]);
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
    // After a malformed line both maps are empty: nothing is written.
    writeAssistRows(db, CodeTableImporter::kInsertTableCode, codeOf.entries);
    writeAssistRows(db, CodeTableImporter::kInsertCodeTable, textsOf.entries);
  }

  template <typename Value>
  void writeAssistRows(SqliteDb& db, std::string_view sql,
                       const std::vector<std::pair<std::string_view, Value>>& rows) {
    SqliteStatement insert = db.prepare(sql);
    if (!insert.isValid() || !db.begin()) {
      databaseFailure(db.error());
      return;
    }
    for (const auto& [key, value] : rows) {
      progress_.incrementBy(0.5);
      insert.bind(1, key).bind(2, std::string_view(value)).bind(3, int64_t{0});
      if (insert.run()) ++out_.rows;
    }
    commit(db);
  }

  ProgressSink& progress_;
  ImportOutcome out_;
};

}  // namespace

std::string CodeTableImporter::malformedLineText(size_t lineNumber, std::string_view line) {
  return "第" + std::to_string(lineNumber) + "行格式错误，请修正: \"" + std::string(line) + "\"";
}

std::string CodeTableImporter::databaseErrorText(std::string_view reason) {
  return "码表数据库写入失败: " + std::string(reason);
}

ImportOutcome CodeTableImporter::run(const std::string& textPath, const std::string& databasePath, bool isAssist,
                                     ProgressSink& progress) {
  return Import(progress).run(textPath, databasePath, isAssist);
}

void CodeTableImporter::importTable(const std::string& textPath, const std::string& databasePath, bool isAssist,
                                    ProgressSink& progress, MainThread& main, Completion completion) {
  bool success = false;
  try {
    success = run(textPath, databasePath, isAssist, progress).success;
  } catch (const std::exception& e) {
    progress.setText(databaseErrorText(e.what()));
  }
  main.post([completion = std::move(completion), success] {
    if (completion) completion(success);
  });
}

}  // namespace zanvo::tables
