// Where the program's alerts and choosers appear: centred on the window they
// belong to. A dialog without a parent would be centred on the screen, which
// puts it at the bottom right of a settings window at the screen's top left,
// half off it; so every dialog gets a window.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_DIALOGS_DIALOG_PLACEMENT_H_
#define ZANVO_ZANVOMAC3SETTING_DIALOGS_DIALOG_PLACEMENT_H_

class QWidget;

namespace zanvo::setting {

// The window a dialog for `parent` belongs to: parent's window; without a
// parent the modal dialog in front, else the active window, else the
// largest shown window of the program; null when none is shown. A dialog
// made with it as its parent is centred on it when shown (and kept on the
// screen) by Qt.
QWidget* dialogWindow(QWidget* parent);

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_DIALOGS_DIALOG_PLACEMENT_H_
