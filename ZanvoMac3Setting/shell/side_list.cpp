/*
 * Draws the column of page names with its sliding highlight and reports the chosen page. A click
 * or an arrow key goes through userSelects(): shouldSelectRow() moves the highlight at once, then
 * selectRow() records the row and posts the page callback. The highlighted row and the selected
 * row are kept apart, so code that selects a row itself has to call both, in that order. Cells
 * animate their own offset and colour, and callbacks that run later hold a QPointer in case the
 * widget has gone.
 */
#include "ZanvoMac3Setting/shell/side_list.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "ZanvoMac3/candidates/dark_mode.h"
#include "ZanvoMac3Setting/shell/animate_group.h"
#include "ZanvoMac3Setting/shell/theme.h"

namespace zanvo::setting {
namespace {

constexpr int kIconSize = 24;
constexpr double kCornerRadius = 8;

// A rounded square in the row's colour with the title's first character.
QIcon drawnIcon(int row, const QString& title) {
  static const QColor kColors[] = {"#5b8def", "#8e8e93", "#34a853", "#f29900",
                                   "#4fc3f7", "#e8453c", "#7e57c2", "#26a69a"};
  // Drawn at 48 by 48 pixels, twice the displayed size, so the icon has detail to spare on dense
  // screens.
  QPixmap pixmap(2 * kIconSize, 2 * kIconSize);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // The remainder keeps the index within the eight colours: row 8 would take the first again.
  painter.setBrush(kColors[row % 8]);
  painter.setPen(Qt::NoPen);
  painter.drawRoundedRect(pixmap.rect().adjusted(2, 2, -2, -2), 10, 10);
  QFont font = painter.font();
  font.setPixelSize(kIconSize);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(pixmap.rect(), Qt::AlignCenter, title.left(1));
  return QIcon(pixmap);
}

}  // namespace

SideListCell::SideListCell(MainQueue& queue, const desk::Appearance& appearance, QWidget* parent)
    : QWidget(parent), queue_(queue), appearance_(appearance), icon_(new QLabel(this)), label_(new QLabel(this)) {
  setFixedHeight(SideList::kRowHeight);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(18, 0, 12, 0);
  layout->setSpacing(10);
  icon_->setFixedSize(kIconSize, kIconSize);
  layout->addWidget(icon_);
  layout->addWidget(label_, 1);
  setAccessibleDescription(QStringLiteral("button"));
}

void SideListCell::configure(const QString& title, const QIcon& icon, bool isDefault) {
  label_->setText(title);
  icon_->setPixmap(icon.pixmap(kIconSize, kIconSize));
  setAccessibleName(title);
  isDefault_ = isDefault;
  // The default cell gets its colour straight away, without a move; the others stay as they are
  // until highlight() is called.
  if (isDefault) refreshHighlight();
}

QString SideListCell::title() const { return label_->text(); }

void SideListCell::refreshHighlight() { setHighlightColor(Theme::highlight(candidates::systemIsDark(appearance_))); }

void SideListCell::highlight(bool movingDown) {
  // Jumps to the starting side before the animation begins: going from row 1 to row 5 the
  // highlight enters from above, going back it enters from below.
  setHighlightOffset(movingDown ? kAboveOffset : kBelowOffset);
  animateGroup(
      queue_, kMoveDuration,
      {{this, "highlightOffset", kRestingOffset}, {this, "highlightColor", Theme::highlight(candidates::systemIsDark(appearance_))}});
}

void SideListCell::unhighlight(bool movingDown) {
  QPointer<SideListCell> self(this);
  animateGroup(queue_, kMoveDuration,
               {{this, "highlightColor", QColor(Qt::transparent)},
                {this, "highlightOffset", movingDown ? kBelowOffset : kAboveOffset}},
               [self] {
                 // The cell left its highlight on the far side. It is transparent by now, so
                 // putting the offset back to rest cannot be seen, and the cell is ready for its
                 // next turn.
                 if (self) self->setHighlightOffset(kRestingOffset);
               });
}

void SideListCell::setHighlightOffset(double offset) {
  offset_ = offset;
  update();
}

void SideListCell::setHighlightColor(const QColor& color) {
  color_ = color;
  update();
}

void SideListCell::paintEvent(QPaintEvent*) {
  // A fully transparent colour means no highlight, whatever the offset.
  if (color_.alpha() == 0) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The offset is the distance from the resting place upwards.
  const double shift = kRestingOffset - offset_;
  QRectF box = QRectF(rect()).adjusted(6, 3, -6, -3).translated(0, shift);
  QPainterPath path;
  path.addRoundedRect(box, kCornerRadius, kCornerRadius);
  painter.fillPath(path, color_);
}

void SideListCell::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit clicked();
}

