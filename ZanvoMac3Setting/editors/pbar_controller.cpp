#include "ZanvoMac3Setting/editors/pbar_controller.h"

#include <cmath>
#include <limits>

#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace zanvo::setting {
namespace {

int barUnits(double v) {
  const double scaled = std::round(v * PbarController::kScale);
  if (!(scaled > 0)) return 0;
  return scaled >= std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(scaled);
}

}  // namespace

PbarController::PbarController(QWidget* parent)
    : QDialog(parent),
      bar_(new QProgressBar(this)),
      text_(new QLabel(this)),
      doneButton_(new QPushButton(QStringLiteral("完成"), this)),
      progress_(main_, [guard = QPointer<PbarController>(this)](const tables::ProgressState& state) {
        if (guard) guard->apply(state);
      }) {
  setWindowTitle(QStringLiteral("请稍候"));
  setMinimumWidth(420);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(bar_);
  text_->setWordWrap(true);
  text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(text_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(doneButton_);
  layout->addLayout(buttons);
  doneButton_->setEnabled(false);
  connect(doneButton_, &QPushButton::clicked, this, [this] {
    hide();
    becameIdle();
  });
  apply(shown_);
}

PbarController::~PbarController() = default;

void PbarController::apply(const tables::ProgressState& state) {
  shown_ = state;
  bar_->setMaximum(barUnits(state.maximum));
  bar_->setValue(std::min(barUnits(state.value), bar_->maximum()));
  text_->setText(QString::fromStdString(state.text));
}

void PbarController::present() {
  busy_ = true;
  doneButton_->setEnabled(false);
  setWindowModality(Qt::WindowModal);
  open();
}

void PbarController::dismiss() {
  hide();
  becameIdle();
}

void PbarController::enableDone() {
  doneButton_->setEnabled(true);
  becameIdle();
}

void PbarController::becameIdle() {
  busy_ = false;
  if (released_ && !isVisible()) deleteLater();
}

void PbarController::releaseWhenIdle() {
  released_ = true;
  if (!busy_ && !isVisible()) deleteLater();
}

void PbarController::observeFractionCompleted(const PlistValue* newValue) {
  tables::observeFractionCompleted(progress_, newValue);
}

void PbarController::reject() {
  if (!doneButton_->isEnabled()) return;
  hide();
  becameIdle();
}

void PbarController::closeEvent(QCloseEvent* event) {
  if (!doneButton_->isEnabled()) event->ignore();
}

}  // namespace zanvo::setting
