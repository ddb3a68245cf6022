#include "ZanvoMac3Setting/cloudui/cloud_cover.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "ZanvoMac3Setting/cloudui/cloud_access.h"
#include "ZanvoMac3Setting/shell/setting_context.h"
#include "ZanvoMac3Setting/shell/setting_window.h"

namespace zanvo::setting {

CloudCover* CloudCover::coverIfUnusable(SettingContext& context, QWidget* pane) {
  CloudContainer& container = cloudContainerOf(context);
  if (container.isUsable()) return nullptr;
  if (container.storeDamaged()) return new CloudCover(context, pane);
  const QString problem =
      container.problem() ? QString::fromStdString(container.problem()->message) : QString();
  return new CloudCover(problem, pane);
}

CloudCover::CloudCover(const QString& problem, QWidget* pane) : QWidget(pane), label_(new QLabel(this)) {
  setAutoFillBackground(true);
  setAttribute(Qt::WA_NoMousePropagation);
  auto* layout = new QVBoxLayout(this);
  layout->addStretch(1);
  label_->setAlignment(Qt::AlignCenter);
  label_->setWordWrap(true);
  label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // The store's message names the account file and what is wrong with it.
  label_->setText(QStringLiteral("<b>%1</b><br><br>%2").arg(QString::fromUtf8(kTitle), problem.toHtmlEscaped()));
  layout->addWidget(label_);
  layout->addStretch(1);
  if (pane) {
    pane->installEventFilter(this);
    setGeometry(pane->rect());
  }
  raise();
}

CloudCover::CloudCover(SettingContext& context, QWidget* pane) : CloudCover(QString(), pane) {
  context_ = &context;
  label_->setText(QStringLiteral("<b>%1</b><br><br>%2")
                      .arg(QString::fromUtf8(kDamagedTitle),
                           QString::fromUtf8(kDamagedText).toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"))));
  freshButton_ = new QPushButton(QString::fromUtf8(kFreshButton), this);
  auto* layout = static_cast<QVBoxLayout*>(this->layout());
  layout->insertWidget(layout->indexOf(label_) + 1, freshButton_, 0, Qt::AlignHCenter);
  connect(freshButton_, &QPushButton::clicked, this, &CloudCover::startFresh);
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
  // The page is made again on the fresh store, once this click is over (the
  // pane and this cover go with it).
  if (auto* settings = qobject_cast<SettingWindow*>(window)) {
    QTimer::singleShot(0, settings, [settings = QPointer<SettingWindow>(settings)] {
      if (settings) settings->showPage(settings->lastIndex());
    });
  }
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
