#include "ZanvoMac3Setting/shell/content_container.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "ZanvoMac3Setting/shell/animate_group.h"
#include "ZanvoMac3Setting/shell/theme.h"

namespace zanvo::setting {

double opacityOf(QWidget* widget) {
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
  return effect ? effect->opacity() : 1.0;
}

void setOpacityOf(QWidget* widget, double opacity) {
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
  if (!effect) {
    if (opacity >= 1.0) return;
    effect = new QGraphicsOpacityEffect(widget);
    widget->setGraphicsEffect(effect);
  }
  effect->setOpacity(opacity);
  // A whole widget draws faster without the effect.
  if (opacity >= 1.0) widget->setGraphicsEffect(nullptr);
}

ContentContainer::ContentContainer(MainQueue& queue, QWidget* parent)
    : QWidget(parent), queue_(queue), scrollArea_(new QScrollArea(this)), background_(Theme::background()) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scrollArea_);
  scrollArea_->setWidgetResizable(true);
  scrollArea_->setFrameShape(QFrame::NoFrame);
  // A pane keeps the width its layout needs; a narrower window (tiled at half
  // a screen) scrolls it sideways rather than cutting it off.
  scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  connect(&Theme::instance(), &Theme::themeChanged, this, &ContentContainer::themeChanged);
}

void ContentContainer::place(QWidget* view) {
  // The document view is replaced; the one it was is dropped.
  if (QWidget* old = scrollArea_->takeWidget(); old && old != view) old->deleteLater();
  scrollArea_->setWidget(view);
  view->show();
  view->update();
  scrollArea_->verticalScrollBar()->setValue(0);
}

void ContentContainer::showView(QWidget* view, bool immediately) {
  if (!view) return;
  if (immediately || !current_) {
    current_ = view;
    place(view);
    return;
  }
  // Until its turn the new pane waits, hidden, as a child of the container.
  view->setParent(this);
  view->hide();
  QPointer<QWidget> old = current_;
  QPointer<QWidget> next = view;
  QPointer<ContentContainer> self(this);
  setOpacityOf(old, 0.999);
  auto* fadeOut = qobject_cast<QGraphicsOpacityEffect*>(old->graphicsEffect());
  animateGroup(queue_, kFadeDuration, {{fadeOut, "opacity", 0.0}}, [self, old, next] {
    if (!self || !next) return;
    // An old pane that an earlier fade already replaced is gone too.
    if (old && old != self->scrollArea_->widget()) old->deleteLater();
    self->current_ = next;
    setOpacityOf(next, 0.0);
    self->place(next);
    auto* fadeIn = qobject_cast<QGraphicsOpacityEffect*>(next->graphicsEffect());
    animateGroup(self->queue_, kFadeDuration, {{fadeIn, "opacity", 1.0}}, [next] {
      if (next) setOpacityOf(next, 1.0);
    });
  });
}

void ContentContainer::setBackground(const QColor& color) {
  background_ = color;
  update();
}

void ContentContainer::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), background_);
}

void ContentContainer::themeChanged() {
  animateGroup(queue_, std::chrono::milliseconds(300), {{this, "background", Theme::background()}});
}

}  // namespace zanvo::setting
