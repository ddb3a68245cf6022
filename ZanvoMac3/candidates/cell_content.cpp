#include "ZanvoMac3/candidates/cell_content.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

#include "ZanvoMac3/candidates/formatting.h"
#include "ZanvoMac3/candidates/window_colors.h"
#include "platform/desk/contrast.h"

namespace zanvo::candidates {

namespace {

const QString kOpen = QStringLiteral("（");
const QString kClose = QStringLiteral("）");

QString converted(const CellTextSettings& settings, const QString& text) {
  return settings.convert ? settings.convert(text) : text;
}

}  // namespace

CellText displayText(const CellCandidate& candidate, const CellTextSettings& settings) {
  const QString shown = candidate.panelTable.value_or(candidate.table);
  CellText result;
  result.candidateContent = candidate.table;

  // An empty mask key marks nothing.
  const bool reverseLookup =
      (!settings.maskKey.isEmpty() && settings.inputBuffer.contains(settings.maskKey)) || candidate.zpinyin;
  const bool showSource = settings.s2t && settings.s2tShowS && !candidate.emoji && !candidate.english;

  result.tRange = {0, static_cast<int>(shown.size())};
  if (reverseLookup || settings.revealCode || settings.revealAssist || settings.codeTableMode) {
    QString code;
    if (settings.assistCodeMode && settings.revealAssist) code = candidate.preAssistedCode;
    if (reverseLookup && settings.codeTableMode) code = candidate.code;
    if (settings.codeTableMode && settings.revealCode && candidate.code.contains(settings.inputBuffer)) {
      code = candidate.code;
      code.remove(code.indexOf(settings.inputBuffer), settings.inputBuffer.size());
    }
    result.text = showSource ? converted(settings, shown) + kOpen + shown + kClose + code
                             : converted(settings, shown) + QLatin1Char(' ') + code;
    result.cRange = {result.tRange.length, static_cast<int>(result.text.size()) - result.tRange.length};
  } else if (showSource) {
    result.text = converted(settings, shown) + kOpen + shown + kClose;
    result.cRange = {result.tRange.length, static_cast<int>(result.text.size()) - result.tRange.length};
  } else {
    result.text = converted(settings, shown);
  }
  return result;
}

QString cellLabel(int number, bool alphaIndex) {
  if (alphaIndex) return QString(QChar(u'a' + number));
  return QString::number((number + 1) % 10);
}

FontSpec candidateFont(const QString& candidateFontName, double pixelSize, const TextMeasurer& measurer) {
  if (!candidateFontName.isEmpty() && measurer.hasFamily(candidateFontName)) {
    return {candidateFontName, pixelSize, false};
  }
  return {QString(), pixelSize, false};
}

CellContent configureCell(const CellCandidate& candidate, int number, const FontSpec& font, bool alphaIndex,
                          const CellFontSettings& fontSettings, const CellTextSettings& textSettings,
                          const TextMeasurer& measurer) {
  CellContent cell;
  cell.number = number;
  cell.font = font;

  const FontSpec systemFont{QString(), font.pixelSize, false};
  const FontSpec systemNumberFont{QString(), font.pixelSize / 1.4, true};
  // A custom candidate font labels in its own family; the system font (also
  // when the custom one is missing) in its medium weight.
  cell.labelFont = !fontSettings.candidateFontName.isEmpty() && !font.isSystem()
                       ? FontSpec{font.family, font.pixelSize / fontSettings.customLabelDivisor, false}
                       : systemNumberFont;

  cell.label = fontSettings.hideNumber ? QString() : cellLabel(number, alphaIndex);
  cell.text = displayText(candidate, textSettings);
  const Utf16Range& c = cell.text.cRange;
  cell.splitFonts = c.length > 0 && c.location >= 0 && c.end() <= cell.text.text.size();
  cell.underline = fontSettings.revealedAssistIndicate && candidate.assisted;

  cell.nHeightOffset = fontSettings.candidateOffset +
                       std::abs(measurer.lineHeight(systemNumberFont) - measurer.lineHeight(cell.labelFont)) * 0.5;
  cell.heightOffset =
      fontSettings.candidateOffset + std::abs(measurer.lineHeight(systemFont) - measurer.lineHeight(font)) * 0.5;

  cell.labelSize = measurer.measure(cell.label, cell.labelFont);
  if (cell.splitFonts) {
    desk::UpSize head = measurer.measure(cell.text.text.first(c.location), font);
    desk::UpSize tail = measurer.measure(cell.text.text.sliced(c.location), cell.labelFont);
    cell.textSize = {head.width + tail.width, std::max(head.height, tail.height)};
  } else {
    cell.textSize = measurer.measure(cell.text.text, font);
  }
  cell.size = {cell.labelSize.width + cell.textSize.width + 16, cell.textSize.height};
  return cell;
}

CellColors cellColors(bool selected, const CellColorSettings& settings) {
  if (selected && settings.selectNoBG) {
    const QColor text = settings.selectedColor == -1 ? QColor(21, 137, 255) : colorFromRGBValue(settings.selectedColor);
    return {desk::standingOut(text, backgroundColor(settings.dark), desk::kAimedContrast),
            settings.dark ? lightGrayColor() : grayColor()};
  }
  if (selected) return {Qt::white, Qt::white};
  // An unselected cell's number: dark grey, light grey in the dark look.
  return {colorFromRGBValue(settings.dark ? settings.fontColorDark : settings.fontColorLight),
          settings.dark ? lightGrayColor() : darkGrayColor()};
}

QColor highlightColor(int64_t selectedColor) {
  const QColor chosen = selectedColor == -1 ? QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight)
                                            : colorFromRGBValue(selectedColor);
  return desk::fillBehind(chosen, Qt::white);
}

