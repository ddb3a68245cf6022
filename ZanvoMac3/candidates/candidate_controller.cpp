/*
 * Runs what the vertical and horizontal candidate windows share: fetching candidates, paging,
 * highlighting, committing, showing and hiding. showCandidates passes through beginShow, which
 * reloads the cells and finds the anchor, to presentWindow, which syncs the widgets and maps the
 * window. One fixed set of cells is filled again for each page, and pageRanges_ remembers the
 * slice of candidates_ a page took, since its length is known only after layout. Frames are stored
 * y-up and flipped when they are handed to Qt. Calls to the delegate may destroy the controller,
 * so commits and delayed announcements hold guarded pointers.
 */
#include "ZanvoMac3/candidates/candidate_controller.h"

#include <QAccessible>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include "ZanvoMac3/candidates/cell_content.h"
#include "ZanvoMac3/candidates/dark_mode.h"
#include "ZanvoMac3/candidates/formatting.h"
#include "ZanvoMac3/candidates/window_colors.h"

namespace zanvo::candidates {

namespace {

constexpr std::chrono::milliseconds kAnnounceDelay{50};  // after the change, for the reader

// `over` at `alpha` (0 .. 255) on `base`, as one opaque colour.
QColor mixed(const QColor& base, const QColor& over, int alpha) {
  // A weighted mean in whole numbers: 30 under white at alpha 40 gives (30 * 215 + 255 * 40) / 255
  // = 65.
  auto mix = [alpha](int b, int o) { return (b * (255 - alpha) + o * alpha) / 255; };
  return QColor(mix(base.red(), over.red()), mix(base.green(), over.green()), mix(base.blue(), over.blue()));
}

// The top-level window: a rounded panel that never takes the focus and can
// be dragged by its background.
class CandidateWindow : public QWidget {
 public:
  explicit CandidateWindow(std::function<void(QPoint)> moved)
      : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                             Qt::WindowStaysOnTopHint),
        moved_(std::move(moved)) {
    // Qt's X11 platform adds WindowStaysOnTopHint to a tool tip itself, and
    // where it was not asked for makes the native window anew at the first
    // show, without the picture given to the first one (showPainted).
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Opaque: the mask cuts the corners.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QStringLiteral(" "));
  }

  void setBackground(const QColor& color) {
    if (background_ == color) return;
    background_ = color;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // A plain fill (the mask cuts the corners) and a thin opaque rim in
    // place of a shadow: four filled edges and four small arcs. A shape or a
    // blended line as tall as the window makes the raster engine start
    // threads, ten times the cost of the whole window.
    QPainter painter(this);
    painter.fillRect(rect(), background_);
    // A dark background gets a lighter rim and a light one a darker rim; lightness 127 still
    // counts as dark, 128 as light.
    const QColor rim = background_.lightness() < 128 ? mixed(background_, Qt::white, 40) : mixed(background_, Qt::black, 50);
    const int r = static_cast<int>(CandidateController::kCornerRadius);
    const int w = width();
    const int h = height();
    painter.fillRect(r, 0, w - 2 * r, 1, rim);
    painter.fillRect(r, h - 1, w - 2 * r, 1, rim);
    painter.fillRect(0, r, 1, h - 2 * r, rim);
    painter.fillRect(w - 1, r, 1, h - 2 * r, rim);
    painter.setPen(rim);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock, so
    // this quarter from 90 to 180 degrees is the top left corner. The extra 1 taken off at the
    // right and bottom keeps the one-pixel pen inside the window.
    painter.drawArc(0, 0, 2 * r, 2 * r, 90 * 16, 90 * 16);
    painter.drawArc(w - 1 - 2 * r, 0, 2 * r, 2 * r, 0, 90 * 16);
    painter.drawArc(0, h - 1 - 2 * r, 2 * r, 2 * r, 180 * 16, 90 * 16);
    painter.drawArc(w - 1 - 2 * r, h - 1 - 2 * r, 2 * r, 2 * r, 270 * 16, 90 * 16);
  }

