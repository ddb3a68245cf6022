// CloudCover: what a cloud pane shows in place of its content while no cloud
// account can be used (the account file is refused or malformed, the
// embedded store cannot be opened): a cover over the whole pane that says
// why, in the store's words (which name the account file). It follows the pane's size and
// takes the clicks, so the pane's buttons cannot be reached under it.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_CLOUDUI_CLOUD_COVER_H_
#define ZANVO_ZANVOMAC3SETTING_CLOUDUI_CLOUD_COVER_H_

#include <QString>
#include <QWidget>

#include "cloud/cloud_container.h"

class QLabel;

namespace zanvo::setting {

class CloudCover : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kTitle = "云端账户不可用";

  // A cover over `pane` when `container` cannot be used; null otherwise.
  static CloudCover* coverIfUnusable(CloudContainer& container, QWidget* pane);

  CloudCover(const QString& problem, QWidget* pane);

  QString text() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLabel* label_;
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_CLOUDUI_CLOUD_COVER_H_
