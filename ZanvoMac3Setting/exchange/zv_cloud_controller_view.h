// ZvCloudControllerView: the exchange pane ("澜星云"), over ZvCloudModel (the
// behaviour is the model's). From the top: a strip with one tab per kind
// (switchBox, 50 points high, 10 below the pane's top), then the content box
// down to the pane's bottom: the search field over the list of the kind's
// records (name and uploader, 50 points a row), and beside it the selected
// record's details with the buttons to download it, share a file of one's
// own and edit one's record (the upload sheet, UploadController). The search
// field's placeholder names what a search looks through where the field has
// room, else only the kind; its tooltip always does. Inside the
// settings window's scroll area the pane is as high as the area less 82
// points.
//
// Under the list and the details a line says that the list is being read,
// or why it could not be (the server is away), with "重试".
//
// Without a usable cloud account a CloudCover (blockBox) hides the pane.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_EXCHANGE_ZV_CLOUD_CONTROLLER_VIEW_H_
#define ZANVO_ZANVOMAC3SETTING_EXCHANGE_ZV_CLOUD_CONTROLLER_VIEW_H_

#include <memory>

#include <QPointer>

#include "ZanvoMac3Setting/editors/pbar_controller.h"
#include "ZanvoMac3Setting/exchange/zv_cloud_model.h"
#include "ZanvoMac3Setting/shell/setting_ui.h"

class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabBar;
class QTableWidget;
class QTextEdit;

namespace zanvo::setting {

class CloudCover;
class FittedPlaceholder;
class CloudStatusLine;
class PbarController;
class UploadController;
class ViewportHeight;

class ZvCloudControllerView : public SettingUI {
  Q_OBJECT

 public:
  static constexpr int kScrollInset = 82;
  static constexpr int kSwitchHeight = 50;
  static constexpr int kRowHeight = 50;

  explicit ZvCloudControllerView(SettingContext& context);
  ZvCloudControllerView(SettingContext& context, ExchangeServices services);
  ~ZvCloudControllerView() override;

  ZvCloudModel& model() { return *model_; }

  QFrame* switchBox() const { return switchBox_; }
  QGroupBox* contentBox() const { return contentBox_; }
  CloudCover* blockBox() const { return blockBox_; }
  QTabBar* tabs() const { return tabs_; }
  QLineEdit* searchField() const { return searchField_; }
  QTableWidget* tableView() const { return tableView_; }
  QLabel* nameLabel() const { return nameLabel_; }
  QLabel* uploaderLabel() const { return uploaderLabel_; }
  QLabel* lineHintLabel() const { return lineHintLabel_; }
  QTextEdit* codeTableDes() const { return codeTableDes_; }
  QLabel* loadingLine() const;
  CloudStatusLine* statusLine() const { return statusLine_; }
  QPushButton* downloadButton() const { return downloadButton_; }
  QPushButton* uploadButton() const { return uploadButton_; }
  QPushButton* editButton() const { return editButton_; }
  PbarController* pbar() const;

  // The buttons' actions. uploadTap and editTap return the sheet they opened
  // (null when none).
  void downloadTap();
  UploadController* uploadTap();
  UploadController* editTap();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void modelChanged(unsigned changes);
  // The line under the list: loading, or why the list could not be read.
  void showStatus();
  void reloadTable();
  // Adds the rows the model has beyond the table's.
  void appendRows();
  // Asks the model for more rows when the list is scrolled near its end.
  void loadMoreNearTheEnd();
  void showDetails();
  UploadController* makeUploader();

  SettingContext& context_;
  ExchangeServices services_;
  PbarSlot pbar_;
  std::unique_ptr<ZvCloudModel> model_;
  QFrame* switchBox_ = nullptr;
  QGroupBox* contentBox_ = nullptr;
  CloudCover* blockBox_ = nullptr;
  QTabBar* tabs_ = nullptr;
  QLineEdit* searchField_ = nullptr;
  FittedPlaceholder* searchPlaceholder_ = nullptr;
  QTableWidget* tableView_ = nullptr;
  QLabel* nameLabel_ = nullptr;
  QLabel* uploaderLabel_ = nullptr;
  QLabel* lineHintLabel_ = nullptr;
  QTextEdit* codeTableDes_ = nullptr;
  CloudStatusLine* statusLine_ = nullptr;
  QPushButton* downloadButton_ = nullptr;
  QPushButton* uploadButton_ = nullptr;
  QPushButton* editButton_ = nullptr;
  ViewportHeight* viewportHeight_ = nullptr;
};

// The services of the settings context: its configuration, dialogs, queue,
// table operations and the public database of its cloud.
ExchangeServices exchangeServices(SettingContext& context);

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_EXCHANGE_ZV_CLOUD_CONTROLLER_VIEW_H_
