// ViewportHeight: keeps a cloud pane as high as the settings window's scroll
// area less an inset, so that its boxes reach down to the window's bottom
// edge; it follows the area as the window is resized. The pane is never
// made lower than its layout needs.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_CLOUDUI_VIEWPORT_HEIGHT_H_
#define ZANVO_ZANVOMAC3SETTING_CLOUDUI_VIEWPORT_HEIGHT_H_

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace zanvo::setting {

class ViewportHeight : public QObject {
  Q_OBJECT

 public:
  ViewportHeight(QWidget* pane, int inset);

  // From the pane's showEvent: finds the scroll area the pane is shown in
  // (none: nothing happens) and sizes the pane.
  void attach();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void apply();

  QWidget* pane_;
  int inset_;
  QPointer<QWidget> viewport_;
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_CLOUDUI_VIEWPORT_HEIGHT_H_
