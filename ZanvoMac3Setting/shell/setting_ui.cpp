/*
 * Stacks a pane's boxes in one column above a stretch that stays last, so spare height gathers at
 * the bottom.
 */
#include "ZanvoMac3Setting/shell/setting_ui.h"

#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace zanvo::setting {

SettingUI::SettingUI(SettingContext& context) : context_(context), boxes_(new QVBoxLayout(this)) {
  boxes_->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  boxes_->setSpacing(kMargin);
  boxes_->addStretch(1);
}

// The last item is the stretch, so inserting at count() - 1 puts the box just above it: the first
// box goes to index 0, the second to index 1.
void SettingUI::addBox(QWidget* box) { boxes_->insertWidget(boxes_->count() - 1, box); }

PlaceholderPane::PlaceholderPane(SettingContext& context, const QString& title, const QString& note)
    : SettingUI(context) {
  auto* box = new QGroupBox(title, this);
  auto* layout = new QVBoxLayout(box);
  auto* label = new QLabel(note, box);
  label->setWordWrap(true);
  layout->addWidget(label);
  addBox(box);
}

}  // namespace zanvo::setting