  // The mask has the window's size built in, so each resize needs a new one.
  void resizeEvent(QResizeEvent*) override {
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), CandidateController::kCornerRadius, CandidateController::kCornerRadius);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
  }

  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) dragFrom_ = event->globalPosition().toPoint();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!dragFrom_) return;
    // Global positions, because the window moves under the pointer and local ones would shift with
    // it.
    QPoint now = event->globalPosition().toPoint();
    moved_(now - *dragFrom_);
    // Each move reports just the step since the last: a press at x = 100 and moves to 105 and 112
    // report 5 and 7.
    dragFrom_ = now;
  }
  void mouseReleaseEvent(QMouseEvent*) override { dragFrom_.reset(); }

 private:
  std::function<void(QPoint)> moved_;
  QColor background_ = backgroundColor(false);
  std::optional<QPoint> dragFrom_;
};

// Counts code points, so a character that takes two UTF-16 units counts once.
int characterCount(const QString& text) { return static_cast<int>(text.toUcs4().size()); }

}  // namespace

FillView::FillView(double radius, QWidget* parent) : QWidget(parent), radius_(radius) {
  setFocusPolicy(Qt::NoFocus);
  // Clicks pass through the fill to what lies under it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void FillView::setColor(const QColor& color) {
  if (color_ == color) return;
  color_ = color;
  update();
}

void FillView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (radius_ > 0) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color_);
    painter.drawRoundedRect(QRectF(rect()), radius_, radius_);
  } else {
    painter.fillRect(rect(), color_);
  }
}

CandidateController::CandidateController(CandidateContext& context, BarOrientation orientation)
    : context_(context), orientation_(orientation) {
  window_ = new CandidateWindow([this](QPoint delta) {
    frame_.x += delta.x();
    // Qt's delta grows downwards while frame_ is y-up: a drag 5 pixels down lowers y by 5.
    frame_.y -= delta.y();
    sync();
  });
  // Made before the cells, so that these later siblings stack above the highlight and their text
  // stays readable.
  highlight_ = new FillView(kHighlightRadius, window_);
  highlight_->hide();
  bufferSep_ = new FillView(0, window_);
  bufferField_ = new QLabel(window_);
  bufferField_->setFocusPolicy(Qt::NoFocus);
  bufferField_->setTextInteractionFlags(Qt::NoTextInteraction);
  bufferField_->setAttribute(Qt::WA_TransparentForMouseEvents);

  const bool vertical = orientation == BarOrientation::kVertical;
  for (int i = 0; i < kCellCount; ++i) {
    // The cell's number is its position on the page; the click handlers compare it with
    // selectedIndex_ and pass it to selectCandidate.
    auto* cell = new CandidateCell(i, context_, vertical, window_);
    cell->hide();
    connect(cell, &CandidateCell::clicked, this, &CandidateController::didClickCell);
    connect(cell, &CandidateCell::rightClicked, this, &CandidateController::didRightClickCell);
    reuseCells_[i] = cell;
  }
}

// The window has no parent, so it is deleted here; the cells, highlight and buffer line are its
// children and go with it.
CandidateController::~CandidateController() { delete window_; }

void CandidateController::setFontSize(FontSize size) {
  fontSize_ = size;
  fontSizeDidChange();
}

void CandidateController::fontSizeDidChange() {
  applyFontSize(fontSize_);
  // The cached font was made for the old size; prepareFont makes the next one.
  fontCache_.reset();
  const bool bufferInside = context_.config->bufferDisplayPosition() == 1;
  // Without the buffer line its height is 0, also after it was shown.
  bufferHeight_ = 0;
  if (bufferInside) {
    const double p = fontSizeValue(fontSize_);
    // For a size of 16 the buffer text is about 11.4 and its line about 17.4 high.
    bufferHeight_ = 6 + p / 1.4;
    bufferField_->setFont(QtTextMeasurer::toQFont({QString(), p / 1.4, false}));
    size_.height += bufferHeight_;
  }
  bufferSep_->setVisible(bufferInside);
  bufferField_->setVisible(bufferInside);
}

