/*
 * Measures text with Qt's font metrics. Sizes, line heights and the static accessors all go
 * through one process-wide list of fonts, where a miss builds the QFont from its spec and keeps it
 * beside its metrics. The list has no lock, and the references handed out point into it, so they
 * hold only until a later miss changes it.
 */
#include <QFontDatabase>
#include <QFontMetricsF>

#include "ZanvoMac3/candidates/text_measurer.h"

namespace zanvo::candidates {

namespace {

// The last few fonts asked for: a page measures the same two or three fonts
// ten times.
struct Entry {
  FontSpec fontSpec;
  QFont font;
  QFontMetricsF metrics;
};

const Entry& entryFor(const FontSpec& fontSpec) {
  static std::vector<Entry> cache;
  for (const Entry& entry : cache) {
    if (entry.fontSpec == fontSpec) return entry;
  }
  // Drops the entry added first, not the one used least recently, which keeps the list at eight or
  // fewer.
  if (cache.size() >= 8) cache.erase(cache.begin());
  QFont font = QtTextMeasurer::toQFont(fontSpec);
  cache.push_back(Entry{fontSpec, font, QFontMetricsF(font)});
  return cache.back();
}

}  // namespace

QFont QtTextMeasurer::toQFont(const FontSpec& fontSpec) {
  static const QFont system = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  QFont font = fontSpec.isSystem() ? system : QFont(fontSpec.family);
  // Qt takes whole pixels here, so halves round up and the result is at least 1: 13.5 gives 14,
  // 0.3 gives 1.
  font.setPixelSize(std::max(1, static_cast<int>(fontSpec.pixelSize + 0.5)));
  font.setWeight(fontSpec.medium ? QFont::Medium : QFont::Normal);
  font.setStyleStrategy(QFont::PreferAntialias);
  return font;
}

const QFont& QtTextMeasurer::cachedFont(const FontSpec& font) { return entryFor(font).font; }

const QFontMetricsF& QtTextMeasurer::cachedMetrics(const FontSpec& font) { return entryFor(font).metrics; }

bool QtTextMeasurer::hasFamily(const QString& family) const {
  return !family.isEmpty() && QFontDatabase::hasFamily(family);
}

desk::UpSize QtTextMeasurer::measure(const QString& text, const FontSpec& font) const {
  if (text.isEmpty()) return {0, 0};
  const Entry& entry = entryFor(font);
  return {entry.metrics.horizontalAdvance(text), entry.metrics.height()};
}

double QtTextMeasurer::lineHeight(const FontSpec& font) const { return entryFor(font).metrics.height(); }

}  // namespace zanvo::candidates
