/*
 * Edits the extra code characters through five check boxes and a free text field, both backed by
 * one configuration string. A check box adds or removes its character in the stored string and
 * shows the result in the field. Ending an edit of the field filters the text, stores it and shows
 * what was kept.
 */
#include "ZanvoMac3Setting/panes/extra_codes_controller.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "ZanvoMac3Setting/panes/bindings.h"
#include "config/base_config_manager.h"

namespace zanvo::setting {

// Tags count from 1: tag 1 gives the semicolon, tag 5 the slash. Another tag gives a null QChar,
// which quickSetting() takes as nothing to do.
QChar ExtraCodesController::characterOfTag(int tag) {
  static const char kCharacters[] = {';', '\'', ',', '.', '/'};
  return tag >= 1 && tag <= 5 ? QChar(kCharacters[tag - 1]) : QChar();
}

// Drops ASCII letters and repeats, keeping the first of each character in order: "a;1;b" becomes
// ";1". It walks whole code points, so a character made of two UTF-16 units is not split.
QString ExtraCodesController::filtered(const QString& text) {
  QString out;
  QSet<char32_t> seen;
  for (char32_t c : text.toUcs4()) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (letter || seen.contains(c)) continue;
    seen.insert(c);
    out += QString::fromUcs4(&c, 1);
  }
  return out;
}

ExtraCodesController::ExtraCodesController(BaseConfigManager& config, QWidget* parent)
    : QGroupBox(QStringLiteral("额外编码"), parent),
      config_(config),
      field_(new QLineEdit(this)),
      help_(new QPushButton(QStringLiteral("?"), this)) {
  auto* layout = new QVBoxLayout(this);
  auto* checks = new QHBoxLayout;
  const char* titles[] = {"分号 ;", "单引号 '", "逗号 ,", "句号 .", "斜杠 /"};
  const QString value = QString::fromStdString(config.extraCode());
  for (int tag = 1; tag <= 5; ++tag) {
    auto* box = new QCheckBox(QString::fromUtf8(titles[tag - 1]), this);
    box->setProperty("tag", tag);
    // Set before onUserCheck() is connected, so showing the stored state stores nothing.
    box->setChecked(value.contains(characterOfTag(tag), Qt::CaseInsensitive));
    onUserCheck(box, [this, tag](bool on) { quickSetting(tag, on); });
    boxes_[tag - 1] = box;
    checks->addWidget(box);
  }
  checks->addStretch(1);
  layout->addLayout(checks);
  auto* line = new QHBoxLayout;
  field_->setText(value);
  field_->setPlaceholderText(QStringLiteral("其他字符，无需分隔"));
  line->addWidget(field_, 1);
  help_->setFixedWidth(28);
  line->addWidget(help_);
  layout->addLayout(line);
  connect(field_, &QLineEdit::editingFinished, this, &ExtraCodesController::fieldEditEnded);
  connect(help_, &QPushButton::clicked, this, &ExtraCodesController::showHelp);
}

QCheckBox* ExtraCodesController::checkBox(int tag) const { return tag >= 1 && tag <= 5 ? boxes_[tag - 1] : nullptr; }

void ExtraCodesController::store(const QString& value) {
  config_.setExtraCode(value.toStdString());
  config_.saveConfig();
}

void ExtraCodesController::quickSetting(int tag, bool on) {
  // An edit in progress ends first and is stored.
  if (field_->isModified()) fieldEditEnded();
  const QChar c = characterOfTag(tag);
  if (c.isNull()) return;
  // Read only after a pending edit was stored, so the change builds on what the user just typed.
  QString value = QString::fromStdString(config_.extraCode());
  if (on) {
    value += c;
  } else {
    // Removes each occurrence of the character. With ";,;" stored, unchecking the semicolon leaves
    // ",".
    value.remove(c);
  }
  {
    QSignalBlocker block(field_);
    field_->setText(value);
  }
  store(value);
}

// Also called by quickSetting() for an edit still open. The field ends up unmodified, so the next
// check box click does not store the same edit again.
void ExtraCodesController::fieldEditEnded() {
  const QString value = filtered(field_->text());
  store(value);
  QSignalBlocker block(field_);
  field_->setText(value);
  field_->setModified(false);
}

void ExtraCodesController::showHelp() { popOver_.show(QString::fromUtf8(kHelp), help_, PopOverEdge::minY); }

}  // namespace zanvo::setting
