#include "ZanvoMac3Setting/exchange/fitted_placeholder.h"

#include <algorithm>

#include <QEvent>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

namespace zanvo::setting {
namespace {

// QLineEdit's own margin on each side of its text.
constexpr int kTextMargin = 2;

}  // namespace

FittedPlaceholder::FittedPlaceholder(QLineEdit* field) : QObject(field), field_(field) {
  field_->installEventFilter(this);
}

void FittedPlaceholder::setTexts(const QString& full, const QString& brief) {
  full_ = full;
  brief_ = brief;
  field_->setToolTip(full_);
  fit();
}

int FittedPlaceholder::room(const QLineEdit* field) {
  QStyleOptionFrame option;
  option.initFrom(field);
  option.rect = field->contentsRect();
  option.lineWidth = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field) : 0;
  const QRect contents = field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field);
  const QMargins margins = field->textMargins();
  // The clear button's place (no wider than the field is high), whether or
  // not it shows now: it shows as soon as a letter is typed.
  const int button = field->isClearButtonEnabled() ? field->height() : 0;
  return contents.width() - margins.left() - margins.right() - 2 * kTextMargin - button;
}

bool FittedPlaceholder::eventFilter(QObject* watched, QEvent* event) {
  if (watched == field_ && (event->type() == QEvent::Resize || event->type() == QEvent::FontChange)) fit();
  return QObject::eventFilter(watched, event);
}

void FittedPlaceholder::fit() {
  const bool fits = field_->fontMetrics().horizontalAdvance(full_) <= room(field_);
  const QString& shown = fits || brief_.isEmpty() ? full_ : brief_;
  if (field_->placeholderText() != shown) field_->setPlaceholderText(shown);
}

}  // namespace zanvo::setting
