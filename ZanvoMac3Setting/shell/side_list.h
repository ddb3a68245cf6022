// The side list of the settings window (SideListController): one row per
// pane with an icon and a title, and a rounded highlight that slides between
// rows when the selection moves.
//
// The highlight of a row (SideListCell) rests 5 points from its row's
// bottom. Moving down, it leaves the old row downwards (to -5, fading out)
// and enters the new one from above (from 15); moving up, the mirror values.
// Both moves take 0.3 s. Its colour is the accent colour, 0.8 opaque on a
// dark desktop and 0.3 on a light one. The list's background and labels
// follow the program's palette (theme.h), never the candidate skin.
//
// Selection: a click (or the arrow keys) asks shouldSelectRow, which runs the
// highlight move, then selects the row; a change of the selected row asks
// the window, 0.01 s later, to show the pane of the row then selected.
// Selecting the selected row changes nothing.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_SHELL_SIDE_LIST_H_
#define ZANVO_ZANVOMAC3SETTING_SHELL_SIDE_LIST_H_

#include <functional>
#include <vector>

#include <QColor>
#include <QIcon>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "platform/desk/appearance.h"
#include "platform/imhost/main_queue.h"

class QLabel;

namespace zanvo::setting {

class SideListCell : public QWidget {
  Q_OBJECT
  Q_PROPERTY(double highlightOffset READ highlightOffset WRITE setHighlightOffset)
  Q_PROPERTY(QColor highlightColor READ highlightColor WRITE setHighlightColor)

 public:
  static constexpr double kRestingOffset = 5;
  static constexpr double kAboveOffset = 15;
  static constexpr double kBelowOffset = -5;
  static constexpr auto kMoveDuration = std::chrono::milliseconds(300);

  SideListCell(MainQueue& queue, const desk::Appearance& appearance, QWidget* parent);

  void configure(const QString& title, const QIcon& icon, bool isDefault);
  void refreshHighlight();
  void highlight(bool movingDown);
  void unhighlight(bool movingDown);

  double highlightOffset() const { return offset_; }
  void setHighlightOffset(double offset);
  QColor highlightColor() const { return color_; }
  void setHighlightColor(const QColor& color);

  QString title() const;
  bool isDefault() const { return isDefault_; }
  bool isAccessibilitySelected() const { return selected_; }
  void setAccessibilitySelected(bool selected) { selected_ = selected; }

 signals:
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  MainQueue& queue_;
  const desk::Appearance& appearance_;
  QLabel* icon_;
  QLabel* label_;
  double offset_ = kRestingOffset;
  QColor color_ = Qt::transparent;
  bool isDefault_ = false;
  bool selected_ = false;
};

class SideList : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QColor background READ background WRITE setBackground)

 public:
  static constexpr int kRowHeight = 45;
  static constexpr auto kShowDelay = std::chrono::milliseconds(10);

  struct Row {
    QString title;
    QString iconName;  // the desktop icon theme's name
  };
  static const std::vector<Row>& rows();
  // The theme's icon of a row, or one we draw when the theme has none.
  static QIcon rowIcon(int row);

  SideList(MainQueue& queue, const desk::Appearance& appearance, QWidget* parent = nullptr);

  int rowCount() const { return static_cast<int>(cells_.size()); }
  SideListCell* cell(int row) const;
  int selectedRow() const { return selectedRow_; }
  int lastHighlightedRow() const { return lastHighlightedRow_; }
  SideListCell* lastHighlightedCell() const { return lastHighlightedCell_; }

  // Runs the highlight move to `row` and answers true.
  bool shouldSelectRow(int row);
  // Makes `row` the only selected row; a change shows its pane 0.01 s later.
  void selectRow(int row);

  // Called with the row to show once a selection change has settled.
  void setShowPage(std::function<void(int)> showPage) { showPage_ = std::move(showPage); }

  QColor background() const { return background_; }
  void setBackground(const QColor& color);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void themeChanged();
  void userSelects(int row);

  MainQueue& queue_;
  std::vector<SideListCell*> cells_;
  QPointer<SideListCell> lastHighlightedCell_;
  int lastHighlightedRow_ = 0;
  int selectedRow_ = -1;
  QColor background_;
  std::function<void(int)> showPage_;
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_SHELL_SIDE_LIST_H_
