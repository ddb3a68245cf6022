// CustomPhraseModel: the rows of the custom-phrase pane (custom.db through
// ModelManager) as a table model of three columns, "code", "table" and
// "weight", all editable; row i is codeTableList()[i], in the database's
// order (a header click records its direction and sorts nothing).
//
// Every change is written at once through ModelManager, whose handshake
// tells the input method:
//   - editCell: an empty code or phrase is refused and nothing is written;
//     a weight that is no number (isNumberText) is refused and the unchanged
//     row is written again; any other text is stored and written. The
//     weight keeps a fraction in the list; custom.db keeps its whole part,
//     which the next listing shows.
//   - addRow: a draft row: code "这里写编码", the clipboard's text (else
//     "这里写字"), weight 0. A draft is not in custom.db: it is written
//     (insertCode) once the code and the phrase are both the user's own (the
//     code edited, the phrase edited or taken from the clipboard), so that a
//     placeholder never becomes a phrase. Until then its edits stay in the
//     list; a draft still open when the sheet closes is dropped.
//   - deleteRows: one transaction, then the list is read again.
// A write custom.db refused (a full disk) is never shown as done: an edited
// row keeps what custom.db holds, a draft keeps the user's text but stays a
// draft, drawn as one that is not saved (kUnsavedRole), and rows not deleted
// stay. Each refusal goes to the failure handler with a retry, which writes
// the same change again.
// The text-replacement switch saves StopTextReplacement (so the input method
// hears "configNeedsReload").
//
// Thread-safety: main thread only.
#ifndef ZANVO_TABLES_CUSTOM_PHRASE_MODEL_H_
#define ZANVO_TABLES_CUSTOM_PHRASE_MODEL_H_

#include <QAbstractTableModel>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_config_manager.h"
#include "tables/code_table_record.h"
#include "tables/model_manager.h"
#include "tables/phrase_store_failure.h"

namespace zanvo::tables {

class CustomPhraseModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { codeColumn = 0, tableColumn = 1, weightColumn = 2, columnCount_ = 3 };
  static constexpr std::string_view kColumnIds[] = {"code", "table", "weight"};
  static constexpr std::string_view kNewCode = "这里写编码";
  static constexpr std::string_view kNewText = "这里写字";
  static constexpr std::string_view kDraftTip = "填好编码和词条后，这一行才会保存";
  static constexpr std::string_view kUnsavedTip = "这一行没有保存：自定义短语数据库没能写入";
  // data(): true for a cell that still shows its placeholder.
  static constexpr int kPlaceholderRole = Qt::UserRole + 1;
  // data(): true for the cells of a filled-in draft that custom.db refused.
  static constexpr int kUnsavedRole = Qt::UserRole + 2;

  // What became of an edit.
  struct CellEdit {
    bool changed = false;  // the row took the text
    bool written = false;  // custom.db holds the row as shown
    std::string shown;     // what the cell shows now
  };

  using FailureHandler = std::function<void(PhraseStoreFailure failure)>;

  CustomPhraseModel(ModelManager& manager, AppConfigManager& config, QObject* parent = nullptr);

  // Opens custom.db and lists it.
  void load();
  // Replaces the list (an import's end).
  void setRows(std::vector<CodeTable> rows);
  const std::vector<CodeTable>& codeTableList() const { return rows_; }

  CellEdit editCell(int row, int column, const std::string& text);
  // A row added here that is not yet in custom.db.
  bool isDraft(int row) const;
  // The new row's index.
  int addRow(const std::optional<std::string>& clipboardText);
  void deleteRows(std::vector<int> rows);

  // Hears every write custom.db refused.
  void setFailureHandler(FailureHandler handler) { failed_ = std::move(handler); }

  bool textReplacementOn() const;
  void switchTextReplacement(bool on);

  bool sortingAscending() const { return sortingAscending_; }

  // QAbstractTableModel
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  void sort(int column, Qt::SortOrder order) override;

 private:
  // The index of the row with `rowid`, or -1.
  int indexOf(int64_t rowid) const;
  // Writes `intended` as its row (a draft is inserted); answers whether
  // custom.db took it. A refusal keeps the row as stored and is reported.
  bool store(const CodeTable& intended);
  // Deletes the stored rows in one transaction and lists custom.db again.
  void deleteStored(const std::vector<CodeTable>& doomed);
  void report(PhraseStep step, WriteResult result, std::function<void()> retry);

  ModelManager& manager_;
  AppConfigManager& config_;
  std::vector<CodeTable> rows_;
  // Drafts have ids below 0 of their own, so that a retry finds its row.
  int64_t nextDraftId_ = -1;
  std::set<int64_t> unsaved_;
  FailureHandler failed_;
  bool sortingAscending_ = true;
};

}  // namespace zanvo::tables

#endif  // ZANVO_TABLES_CUSTOM_PHRASE_MODEL_H_
