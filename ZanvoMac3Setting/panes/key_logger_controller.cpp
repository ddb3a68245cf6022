#include "ZanvoMac3Setting/panes/key_logger_controller.h"

#include <ctime>

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "ZanvoMac3Setting/panes/bindings.h"

namespace zanvo::setting {

namespace {

struct Day {
  int day, month, year;
};

Day localDay(std::chrono::system_clock::time_point t) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
  std::tm local{};
  localtime_r(&seconds, &local);
  return {local.tm_mday, local.tm_mon + 1, local.tm_year + 1900};
}

}  // namespace

std::array<int64_t, 6> KeyLoggerController::counts(tables::ModelManager& manager, Kind kind,
                                                    std::chrono::system_clock::time_point now) {
  const bool isChar = kind == Kind::characters;
  const Day today = localDay(now);
  const Day yesterday = localDay(now - std::chrono::seconds(86400));
  const Day monthAgo = localDay(now - std::chrono::seconds(2592000));
  return {manager.keyCountForDay(today.day, today.month, today.year, isChar),
          manager.keyCountForDay(yesterday.day, yesterday.month, yesterday.year, isChar),
          manager.keyCountForMonth(today.month, today.year, isChar),
          manager.keyCountForMonth(monthAgo.month, monthAgo.year, isChar),
          manager.keyCountForYear(today.year, isChar),
          manager.keyCountTotal(isChar)};
}

KeyLoggerController::KeyLoggerController(tables::ModelManager& manager, Clock clock, QWidget* parent)
    : QDialog(parent), manager_(manager), clock_(std::move(clock)) {
  setWindowTitle(QStringLiteral("输入统计"));
  setWindowModality(Qt::WindowModal);
  auto* layout = new QVBoxLayout(this);

  auto* segmentRow = new QHBoxLayout;
  segments_ = new QButtonGroup(this);
  const char* titles[] = {"按键数", "上屏字数"};
  for (int i = 0; i < 2; ++i) {
    auto* segment = new QPushButton(QString::fromUtf8(titles[i]), this);
    segment->setCheckable(true);
    segments_->addButton(segment, i);
    segmentRow->addWidget(segment);
  }
  segments_->setExclusive(true);
  onUserChoice(segments_, [this](int segment) { changeType(segment); });
  layout->addLayout(segmentRow);

  auto* form = new QFormLayout;
  const char* captions[] = {"今天", "昨天", "本月", "30 天前那个月", "今年", "总计"};
  for (int i = 0; i < 6; ++i) {
    fields_[i] = new QLabel(this);
    fields_[i]->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(QString::fromUtf8(captions[i]), fields_[i]);
  }
  layout->addLayout(form);

  auto* buttons = new QDialogButtonBox(this);
  resetButton_ = buttons->addButton(QStringLiteral("清空统计"), QDialogButtonBox::ResetRole);
  QPushButton* done = buttons->addButton(QStringLiteral("完成"), QDialogButtonBox::AcceptRole);
  connect(resetButton_, &QPushButton::clicked, this, &KeyLoggerController::reset);
  connect(done, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(buttons);

  showKind(Kind::keys);
}

void KeyLoggerController::changeType(int segment) { showKind(segment == 0 ? Kind::keys : Kind::characters); }

void KeyLoggerController::reset() {
  manager_.resetKeyStatistics();
  showKind(Kind::keys);
}

void KeyLoggerController::showKind(Kind kind) {
  kind_ = kind;
  if (QAbstractButton* segment = segments_->button(kind == Kind::keys ? 0 : 1)) {
    QSignalBlocker block(segment);
    segment->setChecked(true);
  }
  const std::array<int64_t, 6> values = counts(manager_, kind, clock_());
  for (int i = 0; i < 6; ++i) fields_[i]->setText(QString::number(values[i]));
}

}  // namespace zanvo::setting
