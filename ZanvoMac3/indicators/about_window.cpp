/*
 * Builds the about window and ties its buttons and its interval box to a handful of small slots.
 * The constructor lays out the widgets, hides the buttons that have no link, connects the signals
 * and calls viewWillAppear, which showEvent calls again, so a reopened window shows the present
 * state. Version and interval are read afresh there and not cached. Links from both the buttons
 * and the community alert pass through openAndClose, which checks them before the window closes.
 * The updater and the workspace may be null and are tested before each use.
 */
#include "ZanvoMac3/indicators/about_window.h"

#include <cmath>
#include <utility>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "ZanvoMac3/shell/updater.h"
#include "engine/utils/plist_tool.h"
#include "engine/zanvo_engine.h"
#include "platform/desk/workspace.h"
#include "zanvo_links.h"

namespace zanvo::indicators {
namespace {

constexpr double kDay = 86400;

// A missing key and a value that is not a string give the same empty result, so callers need one
// check. The text is returned as a copy and does not depend on the dictionary.
std::optional<std::string> infoText(const PlistDict& info, const char* key) {
  auto it = info.find(key);
  if (it == info.end()) return std::nullopt;
  const std::string* text = it->second.string();
  if (!text) return std::nullopt;
  return *text;
}

QPixmap appIcon() {
  const int size = 64;
  QPixmap pixmap(size * 2, size * 2);
  // Must come before the painter is created: from then on the coordinates are logical, 0 to 64,
  // while the pixmap holds 128 by 128 pixels and stays sharp on a dense screen.
  pixmap.setDevicePixelRatio(2);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(2, 2, size - 4, size - 4), 14, 14);
  painter.fillPath(path, QColor(48, 52, 58));
  QFont font;
  font.setPixelSize(36);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, QStringLiteral("赞"));
  return pixmap;
}

}  // namespace

AboutLinks AboutLinks::fromBuild() {
  // Filled by position, and the fields are all strings: the order must follow the declaration in
  // AboutLinks, since a swap would still compile.
  return {links::kHomePageUrl, links::kVersionHistoryUrl, links::kTelegramGroupUrl, links::kTelegramChannelUrl};
}

AboutController::AboutController(AboutServices services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint),
      services_(std::move(services)),
      versionLabel_(new QLabel(this)),
      updateFreqPop_(new QComboBox(this)),
      home_(new QPushButton(QStringLiteral("官方网站"), this)),
      history_(new QPushButton(QStringLiteral("版本历史"), this)),
      community_(new QPushButton(QStringLiteral("加入用户群"), this)) {
  setWindowTitle(QStringLiteral("关于赞沃输入法"));
  setObjectName(QStringLiteral("About"));

  auto* icon = new QLabel(this);
  icon->setPixmap(appIcon());
  auto* name = new QLabel(QStringLiteral("赞沃输入法 3"), this);
  QFont big = name->font();
  big.setPixelSize(20);
  big.setBold(true);
  name->setFont(big);
  versionLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  versionLabel_->setAlignment(Qt::AlignHCenter);

  // The position of each item is its meaning: itemForInterval and intervalOfItem use the same
  // indexes, so a reordering must change all three places.
  updateFreqPop_->addItems({QStringLiteral("每天检查更新"), QStringLiteral("每周检查更新"),
                            QStringLiteral("每月检查更新"), QStringLiteral("不自动检查更新")});
  auto* check = new QPushButton(QStringLiteral("立即检查"), this);

  auto* top = new QVBoxLayout;
  top->addWidget(icon, 0, Qt::AlignHCenter);
  top->addWidget(name, 0, Qt::AlignHCenter);
  top->addWidget(versionLabel_);
  auto* updates = new QHBoxLayout;
  updates->addWidget(updateFreqPop_, 1);
  updates->addWidget(check);
  auto* links = new QHBoxLayout;
  links->addStretch(1);
  links->addWidget(home_);
  links->addWidget(history_);
  links->addWidget(community_);
  links->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addSpacing(8);
  layout->addLayout(updates);
  layout->addLayout(links);
  setFixedWidth(360);

  // Emptiness alone decides here. Whether a link is a usable URL is checked on the click, in
  // openAndClose.
  home_->setVisible(!services_.links.homePage.empty());
  history_->setVisible(!services_.links.versionHistory.empty());
  community_->setVisible(!services_.links.telegramGroup.empty() || !services_.links.telegramChannel.empty());

  // activated fires on a choice by the user and not on setCurrentIndex, so the selection made in
  // viewWillAppear is not written back to the updater.
  connect(updateFreqPop_, &QComboBox::activated, this, [this](int index) { updateFreq(index); });
  connect(check, &QPushButton::clicked, this, [this] { checkUpdate(); });
  connect(home_, &QPushButton::clicked, this, [this] { goToWeb1(0); });
  connect(history_, &QPushButton::clicked, this, [this] { goToWeb1(1); });
  connect(community_, &QPushButton::clicked, this, [this] { goToWeb(); });
  viewWillAppear();
}

