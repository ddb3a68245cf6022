#include "ZanvoMac3Setting/cloudui/cloud_cover.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "ZanvoMac3Setting/cloudui/cloud_access.h"
#include "ZanvoMac3Setting/cloudui/cloud_problem.h"
#include "ZanvoMac3Setting/shell/setting_context.h"
#include "ZanvoMac3Setting/shell/setting_window.h"

namespace zanvo::setting {

namespace {

QString html(const QString& title, const QString& text) {
  return QStringLiteral("<b>%1</b><br><br>%2").arg(title.toHtmlEscaped(),
                                                      text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")));
}

}  // namespace

CloudCover* CloudCover::coverIfUnusable(SettingContext& context, QWidget* pane) {
  CloudContainer& container = cloudContainerOf(context);
  if (container.isUsable()) return nullptr;
  const CloudError problem = container.problem().value_or(CloudError());
  CloudCover* cover = nullptr;
  if (container.storeDamaged()) {
    cover = new CloudCover(QString::fromUtf8(kDamagedTitle), QString::fromUtf8(kDamagedText), pane);
    cover->freshButton_ = cover->addButton(kFreshButton);
    connect(cover->freshButton_, &QPushButton::clicked, cover, &CloudCover::startFresh);
  } else if (container.isLocal()) {
    cover = new CloudCover(QString::fromUtf8(kStoreTitle),
                           (problem.code == CloudErrorCode::DiskFull
                                ? QStringLiteral("这台电脑的磁盘空间已满，保存备份和共享码表的云端存储无法打开。"
                                                 "已有的备份没有丢失。\n请删除一些不需要的文件，腾出磁盘空间后点“重试”。")
                                : cloudProblemText(problem)),
                           pane);
  } else if (problem.code == CloudErrorCode::NotAuthenticated || problem.code == CloudErrorCode::InvalidArguments) {
    // The account file is the user's to mend: the details name it.
    cover = new CloudCover(QString::fromUtf8(kTitle),
                           QString::fromUtf8(kAccountFile) + QStringLiteral("\n详细信息：") +
                               QString::fromStdString(problem.message),
                           pane);
  } else {
    cover = new CloudCover(QString::fromUtf8(kTitle), cloudProblemText(problem), pane);
  }
  cover->context_ = &context;
  if (!container.storeDamaged()) {
    cover->retryButton_ = cover->addButton(cloud_texts::kRetry);
    connect(cover->retryButton_, &QPushButton::clicked, cover, &CloudCover::showPageAgain);
  }
  return cover;
}

CloudCover::CloudCover(const QString& title, const QString& text, QWidget* pane)
    : QWidget(pane), label_(new QLabel(this)) {
  setAutoFillBackground(true);
  setAttribute(Qt::WA_NoMousePropagation);
  auto* layout = new QVBoxLayout(this);
  layout->addStretch(1);
  label_->setAlignment(Qt::AlignCenter);
  label_->setWordWrap(true);
  label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label_->setText(html(title, text));
  layout->addWidget(label_);
  layout->addStretch(1);
  if (pane) {
    pane->installEventFilter(this);
    setGeometry(pane->rect());
  }
  raise();
}

QPushButton* CloudCover::addButton(const char* title) {
  auto* button = new QPushButton(QString::fromUtf8(title), this);
  auto* layout = static_cast<QVBoxLayout*>(this->layout());
  layout->insertWidget(layout->indexOf(label_) + 1, button, 0, Qt::AlignHCenter);
  return button;
}

void CloudCover::showPageAgain() {
  if (auto* settings = qobject_cast<SettingWindow*>(window())) {
    QTimer::singleShot(0, settings, [settings = QPointer<SettingWindow>(settings)] {
      if (settings) settings->showPage(settings->lastIndex());
    });
  }
}

void CloudCover::startFresh() {
  SettingContext& context = *context_;
  QWidget* window = this->window();
  auto kept = cloudAccessOf(context).startFreshStore();
  if (!kept) {
    beginNotice(context.dialogs, window, QStringLiteral("无法新建云端存储"),
                QStringLiteral("损坏的文件没能改名，云端存储保持原样。\n%1").arg(QString::fromStdString(kept.error().message)),
                AlertStyle::warning);
    return;
  }
  beginNotice(context.dialogs, window, QStringLiteral("已新建云端存储"),
              QStringLiteral("损坏的存储文件已改名为“%1”，和它的附件一起留在云端存储原来的文件夹"
                             "（ZanvoMac3/cloud）中。新的存储现在是空的。")
                  .arg(QString::fromStdString(*kept)));
  // The page is made again on the fresh store.
  showPageAgain();
}

QString CloudCover::text() const { return label_->text(); }

bool CloudCover::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
    setGeometry(parentWidget()->rect());
    raise();
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace zanvo::setting
