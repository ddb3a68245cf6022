// TextMeasurer: how the layout learns the size of a text, so that the layout
// and the cells' arithmetic can be tested with a fixed-size measurer and
// drawn with Qt's font metrics (QtTextMeasurer).
//
// Sizes are in device-independent pixels. A text's size is its advance width
// and its font's line height; the empty text measures (0, 0).
#ifndef ZANVO_ZANVOMAC3_CANDIDATES_TEXT_MEASURER_H_
#define ZANVO_ZANVOMAC3_CANDIDATES_TEXT_MEASURER_H_

#include <QFont>
#include <QFontMetricsF>
#include <QString>
#include <QStringList>

#include "platform/desk/geometry.h"

namespace zanvo::candidates {

// A font by family, pixel size and weight. An empty family is the system
// font.
struct FontSpec {
  QString family;
  double pixelSize = 16;
  bool medium = false;

  bool isSystem() const { return family.isEmpty(); }
  bool operator==(const FontSpec&) const = default;
};

class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;

  // Whether a font of this family is installed.
  virtual bool hasFamily(const QString& family) const = 0;
  virtual desk::UpSize measure(const QString& text, const FontSpec& font) const = 0;
  // The height of the font's bounding rectangle (the line height).
  virtual double lineHeight(const FontSpec& font) const = 0;
};

// Qt's metrics. Keeps the QFont and metrics of the fonts last asked for.
class QtTextMeasurer final : public TextMeasurer {
 public:
  bool hasFamily(const QString& family) const override;
  desk::UpSize measure(const QString& text, const FontSpec& font) const override;
  double lineHeight(const FontSpec& font) const override;

  // The QFont that draws `font`.
  static QFont toQFont(const FontSpec& font);
  // The same, and its metrics, kept for the fonts last asked for (main
  // thread only).
  static const QFont& cachedFont(const FontSpec& font);
  static const QFontMetricsF& cachedMetrics(const FontSpec& font);
};

// Every UTF-16 unit is `unitWidth` x the pixel size wide (medium text 1.1
// times as wide), and the line height is `heightFactor` x the pixel size,
// whatever the family. Families are installed when listed.
class FixedTextMeasurer final : public TextMeasurer {
 public:
  explicit FixedTextMeasurer(double unitWidth = 1.0, double heightFactor = 1.25, QStringList families = {})
      : unitWidth_(unitWidth), heightFactor_(heightFactor), families_(std::move(families)) {}

  bool hasFamily(const QString& family) const override { return families_.contains(family); }
  desk::UpSize measure(const QString& text, const FontSpec& font) const override {
    if (text.isEmpty()) return {0, 0};
    return {text.size() * unitWidth_ * font.pixelSize * (font.medium ? 1.1 : 1.0), lineHeight(font)};
  }
  double lineHeight(const FontSpec& font) const override { return heightFactor_ * font.pixelSize; }

 private:
  double unitWidth_;
  double heightFactor_;
  QStringList families_;
};

}  // namespace zanvo::candidates

#endif  // ZANVO_ZANVOMAC3_CANDIDATES_TEXT_MEASURER_H_
