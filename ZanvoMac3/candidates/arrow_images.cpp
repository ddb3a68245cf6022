/*
 * Draws one black chevron and derives the four page button arrows from it. goRightTemplate paints
 * the shape and marks it, tintedImage recolours just the images that carry the mark, and
 * rotatedImage copies the result turned into a new image. makePageButtonImages runs the three in
 * that order.
 */
#include "ZanvoMac3/candidates/arrow_images.h"

#include <QPainter>
#include <QPainterPath>

namespace zanvo::candidates {

namespace {
const QString kTemplateKey = QStringLiteral("template");
}  // namespace

QImage goRightTemplate(int logicalSize, int scale) {
  QImage image(logicalSize * scale, logicalSize * scale, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  image.setDevicePixelRatio(scale);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const double s = logicalSize;
  QPainterPath chevron;
  chevron.moveTo(s * 0.32, s * 0.12);
  chevron.lineTo(s * 0.70, s * 0.50);
  chevron.lineTo(s * 0.32, s * 0.88);
  // At the default size of 8 the pen is 1.52 wide. The upper end at 0.96 minus half the pen leaves
  // 0.20, so the round caps stay inside the image.
  painter.setPen(QPen(Qt::black, s * 0.19, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPath(chevron);
  painter.end();
  image.setText(kTemplateKey, QStringLiteral("1"));
  return image;
}

bool isTemplateImage(const QImage& image) { return image.text(kTemplateKey) == QLatin1String("1"); }

QImage tintedImage(const QColor& color, const QImage& image) {
  if (!isTemplateImage(image)) return image;
  QImage tinted = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // Without the mark a second tint returns the image as it is.
  tinted.setText(kTemplateKey, QString());
  QPainter painter(&tinted);
  // SourceAtop keeps the alpha already there, so the colour takes the chevron's shape and its soft
  // edges.
  painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
  painter.fillRect(QRectF(QPointF(0, 0), tinted.deviceIndependentSize()), color);
  painter.end();
  return tinted;
}

QImage rotatedImage(double degrees, const QImage& image) {
  QImage rotated(image.size(), QImage::Format_ARGB32_Premultiplied);
  rotated.setDevicePixelRatio(image.devicePixelRatio());
  rotated.fill(Qt::transparent);
  const QSizeF size = image.deviceIndependentSize();
  QPainter painter(&rotated);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.translate(size.width() / 2, size.height() / 2);
  // Qt turns clockwise on its y-down surface.
  painter.rotate(-degrees);
  painter.translate(-size.width() / 2, -size.height() / 2);
  painter.drawImage(QPointF(0, 0), image);
  painter.end();
  return rotated;
}

PageButtonImages makePageButtonImages() {
  const QImage arrow = goRightTemplate();
  const QImage white = tintedImage(Qt::white, arrow);
  const QImage black = tintedImage(Qt::black, arrow);
  // A right chevron turned by 90 points up.
  return {rotatedImage(90, black), rotatedImage(-90, black), rotatedImage(90, white), rotatedImage(-90, white)};
}

}  // namespace zanvo::candidates
