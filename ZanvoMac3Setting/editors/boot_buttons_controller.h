// BootButtonsController: the boot-button sheet ("bootButtonController").
// It lists the maps of the document folder's "BootButtons" folder (and its
// subfolders) in a pop-up, "BootButtons.plist" always first; choosing one
// makes it the map in use (bootButtonName). The table shows the 52 row keys
// of the map being edited ("a", "a⇣", …, "z⇣") with their lines; a finished
// edit of a line writes the whole map (tables::BootButtonMap) and sends
// "configNeedsReload". The "..." button of a row opens the prefix editor of
// its key (BootButtonPrefixController). "恢复默认" deletes the map in use and
// returns to "BootButtons.plist", "说明" opens the boot-button documentation.
//
// A map that is missing or unreadable shows the built-in default map;
// loading never writes, so the defaults reach the disk with the first edit.
//
// bootButtonName may come from a restored backup or a downloaded record: a
// name that does not stay inside the "BootButtons" folder is never read,
// written or deleted (a console line says why; the table shows the defaults).
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_EDITORS_BOOT_BUTTONS_CONTROLLER_H_
#define ZANVO_ZANVOMAC3SETTING_EDITORS_BOOT_BUTTONS_CONTROLLER_H_

#include <string>
#include <vector>

#include <QDialog>
#include <QUrl>

#include "tables/boot_button_map.h"

class QComboBox;
class QTableView;

namespace zanvo::setting {

class BootButtonPrefixController;
class ListTableModel;
struct SettingContext;

class BootButtonsController final : public QDialog {
  Q_OBJECT

 public:
  enum Column { keyColumn = 0, contentColumn = 1, prefixConfigColumn = 2 };
  static constexpr int kPrefixColumnWidth = 70;

  BootButtonsController(SettingContext& context, QWidget* parent);
  ~BootButtonsController() override;

  // The map being edited, every key of its file.
  const tables::BootButtonMap& shortCutInputDic() const { return shortCutInputDic_; }
  // Replaces the prefix dictionary under `prefixKey` (the prefix editor's
  // "完成"); the caller saves.
  void setPrefixes(const std::string& prefixKey, const tables::BootButtonMap::Prefixes& pairs);
  const std::string& configName() const { return configName_; }
  // The titles of the map list, as shown.
  QStringList configList() const;
  QTableView* tableView() const { return tableView_; }
  QComboBox* configListBox() const { return configList_; }

  // Fills the map from the map in use (bootButtonName), or the defaults.
  void loadConfig();
  // Writes the map whole to the map in use, then sends "configNeedsReload";
  // a map that cannot be written is reported in an alert, nothing is sent.
  void saveConfig();

  // The actions of the controls.
  void changeList(int index);
  void restoreDefault();
  void more();
  // Opens the prefix editor of `row`'s key as a sheet; null for a row out of
  // range.
  BootButtonPrefixController* prefixConfigButtonClicked(int row);
  // A finished edit of `row`'s line.
  void storeLine(int row, const QString& text);

  // The documentation page that "说明" opens.
  static QUrl documentationUrl();

 private:
  std::string folder() const;
  // The file of the map in use; empty (with a console line) when the name
  // leads out of the folder.
  std::string mapPath(const char* action) const;
  void addPrefixButtons();

  SettingContext& context_;
  tables::BootButtonMap shortCutInputDic_;
  const std::vector<std::string>& alpha_;
  std::string configName_;
  std::vector<std::string> configFileList_;
  ListTableModel* model_;
  QTableView* tableView_;
  QComboBox* configList_;
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_EDITORS_BOOT_BUTTONS_CONTROLLER_H_
