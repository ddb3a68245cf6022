#include "ZanvoMac3Setting/cloudui/cloud_status_line.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "ZanvoMac3Setting/cloudui/cloud_problem.h"

namespace zanvo::setting {

CloudStatusLine::CloudStatusLine(QWidget* parent)
    : QWidget(parent),
      sign_(new QLabel(this)),
      text_(new QLabel(this)),
      retry_(new QPushButton(QString::fromUtf8(cloud_texts::kRetry), this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  const int size = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
  sign_->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(size, size));
  sign_->setAlignment(Qt::AlignTop);
  text_->setWordWrap(true);
  text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  retry_->setObjectName(QStringLiteral("retryButton"));
  layout->addWidget(sign_, 0, Qt::AlignTop);
  layout->addWidget(text_, 1);
  layout->addWidget(retry_, 0, Qt::AlignTop);
  connect(retry_, &QPushButton::clicked, this, &CloudStatusLine::retryClicked);
  clear();
}

void CloudStatusLine::showLoading(const QString& text) {
  sign_->hide();
  retry_->hide();
  text_->setText(text);
  show();
}

void CloudStatusLine::showProblem(const QString& text, bool retry) {
  sign_->show();
  retry_->setVisible(retry);
  text_->setText(text);
  show();
}

void CloudStatusLine::clear() {
  text_->clear();
  hide();
}

bool CloudStatusLine::showsProblem() const { return !isHidden() && !sign_->isHidden(); }

}  // namespace zanvo::setting
