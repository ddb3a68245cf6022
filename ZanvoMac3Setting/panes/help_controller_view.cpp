#include "ZanvoMac3Setting/panes/help_controller_view.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "ZanvoMac3Setting/shell/setting_context.h"
#include "engine/utils/resource_locator.h"
#include "zanvo_links.h"

namespace zanvo::setting {

std::vector<HelpControllerView::CommunityLink> HelpControllerView::communityLinks() {
  std::vector<CommunityLink> out;
  const std::pair<const char*, const char*> all[] = {{"Telegram 群", links::kTelegramGroupUrl},
                                                     {"Telegram 频道", links::kTelegramChannelUrl},
                                                     {"QQ 群", links::kQQGroupUrl}};
  for (const auto& [title, url] : all) {
    if (*url) out.push_back({QString::fromUtf8(title), QString::fromUtf8(url)});
  }
  return out;
}

QUrl HelpControllerView::documentationUrl() {
  return QUrl::fromLocalFile(QString::fromStdString(ResourceLocator::documentDir()) + "/README.md");
}

HelpControllerView::HelpControllerView(SettingContext& context)
    : SettingUI(context),
      theBox_(new QGroupBox(QStringLiteral("帮助"), this)),
      community_(new QPushButton(QStringLiteral("加入用户群"), theBox_)) {
  auto* layout = new QVBoxLayout(theBox_);
  QString about = QStringLiteral("赞沃输入法的使用说明、常见问题与各项设置的解释都在使用文档中。");
  if (!communityLinks().empty()) about += QStringLiteral("\n遇到问题时，也可以加入用户群与其他用户交流。");
  auto* text = new QLabel(about, theBox_);
  text->setWordWrap(true);
  layout->addWidget(text);
  auto* row = new QHBoxLayout;
  auto* help = new QPushButton(QStringLiteral("使用文档"), theBox_);
  row->addWidget(help);
  row->addWidget(community_);
  row->addStretch(1);
  layout->addLayout(row);
  community_->setVisible(!communityLinks().empty());
  connect(help, &QPushButton::clicked, this, &HelpControllerView::goToHelp);
  connect(community_, &QPushButton::clicked, this, &HelpControllerView::goToWeb);

  auto* more = new QHBoxLayout;
  auto* folder = new QPushButton(QStringLiteral("更改文档文件夹…"), theBox_);
  auto* reset = new QPushButton(QStringLiteral("重置…"), theBox_);
  more->addWidget(folder);
  more->addWidget(reset);
  more->addStretch(1);
  layout->addLayout(more);
  connect(folder, &QPushButton::clicked, this,
          [this] { this->context().editors.present(kSheetCustomUserPath, this->context(), this); });
  connect(reset, &QPushButton::clicked, this,
          [this] { this->context().editors.present(kSheetReset, this->context(), this); });
  addBox(theBox_);
}

void HelpControllerView::goToHelp() { context().workspace.openUrl(documentationUrl()); }

void HelpControllerView::goToWeb() {
  const std::vector<CommunityLink> links = communityLinks();
  if (links.empty()) return;
  AlertSpec alert;
  alert.style = AlertStyle::informational;
  alert.message = QStringLiteral("加入赞沃输入法用户群");
  alert.informative = QStringLiteral(
                         "现在就加入赞沃输入法用户群，与其他用户交流使用心得并获取来自官方售后的帮助。\n"
                         "QQ群链接无法使用的话请手动加群：") +
                     QString::fromUtf8(links::kQQGroupNumber) +
                     QStringLiteral("\n---\n关注赞沃官方新闻台，随时掌握第一手最新消息。");
  for (const CommunityLink& link : links) alert.buttons << link.title;
  alert.buttons << QStringLiteral("取消");
  QPointer<HelpControllerView> self(this);
  context().dialogs.beginSheet(this, alert, [self, links](const AlertAnswer& answer) {
    if (!self || answer.button < 0 || answer.button >= static_cast<int>(links.size())) return;
    self->context().workspace.openUrl(QUrl(links[answer.button].url));
    // Any link closes the window, which ends the program.
    if (QWidget* window = self->window()) window->close();
  });
}

}  // namespace zanvo::setting
