#include "ZanvoMac3Setting/shell/readable_style.h"

#include <QApplication>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

#include "platform/desk/contrast.h"

namespace zanvo::setting {

// A new style of the kind the application uses now (the desktop's, or the
// one the user asked for with -style or QT_STYLE_OVERRIDE).
ReadableStyle::ReadableStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {
  fusion_ = baseStyle() && baseStyle()->name().compare(QStringLiteral("fusion"), Qt::CaseInsensitive) == 0;
}

void ReadableStyle::install() {
  if (qobject_cast<ReadableStyle*>(QApplication::style())) return;
  QApplication::setStyle(new ReadableStyle);
}

void ReadableStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                  const QWidget* widget) const {
  QProxyStyle::drawPrimitive(element, option, painter, widget);
  const bool box = element == PE_IndicatorCheckBox;
  if (!fusion_ || (!box && element != PE_IndicatorRadioButton)) return;
  // A focused indicator has the focus colour as its rim.
  if ((option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange)) return;
  // What lies around the indicator: the window, or the base in a list.
  const bool inView = widget && widget->inherits("QAbstractItemView");
  const QColor behind = option->palette.color(inView ? QPalette::Base : QPalette::Window);
  // Fusion's own rims: a box's is the window darkened by 140 and lightened
  // by 110, a radio button's the window darkened by 150.
  const QColor window = option->palette.color(QPalette::Window);
  const QColor rim = box ? window.darker(140).lighter(110) : window.darker(150);
  if (desk::contrastRatio(rim, behind) >= kIndicatorContrast) return;
  // Well above the least: a circle's edge is spread over two pixels.
  const QColor readable = desk::standingOut(rim, behind, kAimedIndicatorContrast);

  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, true);
  painter->setBrush(Qt::NoBrush);
  painter->setPen(QPen(readable, 1));
  const QRect rect = option->rect;
  if (box) {
    // Fusion's rectangle, on the same half pixels.
    painter->drawRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5));
  } else {
    const QPointF centre = rect.center() + QPointF(1, 1);
    const qreal radius = (rect.width() + (rect.width() + 1) % 2) / 2.0 - 1;
    painter->drawEllipse(centre, radius, radius);
  }
  painter->restore();
}

}  // namespace zanvo::setting
