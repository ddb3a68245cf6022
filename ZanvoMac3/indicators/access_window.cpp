/*
 * Tells the user whether the program may see the keyboard and keeps that answer current while the
 * window is on screen. startPolling checks once and then repeats checkAccessStatus on the queue;
 * hideEvent and the destructor stop the timer, and showEvent starts it again if it is not running.
 * The main button acts on the access state at the moment of the click, while closeMe, reached by
 * the close button or Escape, also stores the wish not to be asked again.
 */
#include "ZanvoMac3/indicators/access_window.h"

#include <utility>

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>
#include <QPolygonF>
#include <QPushButton>
#include <QVBoxLayout>

#include "config/base_config_manager.h"
#include "engine/utils/resource_locator.h"
#include "platform/desk/workspace.h"

namespace zanvo::indicators {
namespace {

// A keyboard key with a red bar across it, or with a green tick.
QPixmap statusPicture(bool granted) {
  const int size = 96;
  QPixmap pixmap(size * 2, size * 2);
  pixmap.setDevicePixelRatio(2);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath key;
  key.addRoundedRect(QRectF(14, 18, 68, 60), 10, 10);
  painter.fillPath(key, QColor(236, 238, 241));
  painter.setPen(QPen(QColor(120, 124, 130), 2));
  painter.drawPath(key);
  QFont font;
  font.setPixelSize(18);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(QColor(70, 74, 80));
  painter.drawText(QRectF(14, 18, 68, 60), Qt::AlignCenter, QStringLiteral("⇧"));
  // Overlaps the lower right corner of the key, which ends at (82, 78), so it has to be painted
  // after it. Its centre is (73, 69), on which the bar from x 64 to 82 is centred.
  const QRectF badge(56, 52, 34, 34);
  painter.setPen(Qt::NoPen);
  painter.setBrush(granted ? QColor(52, 168, 83) : QColor(217, 48, 37));
  painter.drawEllipse(badge);
  painter.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  if (granted) {
    painter.drawPolyline(QPolygonF({QPointF(64, 69), QPointF(71, 77), QPointF(82, 61)}));
  } else {
    painter.drawLine(QPointF(64, 69), QPointF(82, 69));
  }
  return pixmap;
}

}  // namespace

// Without the page the URL is empty and so not valid, and requestAccessDidClick then opens
// nothing. The path is made absolute so that the URL does not depend on the working directory.
QUrl AccessWindow::defaultHelpPage() {
  const std::optional<std::string> page = ResourceLocator::pathForResource("keyboard-access", "html");
  if (!page) return {};
  return QUrl::fromLocalFile(QFileInfo(QString::fromStdString(*page)).absoluteFilePath());
}

AccessWindow::AccessWindow(AccessWindowServices services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint),
      services_(std::move(services)),
      requestAccess_(new QPushButton(this)),
      blocked_(new QLabel(this)),
      granted_(new QLabel(this)),
      closeButton_(new QPushButton(this)),
      noPromptBox_(new QCheckBox(QStringLiteral("不再提示"), this)) {
  setWindowTitle(QStringLiteral("赞沃输入法"));
  setObjectName(QStringLiteral("AccessWindow"));
  // Opened at start or from the settings while the user types elsewhere.
  setAttribute(Qt::WA_ShowWithoutActivating);

  auto* title = new QLabel(QStringLiteral("让赞沃输入法看到键盘"), this);
  QFont big = title->font();
  big.setPixelSize(18);
  big.setBold(true);
  title->setFont(big);
  auto* text = new QLabel(
      QStringLiteral("单击 Shift、Control 等修饰键切换中英文时，输入法要看到所有程序里的按键，"
                     "才能把单击和组合键分开。X11 桌面允许这样做；Wayland 桌面不允许任何程序这样做，"
                     "那里单击修饰键只在输入框里有效。"),
      this);
  text->setWordWrap(true);
  // Both pictures are drawn once here; checkAccessStatus just switches which of the two labels is
  // visible.
  blocked_->setPixmap(statusPicture(false));
  granted_->setPixmap(statusPicture(true));

  auto* pictures = new QHBoxLayout;
  pictures->addStretch(1);
  pictures->addWidget(blocked_);
  pictures->addWidget(granted_);
  pictures->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(noPromptBox_);
  buttons->addStretch(1);
  buttons->addWidget(closeButton_);
  buttons->addWidget(requestAccess_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(pictures);
  layout->addWidget(title);
  layout->addWidget(text);
  layout->addSpacing(8);
  layout->addLayout(buttons);
  setFixedWidth(440);
  requestAccess_->setDefault(true);

  // Gives the close button its first caption and matches the unticked box, since toggled does not
  // fire for the initial state.
  noPromptAnyMore(false);
  connect(requestAccess_, &QPushButton::clicked, this, [this] { requestAccessDidClick(); });
  connect(closeButton_, &QPushButton::clicked, this, [this] { closeMe(); });
  connect(noPromptBox_, &QCheckBox::toggled, this, [this](bool on) { noPromptAnyMore(on); });

  // The timer already runs at the first show, so showEvent finds it valid and does not start a
  // second one.
  startPolling();
}

void AccessWindow::present() {
  show();
  raise();
}

void AccessWindow::startPolling() {
  // Checking first avoids showing a stale state for a whole interval after the window appears.
  checkAccessStatus();
  timer_ = services_.queue->repeat(kPollInterval, [this] { checkAccessStatus(); });
}

// The queued callback captures this, so it must not outlive the window. hideEvent cannot be relied
// on here, as the base destructor no longer reaches the override.
AccessWindow::~AccessWindow() { timer_.invalidate(); }

void AccessWindow::checkAccessStatus() {
  // Without a trusted callback access counts as missing.
  const bool granted = services_.trusted && services_.trusted();
  blocked_->setVisible(!granted);
  granted_->setVisible(granted);
  requestAccess_->setText(QString::fromUtf8(granted ? kGrantedTitle : kMissingTitle));
}

void AccessWindow::requestAccessDidClick() {
  // Asks again and does not go by the caption, which can be up to one interval old: a click right
  // after access was granted closes the window.
  if (services_.trusted && services_.trusted()) {
    close();
    return;
  }
  if (services_.workspace && services_.helpPage.isValid()) services_.workspace->openUrl(services_.helpPage);
}

// Changes memory and caption; nothing is saved until closeMe.
void AccessWindow::noPromptAnyMore(bool on) {
  noPrompt_ = on;
  closeButton_->setText(on ? QStringLiteral("关闭") : QStringLiteral("暂时关闭"));
}

void AccessWindow::closeMe() {
  // An unticked box writes nothing, so a value stored earlier is not reset.
  if (noPrompt_) {
    services_.config->setNoNeedAccess(true);
    services_.config->saveConfig();
  }
  close();
}

void AccessWindow::keyPressEvent(QKeyEvent* event) {
  // Escape with a modifier goes on to the base class.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    closeMe();
    return;
  }
  QWidget::keyPressEvent(event);
}

void AccessWindow::showEvent(QShowEvent* event) {
  // Back on the screen (after a minimise): polling again.
  if (!timer_.isValid()) startPolling();
  QWidget::showEvent(event);
}

void AccessWindow::hideEvent(QHideEvent* event) {
  // Makes the timer invalid, which is what showEvent tests before it polls again.
  timer_.invalidate();
  QWidget::hideEvent(event);
}

}  // namespace zanvo::indicators
