#include "ZanvoMac3/candidates/cell_content.h"

#include <QGuiApplication>
#include <QPalette>
#include <gtest/gtest.h>

#include "ZanvoMac3/candidates/formatting.h"
#include "ZanvoMac3/candidates/testing/printers.h"
#include "platform/desk/contrast.h"

namespace zanvo::candidates {
namespace {

CellCandidate candidate(const QString& table, const QString& code = QString()) {
  CellCandidate c;
  c.table = table;
  c.code = code;
  return c;
}

TEST(CellContentTest, Labels) {
  EXPECT_EQ(cellLabel(0, false), "1");
  EXPECT_EQ(cellLabel(8, false), "9");
  EXPECT_EQ(cellLabel(9, false), "0");
  EXPECT_EQ(cellLabel(0, true), "a");
  EXPECT_EQ(cellLabel(9, true), "j");
}

TEST(CellContentTest, DisplayTexts) {
  const auto toTraditional = [](const QString& s) { return s == "软件" ? QString("軟件") : s; };
  struct Case {
    const char* what;
    CellCandidate candidate;
    CellTextSettings settings;
    QString text;
    Utf16Range tRange;
    Utf16Range cRange;
  };
  CellCandidate panel = candidate("[x]y");
  panel.panelTable = "显示";
  CellCandidate emoji = candidate("软件");
  emoji.emoji = true;
  CellCandidate assisted = candidate("好", "hao");
  assisted.preAssistedCode = "nz";
  CellCandidate pinyinFound = candidate("好", "vbc");
  pinyinFound.zpinyin = true;

  CellTextSettings plain;
  CellTextSettings codeTable;
  codeTable.codeTableMode = true;
  codeTable.revealCode = true;
  codeTable.inputBuffer = "ab";
  CellTextSettings s2t;
  s2t.s2t = true;
  s2t.s2tShowS = true;
  s2t.convert = toTraditional;
  CellTextSettings assist;
  assist.assistCodeMode = true;
  assist.revealAssist = true;
  CellTextSettings masked;
  masked.codeTableMode = true;
  masked.maskKey = "`";
  masked.inputBuffer = "`hao";
  CellTextSettings codeTableOnly;
  codeTableOnly.codeTableMode = true;
  codeTableOnly.inputBuffer = "zz";

  const Case cases[] = {
      {"plain", candidate("你好"), plain, "你好", {0, 2}, {0, 0}},
      {"panel text shown", panel, plain, "显示", {0, 2}, {0, 0}},
      // The code still to type, after a blank, in the label font.
      {"code table, revealCode", candidate("工", "abcd"), codeTable, "工 cd", {0, 1}, {1, 3}},
      // A code that does not hold the buffer is not shown; the blank is.
      {"code table, other code", candidate("工", "xyz"), codeTable, "工 ", {0, 1}, {1, 1}},
      {"code table alone", candidate("工", "abcd"), codeTableOnly, "工 ", {0, 1}, {1, 1}},
      {"s2t shows the source", candidate("软件"), s2t, "軟件（软件）", {0, 2}, {2, 4}},
      {"s2t, an emoji", emoji, s2t, "軟件", {0, 2}, {0, 0}},
      {"revealAssist", assisted, assist, "好 nz", {0, 1}, {1, 3}},
      {"mask key: the whole code", candidate("好", "vbcd"), masked, "好 vbcd", {0, 1}, {1, 5}},
      {"found by pinyin", pinyinFound, codeTableOnly, "好 vbc", {0, 1}, {1, 4}},
  };
  for (const Case& c : cases) {
    CellText t = displayText(c.candidate, c.settings);
    EXPECT_EQ(t.text, c.text) << c.what;
    EXPECT_EQ(t.tRange, c.tRange) << c.what;
    EXPECT_EQ(t.cRange, c.cRange) << c.what;
    EXPECT_EQ(t.candidateContent, c.candidate.table) << c.what;
  }
}

TEST(CellContentTest, ConfigureMeasuresLabelAndTwoFonts) {
  FixedTextMeasurer measurer;
  CellTextSettings codeTable;
  codeTable.codeTableMode = true;
  codeTable.revealCode = true;
  codeTable.inputBuffer = "ab";
  const FontSpec font = candidateFont(QString(), 14, measurer);
  CellContent cell = configureCell(candidate("工", "abcd"), 9, font, false, {}, codeTable, measurer);
  EXPECT_EQ(cell.label, "0");
  EXPECT_EQ(cell.labelFont, (FontSpec{QString(), 10, true}));
  EXPECT_TRUE(cell.splitFonts);
  // "工" at 14, " cd" at 10 in medium (1.1 wide).
  EXPECT_DOUBLE_EQ(cell.textSize.width, 14 + 3 * 10 * 1.1);
  EXPECT_DOUBLE_EQ(cell.textSize.height, 14 * 1.25);
  EXPECT_DOUBLE_EQ(cell.labelSize.width, 11);
  EXPECT_DOUBLE_EQ(cell.size.width, 11 + 14 + 33 + 16);
  EXPECT_DOUBLE_EQ(cell.size.height, 17.5);
  EXPECT_EQ(cell.heightOffset, 0);
  EXPECT_EQ(cell.nHeightOffset, 0);

  // Hidden numbers: an empty label of width 0.
  CellFontSettings hidden;
  hidden.hideNumber = true;
  cell = configureCell(candidate("你好"), 0, font, false, hidden, {}, measurer);
  EXPECT_EQ(cell.label, "");
  EXPECT_EQ(cell.labelSize.width, 0);
  EXPECT_DOUBLE_EQ(cell.size.width, 28 + 16);

  // A conversion that shortens the text leaves cRange outside it: one font.
  CellTextSettings shortening;
  shortening.codeTableMode = true;
  shortening.convert = [](const QString&) { return QString("x"); };
  cell = configureCell(candidate("软件包"), 0, font, false, {}, shortening, measurer);
  EXPECT_EQ(cell.text.text, "x ");
  EXPECT_EQ(cell.text.cRange, (Utf16Range{3, -1}));
  EXPECT_FALSE(cell.splitFonts);
  EXPECT_DOUBLE_EQ(cell.textSize.width, 2 * 14);
}

// Taller lines for a custom family, to see the offsets.
class TallCustom : public TextMeasurer {
 public:
  bool hasFamily(const QString& family) const override { return family == "Tall"; }
  desk::UpSize measure(const QString& text, const FontSpec& font) const override {
    return text.isEmpty() ? desk::UpSize{} : desk::UpSize{text.size() * font.pixelSize, lineHeight(font)};
  }
  double lineHeight(const FontSpec& font) const override {
    return font.pixelSize * (font.family == "Tall" ? 2.0 : 1.2);
  }
};

TEST(CellContentTest, CustomFontLiftsTheTextBackToTheMiddle) {
  TallCustom measurer;
  CellFontSettings custom;
  custom.candidateFontName = "Tall";
  custom.candidateOffset = 2;
  const FontSpec font = candidateFont("Tall", 14, measurer);
  EXPECT_EQ(font.family, "Tall");
  CellContent cell = configureCell(candidate("好"), 0, font, false, custom, {}, measurer);
  EXPECT_EQ(cell.labelFont, (FontSpec{"Tall", 10, false}));
  EXPECT_DOUBLE_EQ(cell.heightOffset, 2 + (28 - 16.8) * 0.5);
  EXPECT_DOUBLE_EQ(cell.nHeightOffset, 2 + (20 - 12) * 0.5);

  // A family that is not installed: the system font, labels in its medium.
  custom.candidateFontName = "Missing";
  const FontSpec fallback = candidateFont("Missing", 14, measurer);
  EXPECT_TRUE(fallback.isSystem());
  cell = configureCell(candidate("好"), 0, fallback, false, custom, {}, measurer);
  EXPECT_EQ(cell.labelFont, (FontSpec{QString(), 10, true}));
  EXPECT_DOUBLE_EQ(cell.heightOffset, 2);
}

TEST(CellContentTest, UnderlineOnlyForAssistedWithTheSetting) {
  FixedTextMeasurer measurer;
  CellCandidate found = candidate("好");
  found.assisted = true;
  CellFontSettings indicate;
  indicate.revealedAssistIndicate = true;
  const FontSpec font{QString(), 16, false};
  EXPECT_TRUE(configureCell(found, 0, font, false, indicate, {}, measurer).underline);
  EXPECT_FALSE(configureCell(found, 0, font, false, {}, {}, measurer).underline);
  EXPECT_FALSE(configureCell(candidate("好"), 0, font, false, indicate, {}, measurer).underline);
}

TEST(CellContentTest, PaintRectangles) {
  FixedTextMeasurer measurer;
  const FontSpec font{QString(), 14, false};
  CellContent cell = configureCell(candidate("你好"), 2, font, false, {}, {}, measurer);
  // Label "3": 10 * 1.1 wide, 12.5 high; text 28 x 17.5.
  CellPaint vertical = cellPaint(cell, {190, 20}, false, true, {}, false);
  EXPECT_EQ(vertical.labelRect, (desk::UpRect{8, (20 - 12.5) * 0.5, 11, 12.5}));
  EXPECT_EQ(vertical.textRect, (desk::UpRect{11 + 10 + 8, (20 - 17.5) * 0.5, 28, 17.5}));
  CellPaint horizontal = cellPaint(cell, {40, 24}, false, false, {}, false);
  EXPECT_DOUBLE_EQ(horizontal.textRect.x, 11 + 5 + 8);
  // Cut to the cell.
  EXPECT_DOUBLE_EQ(horizontal.textRect.width, 40 - 24);
  CellPaint hidden = cellPaint(cell, {190, 20}, false, true, {}, true);
  EXPECT_DOUBLE_EQ(hidden.textRect.x, 8);
}

TEST(CellContentTest, Colours) {
  CellColorSettings light;
  light.fontColorLight = 0x112233;
  light.fontColorDark = 0xDDEEFF;
  CellColorSettings dark = light;
  dark.dark = true;
  CellColorSettings noBackground = light;
  noBackground.selectNoBG = true;
  CellColorSettings noBackgroundColour = noBackground;
  noBackgroundColour.selectedColor = 0xFF0000;

  EXPECT_EQ(cellColors(false, light).text, QColor(0x11, 0x22, 0x33));
  EXPECT_EQ(cellColors(false, light).label, QColor::fromRgbF(1.0 / 3, 1.0 / 3, 1.0 / 3));
  EXPECT_EQ(cellColors(false, dark).text, QColor(0xDD, 0xEE, 0xFF));
  EXPECT_EQ(cellColors(false, dark).label, QColor::fromRgbF(2.0 / 3, 2.0 / 3, 2.0 / 3));
  EXPECT_EQ(cellColors(true, light).text, QColor(Qt::white));
  EXPECT_EQ(cellColors(true, light).label, QColor(Qt::white));
  EXPECT_EQ(cellColors(true, noBackground).label, QColor::fromRgbF(0.5, 0.5, 0.5));
  // Without the highlight the selected colour itself is the text: the pale
  // system blue and pure red darkened in their hue on white, a dark red kept,
  // the blue kept on the dark background.
  for (const CellColorSettings& pale : {noBackground, noBackgroundColour}) {
    const QColor text = cellColors(true, pale).text;
    EXPECT_GE(desk::contrastRatio(text, Qt::white), desk::kAimedContrast) << text.name().toStdString();
  }
  EXPECT_NEAR(cellColors(true, noBackground).text.hslHueF(), QColor(21, 137, 255).hslHueF(), 0.01);
  EXPECT_EQ(cellColors(true, noBackgroundColour).text.hslHue(), 0);
  CellColorSettings darkRed = noBackground;
  darkRed.selectedColor = 0x990000;
  EXPECT_EQ(cellColors(true, darkRed).text, QColor(0x99, 0, 0));
  CellColorSettings noBackgroundDark = noBackground;
  noBackgroundDark.dark = true;
  EXPECT_EQ(cellColors(true, noBackgroundDark).text, QColor(21, 137, 255));
}

// The highlight under white text: a pale accent (the desktop's #308cc6, a
// chosen yellow) darkened in its own hue until white reaches the aim, a
// colour readable already kept as chosen.
TEST(CellContentTest, HighlightColourCarriesWhiteText) {
  for (int64_t pale : {int64_t{0x308cc6}, int64_t{0xffcc00}, int64_t{0xffffff}}) {
    const QColor chosen = colorFromRGBValue(pale);
    const QColor fill = highlightColor(pale);
    EXPECT_GE(desk::contrastRatio(Qt::white, fill), desk::kAimedContrast) << fill.name().toStdString();
    EXPECT_LT(fill.lightness(), chosen.lightness());
    if (chosen.hslSaturation() > 0) EXPECT_NEAR(fill.hslHueF(), chosen.hslHueF(), 0.01) << fill.name().toStdString();
  }
  EXPECT_EQ(highlightColor(0x1d4f91), QColor(0x1d, 0x4f, 0x91));
  // The system's accent: the palette's highlight, mended the same way.
  QPalette palette = QGuiApplication::palette();
  const QPalette saved = palette;
  palette.setColor(QPalette::Active, QPalette::Highlight, QColor(0x30, 0x8c, 0xc6));
  QGuiApplication::setPalette(palette);
  EXPECT_EQ(highlightColor(-1), highlightColor(0x308cc6));
  QGuiApplication::setPalette(saved);
}

}  // namespace
}  // namespace zanvo::candidates