// Both program versions are needed for the first line; if either is missing it is dropped whole.
// The engine line brings its own leading newline, so the text then starts with an empty line.
QString AboutController::versionText(const std::string& infoFile) {
  const PlistDict info = getPlistTool()->readPlistDict(infoFile);
  const std::optional<std::string> shortVersion = infoText(info, "CFBundleShortVersionString");
  const std::optional<std::string> build = infoText(info, "CFBundleVersion");
  QString text;
  if (shortVersion && build) {
    // The two-argument arg replaces both places in one pass, so a percent sign inside a version
    // string is not taken for a placeholder.
    text = QStringLiteral("Version %1 (build %2)")
               .arg(QString::fromStdString(*shortVersion), QString::fromStdString(*build));
  }
  return text + QString::fromUtf8(kEngineLine) + QString::fromUtf8(ZanvoEngine::SDK_VERSION.data(),
                                                                    static_cast<qsizetype>(ZanvoEngine::SDK_VERSION.size()));
}

// Comparing doubles exactly works because whole multiples of 86400 divide without a remainder:
// 604800 s gives 7 and item 1, while 1209600 s gives 14 and no item.
std::optional<int> AboutController::itemForInterval(std::optional<double> seconds) {
  const double days = seconds ? *seconds / kDay : 0;
  if (days == 0) return 3;
  if (days == 1) return 0;
  if (days == 7) return 1;
  if (days == 30) return 2;
  return std::nullopt;
}

// The inverse of itemForInterval. Item 3 returns a real 0, which is different from the empty
// result for an unknown index: the first is stored, the second ignored.
std::optional<double> AboutController::intervalOfItem(int index) {
  switch (index) {
    case 0:
      return kDay;
    case 1:
      return 7 * kDay;
    case 2:
      return 30 * kDay;
    case 3:
      return 0.0;
    default:
      return std::nullopt;
  }
}

void AboutController::viewWillAppear() {
  versionLabel_->setText(versionText(services_.infoFile));
  const std::optional<double> interval =
      services_.updater ? services_.updater->updateCheckInterval() : std::optional<double>();
  if (const std::optional<int> item = itemForInterval(interval)) updateFreqPop_->setCurrentIndex(*item);
}

void AboutController::updateFreq(int index) {
  const std::optional<double> seconds = intervalOfItem(index);
  // Tests whether a value is there and not whether it is nonzero, so the 0 of item 3 still reaches
  // the updater.
  if (seconds && services_.updater) services_.updater->setUpdateCheckInterval(*seconds);
}

void AboutController::checkUpdate() {
  if (services_.updater) services_.updater->checkForUpdates();
}

void AboutController::goToWeb1(int tag) {
  if (tag == 0) openAndClose(services_.links.homePage);
  if (tag == 1) openAndClose(services_.links.versionHistory);
}

void AboutController::goToWeb() {
  // One alert at a time. alert_ is a QPointer and WA_DeleteOnClose deletes the box when it closes,
  // so the pointer turns null by itself and the next click can open a new one.
  if (alert_) return;
  alert_ = new QMessageBox(QMessageBox::Information, QString(), QString::fromUtf8(kCommunityMessage),
                           QMessageBox::NoButton, this);
  alert_->setAttribute(Qt::WA_DeleteOnClose);
  alert_->setInformativeText(QString::fromUtf8(kCommunityText));
  alert_->setWindowModality(Qt::WindowModal);
  QPushButton* group = alert_->addButton(QStringLiteral("Telegram 群"), QMessageBox::AcceptRole);
  QPushButton* channel = alert_->addButton(QStringLiteral("Telegram 频道"), QMessageBox::AcceptRole);
  alert_->addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
  // Buttons without a link are hidden, not left out, so alert_->buttons() still lists them.
  group->setVisible(!services_.links.telegramGroup.empty());
  channel->setVisible(!services_.links.telegramChannel.empty());
  connect(group, &QPushButton::clicked, this, [this] { openAndClose(services_.links.telegramGroup); });
  connect(channel, &QPushButton::clicked, this, [this] { openAndClose(services_.links.telegramChannel); });
  // open returns at once, without a nested event loop; the choice arrives later through the
  // clicked connections above.
  alert_->open();
}

void AboutController::openAndClose(const std::string& link) {
  const QUrl url(QString::fromStdString(link), QUrl::StrictMode);
  // The scheme is checked as well because a relative text such as "help/page" is a valid QUrl.
  // Returning here keeps the window open; past this point it closes, even without a workspace to
  // open the link.
  if (link.empty() || !url.isValid() || url.scheme().isEmpty()) return;
  if (services_.workspace) services_.workspace->openUrl(url);
  close();
}

void AboutController::showEvent(QShowEvent* event) {
  viewWillAppear();
  QWidget::showEvent(event);
}

}  // namespace zanvo::indicators