// With a screen reader on, the real window decides. Otherwise filled cells are enough, so the bar
// counts as visible even while presentWindow holds the window back for a short buffer.
bool CandidateController::isVisible() const {
  if (context_.screenReader->isEnabled()) return window_->isVisible();
  return !visibleCells_.empty();
}

int CandidateController::currentPageStart() const {
  return pageRanges_.has(currentPage_) ? pageRanges_.at(currentPage_).location : 0;
}

std::vector<VisibleCandidate> CandidateController::visibleCandidateCells() const {
  std::vector<VisibleCandidate> result;
  for (const CandidateCell* cell : visibleCells_) {
    const CellContent& c = cell->content();
    result.push_back({c.number, c.label, c.text.candidateContent, c.text.text});
  }
  return result;
}

bool CandidateController::verticalText() const {
  // Orientation 0 is taken as vertical text; without a delegate the text counts as horizontal.
  return context_.activeDelegate && context_.activeDelegate->clientTextOrientation() == 0;
}

LayoutOptions CandidateController::layoutOptions() const {
  const BaseConfigManager& config = *context_.config;
  LayoutOptions options;
  options.candidateNumber = config.candidateNumber();
  options.alphaIndex = alphaIndex_;
  options.pageButton = config.pageButton();
  options.verticalText = verticalText();
  options.bufferHeight = bufferHeight_;
  return options;
}

// No delegate, no answer, an empty list and a list with a null record all end the same way: the
// bar hides, which also empties candidates_, and the caller gets false.
bool CandidateController::fetchCandidates() {
  std::optional<CodeTableList> answer;
  if (context_.activeDelegate) answer = context_.activeDelegate->candidates();
  bool usable = answer && !answer->empty();
  if (usable) {
    // One null record rejects the whole list, because measureFrom dereferences the records without
    // a test.
    for (const CodeTablePtr& record : *answer) usable = usable && record != nullptr;
  }
  if (!usable) {
    hide();
    return false;
  }
  candidates_ = std::move(*answer);
  return true;
}

void CandidateController::prepareFont() {
  // The font is kept across pages and shows until fontSizeDidChange drops it.
  if (!fontCache_) {
    fontCache_ = candidateFont(QString::fromStdString(context_.config->candidateFontName()),
                               fontSizeValue(fontSize_), *context_.measurer);
  }
  visibleCells_.clear();
}

// Maps cell i to candidate from + i: with from = 9, cell 2 takes candidate 11. Measuring also
// fills the cell with that candidate. The layout must keep i below kCellCount and from + i inside
// candidates_, and use the function while the controller lives.
CellMeasure CandidateController::measureFrom(int from) {
  return [this, from](int i) {
    return reuseCells_[i]->configure(*candidates_[from + i], *fontCache_, alphaIndex_);
  };
}

// Takes the first cells in order, one for each frame, so there may be no more frames than
// kCellCount. The widgets themselves move at the next sync.
void CandidateController::setVisibleCells(const std::vector<desk::UpRect>& frames) {
  visibleCells_.clear();
  for (size_t i = 0; i < frames.size(); ++i) {
    reuseCells_[i]->setUpFrame(frames[i]);
    visibleCells_.push_back(reuseCells_[i]);
  }
}