CellPaint cellPaint(const CellContent& content, desk::UpSize cellSize, bool selected, bool inVerticalWindow,
                    const CellColorSettings& colors, bool hideNumber) {
  CellPaint paint;
  const double gap = inVerticalWindow ? 10 : 5;
  const double w = cellSize.width;
  const double h = cellSize.height;
  paint.labelRect = {8, (h - content.labelSize.height) * 0.5 + content.nHeightOffset, content.labelSize.width,
                     content.labelSize.height};
  const double textX = hideNumber ? 8 : content.labelSize.width + gap + 8;
  paint.textRect = {textX, std::floor(content.heightOffset) + (h - content.textSize.height) * 0.5,
                    std::min(w - textX, content.textSize.width), content.textSize.height};
  paint.colors = cellColors(selected, colors);
  paint.underline = content.underline;
  return paint;
}

void paintCell(QPainter& painter, const CellContent& content, const CellPaint& paint, double cellHeight) {
  painter.save();
  const QFontMetricsF& labelMetrics = QtTextMeasurer::cachedMetrics(content.labelFont);
  if (!content.label.isEmpty()) {
    painter.setFont(QtTextMeasurer::cachedFont(content.labelFont));
    painter.setPen(paint.colors.label);
    QRectF rect = desk::flipInside(paint.labelRect, cellHeight);
    painter.drawText(QPointF(rect.x(), rect.y() + labelMetrics.ascent()), content.label);
  }

  QFont font = QtTextMeasurer::cachedFont(content.font);
  QFont tailFont = QtTextMeasurer::cachedFont(content.labelFont);
  if (paint.underline) {
    font.setUnderline(true);
    tailFont.setUnderline(true);
  }
  const QFontMetricsF& metrics = QtTextMeasurer::cachedMetrics(content.font);
  QRectF rect = desk::flipInside(paint.textRect, cellHeight);
  painter.setPen(paint.colors.text);
  const QString& text = content.text.text;
  if (rect.width() + 0.5 < content.textSize.width) {
    // Cut in the middle: one font for the whole text.
    painter.setClipRect(rect.adjusted(0, -2, 0, 2));
    painter.setFont(font);
    painter.drawText(QPointF(rect.x(), rect.y() + metrics.ascent()),
                     metrics.elidedText(text, Qt::ElideMiddle, rect.width()));
  } else if (content.splitFonts) {
    // Both parts on one baseline, as one line of mixed fonts.
    const int split = content.text.cRange.location;
    const double baseline = rect.y() + std::max(metrics.ascent(), labelMetrics.ascent());
    painter.setFont(font);
    painter.drawText(QPointF(rect.x(), baseline), text.first(split));
    painter.setFont(tailFont);
    painter.drawText(QPointF(rect.x() + metrics.horizontalAdvance(text.first(split)), baseline), text.sliced(split));
  } else {
    painter.setFont(font);
    painter.drawText(QPointF(rect.x(), rect.y() + metrics.ascent()), text);
  }
  painter.restore();
}

}  // namespace zanvo::candidates
