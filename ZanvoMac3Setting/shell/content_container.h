// The pane container of the settings window (SettingContentController): a
// scroll area that shows one pane at a time, as wide as the area (never
// narrower than the pane's layout needs: a narrow window scrolls it sideways)
// and as high as the pane needs, scrolled to its top.
//
// showView replaces the pane shown. The first pane, and any pane shown with
// `immediately`, replaces the old one at once. Otherwise the old pane fades
// out over 0.15 s; then it goes, the new one becomes the current one and
// fades in over 0.15 s. Until a fade-out has ended the old pane is still the
// current one, so of two panes asked for within 0.15 s the one whose
// fade-out ends last stays. A pane that is replaced is deleted.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_SHELL_CONTENT_CONTAINER_H_
#define ZANVO_ZANVOMAC3SETTING_SHELL_CONTENT_CONTAINER_H_

#include <chrono>

#include <QColor>
#include <QPointer>
#include <QWidget>

#include "platform/imhost/main_queue.h"

class QScrollArea;

namespace zanvo::setting {

class ContentContainer : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QColor background READ background WRITE setBackground)

 public:
  static constexpr auto kFadeDuration = std::chrono::milliseconds(150);

  explicit ContentContainer(MainQueue& queue, QWidget* parent = nullptr);

  void showView(QWidget* view, bool immediately);
  // The pane shown now; null before the first.
  QWidget* currentShowingView() const { return current_; }
  QScrollArea* scrollArea() const { return scrollArea_; }

  QColor background() const { return background_; }
  void setBackground(const QColor& color);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void place(QWidget* view);
  void themeChanged();

  MainQueue& queue_;
  QScrollArea* scrollArea_;
  QPointer<QWidget> current_;
  QColor background_;
};

// A widget's opacity, for fades (a QGraphicsOpacityEffect made on demand).
double opacityOf(QWidget* widget);
void setOpacityOf(QWidget* widget, double opacity);

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_SHELL_CONTENT_CONTAINER_H_
