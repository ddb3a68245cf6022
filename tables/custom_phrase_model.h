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
// The text-replacement switch saves StopTextReplacement (so the input method
// hears "configNeedsReload").
//
// Thread-safety: main thread only.
#ifndef ZANVO_TABLES_CUSTOM_PHRASE_MODEL_H_
#define ZANVO_TABLES_CUSTOM_PHRASE_MODEL_H_

#include <QAbstractTableModel>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_config_manager.h"
#include "tables/code_table_record.h"
#include "tables/model_manager.h"

namespace zanvo::tables {

class CustomPhraseModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { codeColumn = 0, tableColumn = 1, weightColumn = 2, columnCount_ = 3 };
  static constexpr std::string_view kColumnIds[] = {"code", "table", "weight"};
  static constexpr std::string_view kNewCode = "这里写编码";
  static constexpr std::string_view kNewText = "这里写字";
  static constexpr std::string_view kDraftTip = "填好编码和词条后，这一行才会保存";
  // data(): true for a cell that still shows its placeholder.
  static constexpr int kPlaceholderRole = Qt::UserRole + 1;

  // What became of an edit.
  struct CellEdit {
    bool changed = false;  // the row took the text
    bool written = false;  // ModelManager.updateCode ran
    std::string shown;     // what the cell shows now
  };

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
  ModelManager& manager_;
  AppConfigManager& config_;
  std::vector<CodeTable> rows_;
  bool sortingAscending_ = true;
};

}  // namespace zanvo::tables

#endif  // ZANVO_TABLES_CUSTOM_PHRASE_MODEL_H_
