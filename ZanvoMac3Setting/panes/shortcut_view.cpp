/*
 * Pairs a recorder with a restore button that shows only while the stored shortcut differs from
 * the default. The recorder's change handler updates the button after each recording or removal; a
 * reset goes straight to the store.
 */
#include "ZanvoMac3Setting/panes/shortcut_view.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace zanvo::setting {

bool ShortcutView::equalsDefault(const std::optional<Shortcut>& stored, const ShortcutName& name) {
  // Compares two optionals: two empty ones are equal, an empty and a filled one are not.
  return stored == name.defaultShortcut;
}

ShortcutView::ShortcutView(ShortcutStore& store, std::string shortCutName, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent), store_(store), shortCutName_(std::move(shortCutName)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  defaultButton_ = new QPushButton(QStringLiteral("恢复默认"), this);
  defaultButton_->setHidden(true);
  connect(defaultButton_, &QPushButton::clicked, this, &ShortcutView::shortcutsBackDefault);

  for (const ShortcutName& known : applicationShortcutNames()) {
    if (known.name == shortCutName_) name_ = known;
  }
  if (name_) {
    // Sets the first state from the store, since the recorder's handler runs only on later
    // changes.
    showDefaultButtonFor(store_.shortcut(*name_));
    recorder_ = new ShortcutRecorder(store_, *name_, dialogs,
                                     [this](const std::optional<Shortcut>& shortcut) { showDefaultButtonFor(shortcut); },
                                     this);
    layout->addWidget(recorder_);
  }
  layout->addWidget(defaultButton_);
  layout->addStretch(1);
}

void ShortcutView::showDefaultButtonFor(const std::optional<Shortcut>& shortcut) {
  defaultButton_->setHidden(name_ ? equalsDefault(shortcut, *name_) : true);
}

void ShortcutView::shortcutsBackDefault() {
  if (!name_) return;
  store_.resetShortcuts({*name_});
  // Hidden here because record() and clear() alone call the change handler; a reset does not pass
  // through them.
  defaultButton_->setHidden(true);
}

}  // namespace zanvo::setting
