/*
 * A modal bar that code alone can end: present() restarts it at zero, setFraction() moves it, and
 * dismiss() holds dismissing_ during done(), the one span in which closeEvent() lets a close
 * through.
 */
#include "ZanvoMac3Setting/editors/phrase_progress_sheet.h"

#include <QCloseEvent>
#include <QProgressBar>
#include <QVBoxLayout>
#include <cmath>

namespace zanvo::setting {

PhraseProgressSheet::PhraseProgressSheet(QWidget* parent) : QDialog(parent ? parent->window() : nullptr) {
  setObjectName(QStringLiteral("progress1"));
  setWindowTitle(QStringLiteral("导入中"));
  bar_ = new QProgressBar(this);  // the first child: the import's bar
  bar_->setRange(0, kMaximum);
  bar_->setValue(0);
  bar_->setTextVisible(false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->addWidget(bar_);
  setMinimumWidth(320);
}

void PhraseProgressSheet::present() {
  bar_->setValue(0);
  setWindowModality(parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
  open();
}

void PhraseProgressSheet::setFraction(double fraction) {
  // NaN would pass through the clamp, and lround has no defined result for it; the bar keeps its
  // value.
  if (!std::isfinite(fraction)) return;
  // 0.5 gives 50; 1.7 is clamped and gives 100.
  bar_->setValue(static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * kMaximum)));
}

void PhraseProgressSheet::dismiss() {
  dismissing_ = true;
  done(QDialog::Accepted);
  dismissing_ = false;
}

void PhraseProgressSheet::closeEvent(QCloseEvent* event) {
  if (!dismissing_) event->ignore();
}

}  // namespace zanvo::setting