void CandidateController::setBufferLine(const BufferLine& line) {
  bufferSepFrame_ = line.separator;
  bufferFieldFrame_ = line.field;
  bufferField_->setAlignment((line.rightAligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
}

// Carries the stored frames over to the Qt widgets. The window is flipped against the primary
// screen's height, its children against the window's own. Cells past the visible ones are hidden,
// which clears away what a longer page left.
void CandidateController::sync() {
  const double height = frame_.height;
  const double primary = context_.screens->primaryHeight();
  window_->setGeometry(desk::flipToQt(frame_, primary).toRect());
  for (int i = 0; i < kCellCount; ++i) {
    CandidateCell* cell = reuseCells_[i];
    const bool shown = i < static_cast<int>(visibleCells_.size());
    if (shown) cell->setGeometry(desk::flipInside(cell->upFrame(), height).toRect());
    cell->setVisible(shown);
  }
  highlight_->setGeometry(desk::flipInside(highlightFrame_, height).toRect());
  // The rule is half a pixel: at least one to be seen.
  QRect rule = desk::flipInside(bufferSepFrame_, height).toRect();
  rule.setHeight(std::max(1, rule.height()));
  bufferSep_->setGeometry(rule);
  bufferField_->setGeometry(desk::flipInside(bufferFieldFrame_, height).toRect());
  syncExtras(height);
}

void CandidateController::selectCandidate(int index) {
  if (visibleCells_.empty() || index < 0 || index >= static_cast<int>(visibleCells_.size())) {
    selectedIndex_ = 0;
    highlight_->hide();
    highlight_->update();
    return;
  }
  selectedIndex_ = index;
  // The cells are reused between pages, so the old mark may sit on another cell than the last
  // index tells.
  for (CandidateCell* cell : visibleCells_) cell->setSelected(false);
  CandidateCell* cell = visibleCells_[index];
  cell->setSelected(true);
  if (context_.screenReader->isEnabled()) announceLater(cell, true);
  highlight_->setVisible(!context_.config->selectNoBG());
  highlightFrame_ = CandidateLayout::highlightFrame(orientation_, cell->upFrame(), size(), bufferHeight_);
  // Placed directly, as a change of selection moves nothing else.
  highlight_->setGeometry(desk::flipInside(highlightFrame_, frame_.height).toRect());
  highlight_->update();
  // commitCandidate takes no text, so this report is how the delegate learns which candidate is
  // chosen.
  if (context_.activeDelegate) context_.activeDelegate->candidateSelectionChanged(cell->candidateContent());
}

void CandidateController::announceLater(CandidateCell* cell, bool focus) {
  // The controller or the cell may be destroyed before the delay is over; guarded pointers turn
  // the late call into nothing. A cell refilled in the meantime is announced with its new content.
  QPointer<CandidateController> self(this);
  QPointer<CandidateCell> target(cell);
  context_.queue->postAfter(kAnnounceDelay, [self, target, focus] {
    if (!self || !target || !self->isVisible()) return;
    QAccessibleEvent event(target, focus ? QAccessible::Focus : QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&event);
    emit self->announced(target, focus);
  });
}

// A page seen before is laid out again from its recorded range, so paging back and forth shows the
// same candidates. A new page is offered everything that remains, and the number of cells that
// fitted is recorded. With 20 candidates and a start of 16, four cells that fit record 4; the next
// call then starts at 20 and returns false.
bool CandidateController::nextPage() {
  const int next = currentPage_ + 1;
  if (pageRanges_.has(next)) {
    const PageRange& range = pageRanges_.at(next);
    layoutCells(range.location, range.end());
  } else {
    const int start = pageRanges_.nextStart();
    // Leaves before the page, cells or highlight change.
    if (start >= static_cast<int>(candidates_.size())) return false;
    layoutCells(start, static_cast<int>(candidates_.size()));
    pageRanges_.append(static_cast<int>(visibleCells_.size()));
  }
  currentPage_ = next;
  // The highlight keeps its place on the page; where the page is shorter it
  // goes to the first candidate, so that the text a commit inserts is one
  // that shows.
  selectCandidate(selectedIndex_ < static_cast<int>(visibleCells_.size()) ? selectedIndex_ : 0);
  // Told after the page and highlight are set, so that the listener reads the new state from the
  // bar.
  if (context_.listener) context_.listener->showWindowCandidates(*this);
  positionPageButtons();
  if (context_.screenReader->isEnabled() && !visibleCells_.empty()) announceLater(visibleCells_.front(), false);
  return true;
}

// Goes back over recorded ranges and never measures a new one; on page 0 it changes nothing.
bool CandidateController::previousPage() {
  if (currentPage_ <= 0) return false;
  --currentPage_;
  if (pageRanges_.has(currentPage_)) {
    const PageRange& range = pageRanges_.at(currentPage_);
    layoutCells(range.location, range.end());
  }
  selectCandidate(selectedIndex_ < static_cast<int>(visibleCells_.size()) ? selectedIndex_ : 0);
  if (context_.listener) context_.listener->showWindowCandidates(*this);
  positionPageButtons();
  if (context_.screenReader->isEnabled() && !visibleCells_.empty()) announceLater(visibleCells_.front(), false);
  return true;
}

void CandidateController::commitSelected() {
  // The delegate may destroy this bar while it commits, so the members are touched again only if
  // the guard still holds.
  QPointer<CandidateController> self(this);
  // On an empty page 0 < 0 fails, and the call just hides the bar.
  if (selectedIndex_ < static_cast<int>(visibleCells_.size()) && context_.activeDelegate) {
    context_.activeDelegate->commitCandidate();
    if (!self) return;
    selectedIndex_ = 0;
  }
  hide();
}

void CandidateController::hide() {
  selectedIndex_ = 0;
  currentPage_ = 0;
  window_->hide();
  candidates_.clear();
  highlight_->hide();
  // The cells are hidden before the list that names them is emptied; the empty list then makes
  // isVisible() false when no screen reader is on.
  for (CandidateCell* cell : visibleCells_) cell->hide();
  visibleCells_.clear();
  if (context_.listener) context_.listener->showSmartHints();
}

void CandidateController::didClickCell(CandidateCell* cell) {
  if (!cell) return;
  // The first click highlights a candidate and a click on the highlighted one commits it.
  if (cell->number() == selectedIndex_) {
    commitSelected();
  } else {
    selectCandidate(cell->number());
  }
}

QMenu* CandidateController::makeContextMenu() {
  const BaseConfigManager& config = *context_.config;
  // In code table mode with the code table kept out of the user dictionary, the actions are
  // unavailable whatever userDict() says. In the other cases userDict() decides.
  const bool unavailable =
      (config.codetableInUserDict() || !config.isCodeTableModeOn()) ? !config.userDict() : true;
  // The position in the whole list: a page starting at 9 with highlight 2 gives 11.
  const int index = currentPageStart() + selectedIndex_;

  auto* menu = new QMenu();
  if (unavailable) {
    QAction* off = menu->addAction(QStringLiteral("用户词库未启用"), this, &CandidateController::toFirst);
    off->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
    // This entry stays disabled and tells the user why the ones below it are grey.
    off->setEnabled(false);
  }
  QAction* pin = menu->addAction(QStringLiteral("固定到首位"), this, &CandidateController::toFirst);
  pin->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
  pin->setEnabled(!unavailable);
  QAction* remove = menu->addAction(QStringLiteral("删除该候选"), this, &CandidateController::deleteCandidate);
  remove->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
  // Deleting also needs an engine that finds this candidate in the user dictionary; pinning does
  // not.
  remove->setEnabled(!unavailable && context_.engine && context_.engine->isUserDictionaryCandidate(index));
  for (QAction* action : menu->actions()) action->setShortcutVisibleInContextMenu(true);
  return menu;
}

void CandidateController::didRightClickCell(CandidateCell* cell, QPoint globalPosition) {
  if (!cell) return;
  // Selects before the menu is made, because the menu's enabled state and its actions work on the
  // highlighted candidate.
  selectCandidate(cell->number());
  QMenu* menu = makeContextMenu();
  // The menu has no parent, so closing it is what frees it.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  emit contextMenuAboutToShow(menu);
  // Just below the pointer.
  menu->popup(globalPosition + QPoint(0, 20));
}

void CandidateController::deleteCandidate() {
  if (!context_.engine) return;
  // The position is worked out before the reload, while the page and highlight still belong to the
  // candidate the user chose.
  context_.engine->deleteCandidate(currentPageStart() + selectedIndex_);
  context_.engine->queryCandidates();
  reloadCells();
  // The removed candidate must not stay the text a commit inserts.
  if (!visibleCells_.empty()) selectCandidate(0);
}

void CandidateController::toFirst() {
  if (!context_.engine) return;
  context_.engine->pinCandidate(currentPageStart() + selectedIndex_);
  // The engine has to list its candidates anew before reloadCells fetches them, or the old order
  // would come back.
  context_.engine->queryCandidates();
  reloadCells();
  if (!visibleCells_.empty()) selectCandidate(0);
}

std::optional<Anchor> CandidateController::beginShow(const ImClient* client, const QString& buffer,
                                                     bool alphaIndex) {
  // Stored before the reload, since layoutOptions and the cells read it.
  alphaIndex_ = alphaIndex;
  // Must come before the anchor, which depends on the height in size_.
  reloadCells();
  // With no candidates but some buffer text the call goes on, so that the buffer line can still
  // show.
  if (candidates_.empty() && buffer.isEmpty()) return std::nullopt;

  const BaseConfigManager& config = *context_.config;
  highlight_->setColor(candidates::highlightColor(config.selectedColor()));
  static_cast<CandidateWindow*>(window_)->setBackground(backgroundColor(isDark()));

  return anchorFor(client);
}

std::optional<Anchor> CandidateController::anchorFor(const ImClient* client) const {
  // No client, or no answer: (0, 0), which stands for the mouse pointer.
  std::optional<CaretRect> caret = client ? client->caretRect() : std::nullopt;
  const desk::UpPoint point = caret ? desk::UpPoint{caret->x, caret->y} : desk::UpPoint{0, 0};
  return CandidateLayout::anchor(point, context_.screens->frames(), context_.screens->mainFrame(),
                                 context_.screens->mouseLocation(), size_.height);
}

void CandidateController::followCaret(const ImClient* client) {
  // Asks the real window, since isVisible() can be true while the window is held back.
  if (!window_->isVisible() || !client) return;
  const std::optional<Anchor> anchor = anchorFor(client);
  if (!anchor) return;
  place(*anchor);
  // The vertical window may have turned its buffer line to the other side:
  // the highlight goes with its cell.
  if (selectedIndex_ < static_cast<int>(visibleCells_.size())) {
    highlightFrame_ = CandidateLayout::highlightFrame(orientation_, visibleCells_[selectedIndex_]->upFrame(), size(),
                                                      bufferHeight_);
  }
  sync();
}

void CandidateController::presentWindow(const QString& buffer) {
  const BaseConfigManager& config = *context_.config;
  const int position = config.bufferDisplayPosition();
  // The geometry is set before the window maps or its picture is taken.
  sync();
  // With the buffer line inside, a short buffer keeps the window hidden unless it starts with a
  // semicolon. For a minimum of 2, "ab" hides it, while "abc" and ";a" show it.
  if (position == 1 && characterCount(buffer) <= config.minBufferLengthForCandidateBar() &&
      !buffer.startsWith(QLatin1Char(';'))) {
    window_->hide();
  } else {
    // Qt paints a window it maps only once the server's expose comes back,
    // after the keys already waiting: the window system gets the picture
    // before the map.
    if (!window_->isVisible() && context_.showPainted) {
      // Forces the native window into being, so that there is one to receive the picture before
      // show().
      window_->winId();
      context_.showPainted(*window_, window_->grab().toImage());
    }
    window_->show();
    window_->raise();
  }
  // Without cells or a buffer line inside there is nothing to look at.
  if (visibleCells_.empty() && position != 1) window_->hide();

  if (context_.screenReader->isEnabled() && !visibleCells_.empty()) announceLater(visibleCells_.front(), false);

  if (position == 1) {
    QPalette palette = bufferField_->palette();
    palette.setColor(QPalette::WindowText, colorFromRGBValue(isDark() ? config.candidateFontColorDark()
                                                                      : config.candidateFontColorLight()));
    bufferField_->setPalette(palette);
    bufferSep_->setColor(separatorColor(isDark()));
    bufferField_->setText(buffer);
  }
  if (context_.listener) context_.listener->showTouchBar(*this);
}

void CandidateController::showCandidates(const ImClient* client, const QString& buffer, bool alphaIndex) {
  // Stops when there is nothing to list or no anchor was found.
  if (beginShow(client, buffer, alphaIndex)) presentWindow(buffer);
}

}  // namespace zanvo::candidates
