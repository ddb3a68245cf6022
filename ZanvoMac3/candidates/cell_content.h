// What one candidate cell shows and how it is measured and painted, without
// any widget: the label (1 .. 9, 0 or a .. j), the candidate text with an
// optional trailing part (a code, an assist code or the unconverted text) in
// the label's smaller font, their sizes, offsets and colours.
//
// Ranges count UTF-16 units, as QString indices do. All rectangles are y-up
// inside the cell (origin at its bottom left).
#ifndef ZANVO_ZANVOMAC3_CANDIDATES_CELL_CONTENT_H_
#define ZANVO_ZANVOMAC3_CANDIDATES_CELL_CONTENT_H_

#include <functional>
#include <optional>

#include <QColor>
#include <QString>

#include "ZanvoMac3/candidates/text_measurer.h"
#include "platform/desk/geometry.h"

class QPainter;

namespace zanvo::candidates {

// The fields of a candidate record that a cell reads.
struct CellCandidate {
  QString table;
  std::optional<QString> panelTable;  // shown instead of table
  QString code;
  QString preAssistedCode;
  bool assisted = false;  // found through a typed assist code
  bool zpinyin = false;   // found by the pinyin lookup in code-table mode
  bool emoji = false;
  bool english = false;
};

struct Utf16Range {
  int location = 0;
  int length = 0;

  int end() const { return location + length; }
  bool operator==(const Utf16Range&) const = default;
};

// The settings and state that decide a cell's text, read at the moment of
// use.
struct CellTextSettings {
  QString inputBuffer;  // the engine's current buffer
  QString maskKey;
  bool revealCode = false;
  bool revealAssist = false;
  bool codeTableMode = false;
  bool assistCodeMode = false;
  bool s2t = false;
  bool s2tShowS = false;
  // The output-script conversion; none leaves the text as it is.
  std::function<QString(const QString&)> convert;
};

struct CellText {
  QString text;
  QString candidateContent;  // the candidate's table
  Utf16Range tRange;          // the main text
  Utf16Range cRange;          // the part drawn in the label font
};

// The text a cell shows for `candidate` (CandidateCell.displayText).
CellText displayText(const CellCandidate& candidate, const CellTextSettings& settings);

struct CellFontSettings {
  QString candidateFontName;  // empty: the system font
  bool hideNumber = false;    // candidateBarHideNumber
  bool revealedAssistIndicate = false;
  double candidateOffset = 0;
  // A custom font's label is the candidate size / this (the settings
  // preview draws it smaller, at / 1.5).
  double customLabelDivisor = 1.4;
};

// One configured cell: the model a cell widget draws.
struct CellContent {
  int number = 0;
  QString label;
  FontSpec labelFont;
  CellText text;
  FontSpec font;
  bool underline = false;
  // Whether cRange is drawn in the label font (it lies within the text).
  bool splitFonts = false;
  double heightOffset = 0;
  double nHeightOffset = 0;
  desk::UpSize labelSize;
  desk::UpSize textSize;
  // (label width + text width + 16, text height): what the layout places.
  desk::UpSize size;
};

// "1" .. "9" and "0" for number 9; "a" .. "j" with alphaIndex.
QString cellLabel(int number, bool alphaIndex);

// The candidate font of the window: the named family at the size, when
// installed, else the system font (prepareFont).
FontSpec candidateFont(const QString& candidateFontName, double pixelSize, const TextMeasurer& measurer);

// CandidateCell.configure.
CellContent configureCell(const CellCandidate& candidate, int number, const FontSpec& font, bool alphaIndex,
                          const CellFontSettings& fontSettings, const CellTextSettings& textSettings,
                          const TextMeasurer& measurer);

// The colours of a cell and of the window around it.
struct CellColors {
  QColor text;
  QColor label;
};

struct CellColorSettings {
  bool selectNoBG = false;
  int64_t selectedColor = -1;  // -1: the system's selection colour
  int64_t fontColorLight = 0;
  int64_t fontColorDark = 0xFFFFFF;
  bool dark = false;
};

// A selected cell's text stands out from what it lies on: without the
// highlight, the selected colour is darkened (lightened in the dark look) in
// its own hue where the window's background would swallow it.
CellColors cellColors(bool selected, const CellColorSettings& settings);

// The highlight under the selected cell: the selected colour, else the
// desktop's accent, darkened in its own hue where the selected cell's white
// text would not stand out from it (desk::fillBehind); a readable colour as
// it is.
QColor highlightColor(int64_t selectedColor);

struct CellPaint {
  desk::UpRect labelRect;
  desk::UpRect textRect;
  CellColors colors;
  bool underline = false;
};

// Where the label and the text go in a cell of `cellSize` (drawRect:). The
// gap after the label is 10 in the vertical window, 5 otherwise.
CellPaint cellPaint(const CellContent& content, desk::UpSize cellSize, bool selected, bool inVerticalWindow,
                    const CellColorSettings& colors, bool hideNumber);

// Draws the cell into `painter`, whose origin is the cell's top left; the
// text is cut in the middle with an ellipsis when it does not fit.
void paintCell(QPainter& painter, const CellContent& content, const CellPaint& paint, double cellHeight);

}  // namespace zanvo::candidates

#endif  // ZANVO_ZANVOMAC3_CANDIDATES_CELL_CONTENT_H_
