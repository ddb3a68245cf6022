/*
 * Shows a short text in a frame beside an anchor widget. One frame and one label are built in the
 * constructor and reused: show() sets the text, sizes the label and then the frame around it,
 * picks a place from the edge and moves that place onto the screen. close() only hides the frame,
 * so show() can follow it.
 */
#include "ZanvoMac3Setting/dialogs/pop_over.h"

#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

namespace zanvo::setting {

// The frame has no parent and does not delete itself on closing, so it survives a click elsewhere
// and can be shown again.
PopOver::PopOver() : frame_(new QFrame(nullptr, Qt::Popup)) {
  frame_->setFrameShape(QFrame::StyledPanel);
  frame_->setAttribute(Qt::WA_DeleteOnClose, false);
  label_ = new QLabel(frame_);
  label_->setWordWrap(true);
  label_->setTextInteractionFlags(Qt::NoTextInteraction);
  label_->setTextFormat(Qt::PlainText);
  label_->setAutoFillBackground(false);
}

// The label goes with its parent frame. If the frame is already gone the QPointer is null and
// nothing is deleted.
PopOver::~PopOver() { delete frame_.data(); }

void PopOver::show(const QString& text, QWidget* anchor, PopOverEdge edge) {
  if (!frame_ || !anchor) return;
  // At most kMaxLines lines, each as wide as the text needs up to a limit.
  QStringList lines = text.split('\n');
  if (lines.size() > kMaxLines) lines = lines.mid(0, kMaxLines);
  label_->setText(lines.join('\n'));
  const QFontMetrics metrics(label_->font());
  int width = 0;
  for (const QString& line : lines) width = std::max(width, metrics.horizontalAdvance(line));
  // The widest line plus 2 spare pixels, up to the limit: 100 gives 102, while 500 gives 360 and
  // wraps.
  width = std::min(width + 2, kMaxTextWidth);
  const int height = label_->heightForWidth(width);
  // At least one line high, even for an empty text.
  label_->setGeometry(kMargin, kMargin, width, std::max(height, metrics.height()));
  frame_->resize(label_->width() + 2 * kMargin, label_->height() + 2 * kMargin);

  const QRect a(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
  const QSize s = frame_->size();
  QPoint at;
  switch (edge) {
    case PopOverEdge::minX:
      at = {a.left() - s.width(), a.center().y() - s.height() / 2};
      break;
    case PopOverEdge::maxX:
      // QRect::right() is the last pixel inside: an anchor at x 100, 30 wide, ends at 129 and the
      // bubble starts at 130.
      at = {a.right() + 1, a.center().y() - s.height() / 2};
      break;
    case PopOverEdge::maxY:
      at = {a.center().x() - s.width() / 2, a.top() - s.height()};
      break;
    case PopOverEdge::minY:
      at = {a.center().x() - s.width() / 2, a.bottom() + 1};
      break;
  }
  if (QScreen* screen = anchor->screen()) {
    const QRect room = screen->availableGeometry();
    // std::clamp needs its upper bound not below the lower one. For a bubble wider than the screen
    // the inner max ensures that and pins it to the left edge.
    at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - s.width())));
    at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() - s.height())));
  }
  frame_->move(at);
  frame_->show();
}

void PopOver::close() {
  if (frame_) frame_->hide();
}

bool PopOver::isVisible() const { return frame_ && frame_->isVisible(); }

QString PopOver::text() const { return label_ ? label_->text() : QString(); }

}  // namespace zanvo::setting
