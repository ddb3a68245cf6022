// TouchBarWindow: the touch bar's candidate strip drawn in a 490 x 60 window
// (the touch bar's black, the strip's white veil, each item in its colour,
// spaced 2 apart, white text of 16 pixels), for screenshots and for trying
// the strip on a desktop: a click highlights an item and selects it.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3_INDICATORS_TOUCH_BAR_WINDOW_H_
#define ZANVO_ZANVOMAC3_INDICATORS_TOUCH_BAR_WINDOW_H_

#include <QWidget>

#include "ZanvoMac3/indicators/touch_bar_candidates.h"

namespace zanvo::indicators {

class TouchBarWindow final : public QWidget {
  Q_OBJECT

 public:
  // `strip` must outlive the window; the window redraws on its changes.
  explicit TouchBarWindow(TouchBarCandidateController& strip, QWidget* parent = nullptr);

  // The item under a point of the window; -1 for none.
  int itemAt(const QPointF& point) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  TouchBarCandidateController& strip_;
  int pressed_ = -1;
};

}  // namespace zanvo::indicators

#endif  // ZANVO_ZANVOMAC3_INDICATORS_TOUCH_BAR_WINDOW_H_
