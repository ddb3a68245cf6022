/*
 * Builds, paints and exposes to screen readers one candidate of a candidate window. configure
 * turns a candidate record and the current settings into content_, which paintEvent later draws
 * with colours read at that moment. A left click and the accessible press action both end in
 * clicked(), and the listener decides what the click means. The settings functions copy values out
 * of the context at each call, so a changed text or font setting takes effect at the next
 * configure and a changed colour at the next paint.
 */
#include "ZanvoMac3/candidates/candidate_cell.h"

#include <mutex>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>

#include "ZanvoMac3/candidates/candidate_context.h"
#include "ZanvoMac3/candidates/dark_mode.h"
#include "ZanvoMac3/candidates/voice_over_reading.h"

namespace zanvo::candidates {

namespace {

// A button named by the candidate's spoken form; pressing it clicks the cell.
class CellAccessible : public QAccessibleWidget {
 public:
  explicit CellAccessible(CandidateCell* cell) : QAccessibleWidget(cell, QAccessible::Button) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return cell()->accessibleReading();
    // Emptied here so that the base class does not supply a description of its own to be read
    // after the name.
    if (t == QAccessible::Description) return QString();
    return QAccessibleWidget::text(t);
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    // Emits the signal directly, so the press state kept for the mouse plays no part.
    if (name == pressAction()) emit cell()->clicked(cell());
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.selected = cell()->isSelected();
    // Matches the cell's NoFocus policy: the reader may press the cell but not move the focus to
    // it.
    s.focusable = false;
    return s;
  }

 private:
  CandidateCell* cell() const { return static_cast<CandidateCell*>(widget()); }
};

// Qt offers each object's class name to the installed factories; null passes it on. The
// static_cast rests on the name test, so the string must follow a renamed class or namespace.
QAccessibleInterface* cellAccessibleFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("zanvo::candidates::CandidateCell") && object && object->isWidgetType()) {
    return new CellAccessible(static_cast<CandidateCell*>(object));
  }
  return nullptr;
}

QString fromStd(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

CellTextSettings cellTextSettings(const CandidateContext& context) {
  const BaseConfigManager& config = *context.config;
  CellTextSettings settings;
  settings.maskKey = fromStd(config.maskKey());
  settings.revealCode = config.revealCode();
  settings.revealAssist = config.revealAssist();
  settings.codeTableMode = config.isCodeTableModeOn();
  settings.assistCodeMode = config.isAssistCodeModeOn();
  settings.s2t = config.s2t();
  settings.s2tShowS = config.s2tShowS();
  // Without an engine the input buffer stays at its default and convert stays unset.
  if (CandidateEngine* engine = context.engine) {
    settings.inputBuffer = fromStd(engine->inputBuffer());
    // The function keeps the bare engine pointer, so the settings must not be used after the
    // engine is gone.
    settings.convert = [engine](const QString& text) {
      return fromStd(engine->convertOutputScript(text.toStdString()));
    };
  }
  return settings;
}

CellFontSettings cellFontSettings(const CandidateContext& context) {
  const BaseConfigManager& config = *context.config;
  CellFontSettings settings;
  settings.candidateFontName = fromStd(config.candidateFontName());
  settings.hideNumber = config.candidateBarHideNumber();
  settings.revealedAssistIndicate = config.revealedAssistIndicate();
  settings.candidateOffset = config.candidateOffset();
  return settings;
}

CellColorSettings cellColorSettings(const CandidateContext& context) {
  const BaseConfigManager& config = *context.config;
  return {config.selectNoBG(), config.selectedColor(), config.candidateFontColorLight(),
          config.candidateFontColorDark(), isDark()};
}

CellCandidate CandidateCell::cellCandidate(const CodeTable& candidate) {
  CellCandidate c;
  c.table = fromStd(candidate.table);
  if (candidate.panelTable) c.panelTable = fromStd(*candidate.panelTable);
  c.code = fromStd(candidate.code);
  c.preAssistedCode = fromStd(candidate.preAssistedCode);
  // The four flags are tested separately, so a candidate can have several of them at once.
  c.assisted = candidate.from.contains(FromType::ASSISTED);
  c.zpinyin = candidate.from.contains(FromType::ZPINYIN);
  c.emoji = candidate.from.contains(FromType::EMOJI);
  c.english = candidate.from.contains(FromType::ENGLISH);
  return c;
}

CandidateCell::CandidateCell(int number, const CandidateContext& context, bool inVerticalWindow, QWidget* parent)
    : QWidget(parent), number_(number), context_(context), inVerticalWindow_(inVerticalWindow) {
  // The factory serves the whole process, so the first cell made installs it for the later ones.
  static std::once_flag installed;
  std::call_once(installed, [] { QAccessible::installFactory(cellAccessibleFactory); });
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_TranslucentBackground);
  content_.number = number;
}

void CandidateCell::setSelected(bool selected) {
  if (selected_ == selected) return;
  selected_ = selected;
  update();
}

desk::UpSize CandidateCell::configure(const CodeTable& candidate, const FontSpec& font, bool alphaIndex) {
  // Replaces the content whole: candidateContent() and the spoken form change together with the
  // measured size.
  content_ = configureCell(cellCandidate(candidate), number_, font, alphaIndex, cellFontSettings(context_),
                           cellTextSettings(context_), *context_.measurer);
  update();
  return content_.size;
}

QString CandidateCell::accessibleReading() const {
  const BaseConfigManager& config = *context_.config;
  return voiceOverReading(candidateContent(), config.voiceOverReadStyle(), config.voiceOverLibVersion());
}

void CandidateCell::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  // The size is that of the widget as the window placed it, which need not be the content size
  // configure returned.
  const desk::UpSize size{double(width()), double(height())};
  CellPaint paint = cellPaint(content_, size, selected_, inVerticalWindow_, cellColorSettings(context_),
                              context_.config->candidateBarHideNumber());
  paintCell(painter, content_, paint, size.height);
}

// The right button acts on the press, the left one on the release.
void CandidateCell::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    emit rightClicked(this, event->globalPosition().toPoint());
  } else if (event->button() == Qt::LeftButton) {
    pressed_ = true;
  }
  // An accepted press does not travel on to the window behind, which would take it as the start of
  // a drag.
  event->accept();
}

// Qt sends the release to the widget that took the press, even with the pointer outside it. On a
// cell 40 wide, a release at x = 45 fails the rect test and cancels the click.
void CandidateCell::mouseReleaseEvent(QMouseEvent* event) {
  // A click: pressed and released over the cell.
  if (event->button() == Qt::LeftButton && pressed_ && rect().contains(event->position().toPoint())) {
    pressed_ = false;
    emit clicked(this);
  }
  pressed_ = false;
  event->accept();
}

}  // namespace zanvo::candidates
