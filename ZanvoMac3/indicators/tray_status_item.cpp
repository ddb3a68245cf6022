/*
 * Shows the input method in the desktop's tray and carries clicks and menu choices back to the
 * program. A title becomes a set of drawn badges, a plain click goes to the status bar controller,
 * and menu entries go to the provider. The icon and the menu have no Qt parent, so the destructor
 * disposes of them; QPointer turns null if either is deleted earlier, which is why they are tested
 * before use.
 */
#include "ZanvoMac3/indicators/tray_status_item.h"

#include <algorithm>
#include <utility>

#include <QAction>
#include <QFont>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "platform/imhost/im_menu.h"

namespace zanvo::indicators {
namespace {

QPixmap badge(const QString& title, int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  // A dark badge with white text reads on light and dark panels alike.
  const QRectF box(size * 0.04, size * 0.04, size * 0.92, size * 0.92);
  QPainterPath path;
  path.addRoundedRect(box, size * 0.2, size * 0.2);
  painter.fillPath(path, QColor(48, 52, 58));
  // The border is never thinner than one pixel: 16 / 22 is 0.73 and becomes 1, while 64 / 22 gives
  // 2.9.
  painter.setPen(QPen(QColor(255, 255, 255, 70), std::max(1.0, size / 22.0)));
  painter.drawPath(path);
  QFont font;
  // A title of two letters needs a smaller font to fit the box: at size 16, "En" gets 8 pixels and
  // "中" gets 11.
  font.setPixelSize(title.size() > 1 ? qRound(size * 0.5) : qRound(size * 0.66));
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(box, Qt::AlignCenter, title);
  return pixmap;
}

}  // namespace

QIcon statusIcon(const QString& title) {
  QIcon icon;
  for (int size : {16, 22, 24, 32, 48, 64}) icon.addPixmap(badge(title, size));
  return icon;
}

TrayStatusItem::TrayStatusItem(StatusBarController& controller, const std::string& title, ImMenuProvider* menu,
                               std::function<ImController*()> activeController)
    : menuProvider_(menu), activeController_(std::move(activeController)) {
  icon_ = new QSystemTrayIcon();
  icon_->setToolTip(QStringLiteral("赞沃输入法"));
  setTitle(title);
  QObject::connect(icon_, &QSystemTrayIcon::activated, icon_, [&controller](QSystemTrayIcon::ActivationReason why) {
    if (why == QSystemTrayIcon::Trigger) controller.changeEnChMode();
  });
  if (menuProvider_) {
    menu_ = new QMenu();
    QObject::connect(menu_, &QMenu::aboutToShow, menu_, [this] { fillMenu(); });
    fillMenu();
    icon_->setContextMenu(menu_);
  }
  icon_->show();
}

TrayStatusItem::~TrayStatusItem() {
  // The item may go from inside one of its own signals.
  if (icon_) {
    icon_->hide();
    icon_->deleteLater();
  }
  if (menu_) menu_->deleteLater();
}

void TrayStatusItem::setTitle(const std::string& title) {
  if (icon_) icon_->setIcon(statusIcon(QString::fromStdString(title)));
}

void TrayStatusItem::fillMenu() {
  // Clearing deletes the menu's old actions and with them their connections, so entries do not
  // pile up from one opening to the next.
  menu_->clear();
  const ImMenu menu = menuProvider_->menu();
  for (const ImMenuItem& item : menu.shownItems()) {
    if (item.separator) {
      menu_->addSeparator();
      continue;
    }
    QAction* action = menu_->addAction(QString::fromStdString(item.title));
    // Must come before setChecked, which has no effect on an action that is not checkable.
    action->setCheckable(item.checked);
    action->setChecked(item.checked);
    // The id is copied because the items do not outlive this call. The controller is asked for at
    // the click, so the entry acts on the one active then.
    QObject::connect(action, &QAction::triggered, menu_, [this, id = item.actionId] {
      menuProvider_->perform(id, activeController_ ? activeController_() : nullptr);
    });
  }
}

}  // namespace zanvo::indicators
