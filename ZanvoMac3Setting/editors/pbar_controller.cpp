#include "ZanvoMac3Setting/editors/pbar_controller.h"

#include <cmath>
#include <limits>

#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "ZanvoMac3Setting/shell/editor_registry.h"
#include "ZanvoMac3Setting/shell/setting_context.h"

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
      cancelButton_(new QPushButton(QStringLiteral("取消"), this)),
      // An update still queued when the sheet goes is dropped with progress_.
      progress_(main_, [this](const tables::ProgressState& state) { apply(state); }) {
  setWindowTitle(QStringLiteral("请稍候"));
  setMinimumWidth(420);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(bar_);
  text_->setWordWrap(true);
  text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(text_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cancelButton_);
  buttons->addWidget(doneButton_);
  layout->addLayout(buttons);
  doneButton_->setEnabled(false);
  cancelButton_->setAutoDefault(false);
  cancelButton_->hide();
  connect(cancelButton_, &QPushButton::clicked, this, [this] { cancelJob(); });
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
  const QString text = QString::fromStdString(state.text);
  if (text == text_->text()) return;
  text_->setText(text);
  // A reason longer than the line before (a failure's cause) gets the lines
  // it needs: a shown window keeps its size when its contents grow.
  if (QLayout* box = layout()) box->activate();
  const int needed = heightForWidth(width());
  if (isVisible() && needed > height()) resize(width(), needed);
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

void PbarController::setCancel(std::function<void()> cancel) {
  cancel_ = std::move(cancel);
  cancelButton_->setEnabled(true);
  cancelButton_->setVisible(static_cast<bool>(cancel_));
}

void PbarController::cancelJob() {
  if (!cancel_ || !cancelButton_->isEnabled()) return;
  cancelButton_->setEnabled(false);
  cancel_();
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
  if (!doneButton_->isEnabled()) {
    cancelJob();  // Escape while a job runs
    return;
  }
  hide();
  becameIdle();
}

void PbarController::closeEvent(QCloseEvent* event) {
  if (!doneButton_->isEnabled()) event->ignore();
}

PbarSlot::PbarSlot(SettingContext& context, QWidget* presenter)
    : state_(std::make_shared<State>(State{&context, presenter, nullptr})) {}

std::function<tables::ProgressSheet*()> PbarSlot::resolver() const {
  return [state = state_]() -> tables::ProgressSheet* {
    if (!state->sheet && state->presenter) {
      if (QDialog* made = state->context->editors.make(kSheetProgress, *state->context, state->presenter)) {
        state->sheet = qobject_cast<PbarController*>(made);
        if (!state->sheet) made->deleteLater();
      }
    }
    return state->sheet.data();
  };
}

PbarController* PbarSlot::get() const { return state_->sheet.data(); }

void PbarSlot::releaseWhenIdle() const {
  if (state_->sheet) state_->sheet->releaseWhenIdle();
}

}  // namespace zanvo::setting
