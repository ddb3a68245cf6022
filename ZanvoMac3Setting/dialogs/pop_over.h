// PopOver: the small help bubble of the panes' "?" buttons. A transient
// popup (it closes when the user clicks elsewhere) holding one label that
// wraps by words, at most 999 lines, neither editable nor selectable, with
// 10 points of margin on each side. Showing it again replaces the text.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_DIALOGS_POP_OVER_H_
#define ZANVO_ZANVOMAC3SETTING_DIALOGS_POP_OVER_H_

#include <QFrame>
#include <QPointer>
#include <QString>

class QLabel;
class QWidget;

namespace zanvo::setting {

// The side of the anchor the bubble shows on, as the panes give it.
enum class PopOverEdge { minX = 0, minY = 1, maxX = 2, maxY = 3 };

class PopOver {
 public:
  static constexpr int kMargin = 10;
  static constexpr int kMaxLines = 999;
  static constexpr int kMaxTextWidth = 360;

  PopOver();
  ~PopOver();
  PopOver(const PopOver&) = delete;
  PopOver& operator=(const PopOver&) = delete;

  // Shows `text` beside `anchor`: minY below it, maxY above it, minX to its
  // left, maxX to its right.
  void show(const QString& text, QWidget* anchor, PopOverEdge edge);
  void close();

  bool isVisible() const;
  QString text() const;
  QFrame* frame() const { return frame_; }

 private:
  QPointer<QFrame> frame_;
  QLabel* label_ = nullptr;
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_DIALOGS_POP_OVER_H_
