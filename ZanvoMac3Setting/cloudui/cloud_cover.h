// CloudCover: what a cloud pane shows in place of its content while no cloud
// account can be used (the account file is refused or malformed, the
// embedded store cannot be opened): a cover over the whole pane that says
// why, in the store's words (which name the account file). It follows the
// pane's size and takes the clicks, so the pane's buttons cannot be reached
// under it.
//
// A damaged embedded store is said in the user's words, without its path,
// with the button "新建云端存储": it sets the damaged files aside
// (CloudAccess::startFreshStore), says where they are, and shows the page
// again on the fresh store.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_CLOUDUI_CLOUD_COVER_H_
#define ZANVO_ZANVOMAC3SETTING_CLOUDUI_CLOUD_COVER_H_

#include <QString>
#include <QWidget>

#include "cloud/cloud_container.h"

class QLabel;
class QPushButton;

namespace zanvo::setting {

struct SettingContext;

class CloudCover : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kTitle = "云端账户不可用";
  static constexpr const char* kDamagedTitle = "云端存储已损坏";
  static constexpr const char* kDamagedText =
      "这台电脑上保存备份和共享码表的云端存储文件已损坏，无法读取。\n"
      "可以把损坏的文件改名保留，换一个新的空白存储继续使用；原有的备份不会出现在新的存储中。";
  static constexpr const char* kFreshButton = "新建云端存储";

  // A cover over `pane` when the context's cloud cannot be used; null
  // otherwise.
  static CloudCover* coverIfUnusable(SettingContext& context, QWidget* pane);

  CloudCover(const QString& problem, QWidget* pane);

  QString text() const;
  // The "新建云端存储" button; null unless the store is damaged.
  QPushButton* freshButton() const { return freshButton_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  CloudCover(SettingContext& context, QWidget* pane);
  void startFresh();

  SettingContext* context_ = nullptr;
  QLabel* label_;
  QPushButton* freshButton_ = nullptr;
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_CLOUDUI_CLOUD_COVER_H_
