// Fixtures of the list editors' tests: a record of a file's contents at each
// "configNeedsReload" (each write must come before its command, so the record
// shows every write), cell access through the editors' table models, and
// scratch ".desktop" entries in XDG folders of their own.
#ifndef ZANVO_ZANVOMAC3SETTING_TESTING_LIST_EDITOR_SUPPORT_H_
#define ZANVO_ZANVOMAC3SETTING_TESTING_LIST_EDITOR_SUPPORT_H_

#include <filesystem>
#include <string>
#include <vector>

#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTableView>

#include "ZanvoMac3Setting/editors/list_table_model.h"
#include "config/settings_command.h"
#include "engine/testing/scoped_env.h"
#include "engine/testing/test_env.h"
#include "engine/utils/plist_tool.h"
#include "platform/command_bus.h"
#include "platform/file_io.h"

namespace zanvo::setting::testing {

// The dictionary in `path` each time "configNeedsReload" is posted (empty
// when the file is missing or unreadable).
class FileAtEachReload {
 public:
  FileAtEachReload(CommandBus& bus, std::string path) : path_(std::move(path)) {
    bus.subscribe(std::string(kInputMethodChannel), [this](const BusMessage& m) {
      if (m.object != "configNeedsReload") return;
      FileContents file = readWholeFile(path_);
      std::optional<PlistDict> dict;
      if (file.status == FileContents::Status::Ok) dict = parsePlistDict(file.bytes);
      snapshots.push_back(dict.value_or(PlistDict{}));
    });
  }
  std::vector<PlistDict> snapshots;

 private:
  std::string path_;
};

inline QString cellText(QTableView* table, int row, int column) {
  return table->model()->index(row, column).data().toString();
}

// Ends an edit of a cell as the table's editor does.
inline void editCell(QTableView* table, int row, int column, const QString& text) {
  table->model()->setData(table->model()->index(row, column), text, Qt::EditRole);
}

// Types `text` into the cell's editor (opened when it is not yet) and ends
// the edit, as a user does.
inline void typeIntoCell(QTableView* table, int row, int column, const QString& text) {
  const QModelIndex cell = table->model()->index(row, column);
  table->setCurrentIndex(cell);
  table->edit(cell);
  if (auto* field = qobject_cast<QLineEdit*>(table->indexWidget(cell))) field->setText(text);
  commitOpenEdit(table);
}

inline void selectRows(QTableView* table, std::initializer_list<int> rows) {
  table->selectionModel()->clearSelection();
  for (int row : rows) {
    table->selectionModel()->select(table->model()->index(row, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
}

// XDG_DATA_HOME and XDG_DATA_DIRS pointed at scratch folders; entries are
// written below <dir>/system/applications.
class ScratchApplications {
 public:
  ScratchApplications()
      : home_("XDG_DATA_HOME", dir_.file("home")), dirs_("XDG_DATA_DIRS", dir_.file("system")) {
    std::filesystem::create_directories(dir_.file("system/applications"));
  }
  std::string add(const std::string& name, const std::string& keys) {
    const std::filesystem::path path = dir_.path() / "system/applications" / name;
    std::filesystem::create_directories(path.parent_path());
    zanvo::testing::writeFile(path, "[Desktop Entry]\n" + keys);
    return path.string();
  }
  std::string folder() const { return dir_.file("system/applications"); }

 private:
  zanvo::testing::ScratchDir dir_;
  zanvo::testing::ScopedEnv home_, dirs_;
};

}  // namespace zanvo::setting::testing

#endif  // ZANVO_ZANVOMAC3SETTING_TESTING_LIST_EDITOR_SUPPORT_H_
