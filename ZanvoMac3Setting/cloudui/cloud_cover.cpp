#include "ZanvoMac3Setting/cloudui/cloud_cover.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>


namespace zanvo::setting {

CloudCover* CloudCover::coverIfUnusable(CloudContainer& container, QWidget* pane) {
  if (container.isUsable()) return nullptr;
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

QString CloudCover::text() const { return label_->text(); }

bool CloudCover::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
    setGeometry(parentWidget()->rect());
    raise();
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace zanvo::setting
