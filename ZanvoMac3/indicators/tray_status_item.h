// TrayStatusItem: the status item as a QSystemTrayIcon (the desktop's
// StatusNotifierItem host, else an XEmbed tray). Its icon is the title drawn
// as a small badge ("En", "中"); a left click toggles the English mode
// (StatusBarController::changeEnChMode); its context menu is the input menu
// (ImMenuProvider), built afresh each time it opens, whose entries act on
// the active controller.
//
// statusIcon() draws the badge at the usual tray sizes; it is also what the
// screenshots show.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3_INDICATORS_TRAY_STATUS_ITEM_H_
#define ZANVO_ZANVOMAC3_INDICATORS_TRAY_STATUS_ITEM_H_

#include <functional>
#include <memory>
#include <string>

#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>

#include "ZanvoMac3/indicators/status_bar_controller.h"


namespace zanvo {
class ImController;
class ImMenuProvider;
}  // namespace zanvo

namespace zanvo::indicators {

QIcon statusIcon(const QString& title);

class TrayStatusItem final : public StatusItem {
 public:
  // `menu` (may be null: no menu) must outlive the item; `activeController`
  // gives the controller its entries act on (may give null).
  TrayStatusItem(StatusBarController& controller, const std::string& title, ImMenuProvider* menu,
                 std::function<ImController*()> activeController);
  ~TrayStatusItem() override;

  void setTitle(const std::string& title) override;

  QSystemTrayIcon* icon() const { return icon_; }

 private:
  void fillMenu();

  ImMenuProvider* menuProvider_;
  std::function<ImController*()> activeController_;
  QPointer<QSystemTrayIcon> icon_;
  QPointer<QMenu> menu_;
};

}  // namespace zanvo::indicators

#endif  // ZANVO_ZANVOMAC3_INDICATORS_TRAY_STATUS_ITEM_H_
