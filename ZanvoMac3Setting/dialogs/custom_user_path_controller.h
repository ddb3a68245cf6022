// CustomUserPathController: the sheet that moves the document folder. The
// document folder is always a base folder followed by "/赞沃输入法/"; the
// sheet works on the base folder:
//   - it opens on the current document folder;
//   - a folder chosen in the chooser becomes the base (a "赞沃输入法" in its
//     path is taken off, so choosing F/赞沃输入法 means F); a chosen folder
//     that is not there, or not a folder, changes nothing;
//   - "恢复默认" takes the user's documents folder;
//   - "保存" stores the base (documentPath), when it changed and is a folder
//     that exists, then posts "configNeedsReload" and "documentPathChanged";
//     in any case the sheet closes. Nothing in the old folder moves.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_DIALOGS_CUSTOM_USER_PATH_CONTROLLER_H_
#define ZANVO_ZANVOMAC3SETTING_DIALOGS_CUSTOM_USER_PATH_CONTROLLER_H_

#include <QDialog>
#include <QString>

class QPushButton;

namespace zanvo::setting {

struct SettingContext;

class CustomUserPathController final : public QDialog {
  Q_OBJECT

 public:
  CustomUserPathController(SettingContext& context, QWidget* parent);

  const QString& currentPath() const { return currentPath_; }
  QPushButton* pathButton() const { return pathButton_; }

  void pathButtonDidTap();
  void changePathDidTap();
  void backToDefaultDidTap();
  void saveDidTap();

 private:
  void setBase(const QString& base);

  SettingContext& context_;
  QString currentPath_;
  QPushButton* pathButton_;
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_DIALOGS_CUSTOM_USER_PATH_CONTROLLER_H_
