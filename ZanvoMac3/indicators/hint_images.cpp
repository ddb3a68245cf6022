#include "ZanvoMac3/indicators/hint_images.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace zanvo::indicators {

const std::vector<HintPicture>& hintPictures() {
  static const std::vector<HintPicture> table = {
      {"En", "en_light", "en_dark", "case-closed"},
      {"中", "zhong_light", "zhong_dark", "open-ended"},
      {"简", "jian_light", "jian_dark", ""},
      {"繁", "fan_light", "fan_dark", ""},
      {"半", "ban_light", "ban_dark", ""},
      {"全", "quan_light", "quan_dark", ""},
      {"映", "ying_light", "ying_dark", ""},
      {"全拼", "quanpin_light", "quanpin_dark", ""},
      {"双拼", "shuangpin_light", "shuangpin_dark", ""},
      {"码表", "mabiao_light", "mabiao_dark", ""},
      {"专家", "zhuan_light", "zhuan_dark", ""},
  };
  return table;
}

const HintPicture* hintPicture(const std::string& text) {
  for (const HintPicture& row : hintPictures()) {
    if (row.text == text) return &row;
  }
  return nullptr;
}

QColor hintBackground(bool dark) { return dark ? QColor(44, 44, 46) : QColor(255, 255, 255); }

QImage drawHintImage(const std::string& text, bool dark, int size, double scale) {
  const int pixels = static_cast<int>(size * scale);
  QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(scale);
  image.fill(Qt::transparent);

  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const QRectF box(0, 0, size, size);
  QPainterPath path;
  path.addRoundedRect(box, 4, 4);
  painter.fillPath(path, hintBackground(dark));
  if (dark) {
    // A faint edge, so that the square stands out on a dark window too.
    QPainterPath edge;
    edge.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 3.5, 3.5);
    painter.strokePath(edge, QPen(QColor(255, 255, 255, 90), 1.0));
  }

  const QString label = QString::fromStdString(text);
  QFont font;
  font.setBold(true);
  // As large as fits: one character fills the square, a Latin pair ("En")
  // nearly so, a Han pair shares it.
  double pixelSize = size * 0.68;
  font.setPixelSize(static_cast<int>(pixelSize));
  while (pixelSize > 6 && QFontMetricsF(font).horizontalAdvance(label) > size - 3) {
    pixelSize -= 1;
    font.setPixelSize(static_cast<int>(pixelSize));
  }
  painter.setFont(font);
  painter.setPen(dark ? QColor(236, 236, 236) : QColor(40, 40, 40));
  painter.drawText(box, Qt::AlignCenter, label);
  return image;
}

}  // namespace zanvo::indicators