const std::vector<SideList::Row>& SideList::rows() {
  static const std::vector<Row> rows = {
      {"界面设定", "preferences-desktop-theme"},
      {"功能定制", "preferences-system"},
      {"按键与无障碍", "input-keyboard"},
      {"输入模式", "preferences-desktop-locale"},
      {"澜星云", "network-server"},
      {"安全与隐私", "security-high"},
      {"备份恢复", "drive-harddisk"},
      {"帮助", "help-browser"},
  };
  return rows;
}

QIcon SideList::rowIcon(int row) {
  // at() throws for a row outside the table, where [] would be undefined behaviour.
  const Row& r = rows().at(row);
  // The drawn icon is used when the desktop's icon theme has none of that name. As an argument, it
  // is drawn in either case.
  return QIcon::fromTheme(r.iconName, drawnIcon(row, r.title));
}

SideList::SideList(MainQueue& queue, const desk::Appearance& appearance, QWidget* parent)
    : QWidget(parent), queue_(queue) {
  setAccessibleName(QStringLiteral("功能菜单"));
  setFocusPolicy(Qt::StrongFocus);
  setMinimumWidth(180);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 12, 0, 12);
  layout->setSpacing(0);
  for (int row = 0; row < static_cast<int>(rows().size()); ++row) {
    auto* cell = new SideListCell(queue_, appearance, this);
    cell->configure(rows()[row].title, rowIcon(row), row == 0);
    // These two fields have to agree with the cell that configure() has just coloured, or the
    // first move would leave that highlight behind.
    if (row == 0) {
      lastHighlightedCell_ = cell;
      lastHighlightedRow_ = 0;
    }
    // row is copied into the lambda, so each cell keeps its own number after the loop has moved
    // on.
    connect(cell, &SideListCell::clicked, this, [this, row] { userSelects(row); });
    layout->addWidget(cell);
    cells_.push_back(cell);
  }
  layout->addStretch(1);
  background_ = Theme::background();
  connect(&Theme::instance(), &Theme::themeChanged, this, &SideList::themeChanged);
}

SideListCell* SideList::cell(int row) const {
  if (row < 0 || row >= rowCount()) return nullptr;
  return cells_[row];
}

bool SideList::shouldSelectRow(int row) {
  // Without this early return the same cell would be sent away and brought in at once.
  if (row == lastHighlightedRow_) return true;
  const bool movingDown = lastHighlightedRow_ < row;
  SideListCell* next = cell(row);
  if (lastHighlightedCell_) {
    lastHighlightedCell_->setAccessibilitySelected(false);
    lastHighlightedCell_->unhighlight(movingDown);
  }
  if (next) {
    next->highlight(movingDown);
    next->setAccessibilitySelected(true);
  }
  // next is null for a row without a cell; the row is still recorded, and the next move takes its
  // direction from it.
  lastHighlightedCell_ = next;
  lastHighlightedRow_ = row;
  return true;
}

void SideList::selectRow(int row) {
  if (row < 0 || row >= rowCount() || row == selectedRow_) return;
  selectedRow_ = row;
  QPointer<SideList> self(this);
  queue_.postAfter(kShowDelay, [self] {
    // Reads selectedRow_ when it runs, not when it was posted: if row 1 and then row 2 are
    // selected within the delay, both calls ask for row 2.
    if (self && self->showPage_) self->showPage_(self->selectedRow_);
  });
}

void SideList::userSelects(int row) {
  if (shouldSelectRow(row)) selectRow(row);
}

void SideList::keyPressEvent(QKeyEvent* event) {
  // With nothing selected yet the keys count from row 0, so Down goes to row 1 and Up falls
  // through to the base class.
  const int row = selectedRow_ < 0 ? 0 : selectedRow_;
  if (event->key() == Qt::Key_Down && row + 1 < rowCount()) {
    userSelects(row + 1);
  } else if (event->key() == Qt::Key_Up && row > 0) {
    userSelects(row - 1);
  } else {
    QWidget::keyPressEvent(event);
  }
}

void SideList::setBackground(const QColor& color) {
  background_ = color;
  update();
}

void SideList::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), background_);
}

void SideList::themeChanged() {
  QPointer<SideList> self(this);
  // Only the background is animated. The highlight takes the new theme's colour in one step when
  // that ends, and only if a cell carries it.
  animateGroup(queue_, SideListCell::kMoveDuration, {{this, "background", Theme::background()}}, [self] {
    if (self && self->lastHighlightedCell_) self->lastHighlightedCell_->refreshHighlight();
  });
}

}  // namespace zanvo::setting
