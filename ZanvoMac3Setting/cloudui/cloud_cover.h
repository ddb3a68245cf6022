// CloudCover: what a cloud pane shows in place of its content while no cloud
// account can be used: a cover over the whole pane that says why in the
// user's words. It follows the pane's size and takes the clicks, so the
// pane's buttons cannot be reached under it.
//
// The cause and the way on (cloud_problem.h): a store that a full disk
// keeps from opening asks for space; an account file that cannot be used
// names the file (the user has to mend it) with the details. The button
// "重试" shows the page again, and the page opens the cloud again
// (CloudAccess::retryIfUnusable).
//
// A damaged embedded store is said without its path, with the button
// "新建云端存储": it sets the damaged files aside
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
  static constexpr const char* kStoreTitle = "云端存储无法打开";
  static constexpr const char* kAccountFile = "云端账户文件无法使用。请检查它的内容，并且只让你自己能读写它（chmod 600）。";
  static constexpr const char* kDamagedTitle = "云端存储已损坏";
  static constexpr const char* kDamagedText =
      "这台电脑上保存备份和共享码表的云端存储文件已损坏，无法读取。\n"
      "可以把损坏的文件改名保留，换一个新的空白存储继续使用；原有的备份不会出现在新的存储中。";
  static constexpr const char* kFreshButton = "新建云端存储";

  // A cover over `pane` when the context's cloud cannot be used; null
  // otherwise.
  static CloudCover* coverIfUnusable(SettingContext& context, QWidget* pane);

  // A cover that says `title` and `text` (plain text).
  CloudCover(const QString& title, const QString& text, QWidget* pane);

  QString text() const;
  // The "新建云端存储" button; null unless the store is damaged.
  QPushButton* freshButton() const { return freshButton_; }
  // The "重试" button; null for a damaged store and a cover made directly.
  QPushButton* retryButton() const { return retryButton_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPushButton* addButton(const char* title);
  void startFresh();
  // Shows the window's page again, once the click is over (the pane and this
  // cover go with it).
  void showPageAgain();

  SettingContext* context_ = nullptr;
  QLabel* label_;
  QPushButton* freshButton_ = nullptr;
  QPushButton* retryButton_ = nullptr;
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_CLOUDUI_CLOUD_COVER_H_
