/*
 * Builds the appearance pane: three boxes of controls below a sample of the candidate bar. A
 * control writes a model property, the model stores it and calls back through the Preview methods
 * implemented here, which refresh or rebuild the sample, while observers bring the controls in
 * line with the stored value. Fades run as animation groups on the context's queue, and their
 * later steps first check that the pane still exists. The colour and font dialogs are shared by
 * all panes and connected to the one that opened them last.
 */
#include "ZanvoMac3Setting/panes/ui_setting_view.h"

#include <algorithm>
#include <cmath>

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "ZanvoMac3/candidates/formatting.h"
#include "ZanvoMac3Setting/panes/bindings.h"
#include "ZanvoMac3Setting/panes/pane_widgets.h"
#include "ZanvoMac3Setting/panes/value_transformers.h"
#include "ZanvoMac3Setting/shell/animate_group.h"
#include "ZanvoMac3Setting/shell/setting_context.h"
#include "ZanvoMac3Setting/shell/theme.h"

namespace zanvo::setting {

namespace {

// One dialog of each kind for the whole program; they outlive the panes.
QPointer<QColorDialog> gColorPanel;
// QPointer turns null if the dialog is ever destroyed, and the next use then creates a new one.
QPointer<QFontDialog> gFontPanel;

// A whole-number field through NatureNumberOnlyValueTransformer.
QLineEdit* natureNumberField(QWidget* parent, Bindable<int>& property) {
  auto* field = new QLineEdit(parent);
  field->setFixedWidth(60);
  QPointer<QLineEdit> guard(field);
  // Runs at creation and on each announcement. It leaves a field that is being edited alone, so a
  // change from elsewhere does not replace half-typed text, and the guard covers a field that is
  // already gone.
  auto show = [guard, &property] {
    if (!guard || isBeingEdited(guard)) return;
    const auto transformer = ValueTransformer::named(kNatureNumberOnlyValueTransformer);
    QSignalBlocker block(guard);
    guard->setText(transformer->transformedValue(QVariant(property.get())).toString());
  };
  show();
  property.observe(show);
  QObject::connect(field, &QLineEdit::editingFinished, field, [guard, &property, show] {
    // Cleared before the property is set, because setting it can run show() for this same field.
    guard->setModified(false);
    const auto transformer = ValueTransformer::named(kNatureNumberOnlyValueTransformer);
    const std::optional<QVariant> value = transformer->reverseTransformedValue(QVariant(guard->text()));
    // The value is limited before it is narrowed: 3000000000 becomes 2147483647 instead of
    // wrapping to a negative number. No lower limit is needed, as the transformer gives nothing
    // below 0.
    if (value) property.set(static_cast<int>(std::min<qlonglong>(value->toLongLong(), INT32_MAX)));
    // Shows the text as it was understood: "007" turns into "7", and "1a" into "0".
    show();
  });
  return field;
}

// The separator takes up an index of its own and pushes the items behind it up by one: three items
// with a separator at 1 sit at 0, 2 and 3.
QComboBox* comboWithSeparatorAt(QWidget* parent, const QStringList& items, int separator) {
  auto* combo = new QComboBox(parent);
  combo->addItems(items);
  combo->insertSeparator(separator);
  return combo;
}

}  // namespace

// Built on the first call and kept until the program ends, so the reference stays valid.
const std::vector<std::string>& UISettingView::sampleCandidates() {
  static const std::vector<std::string> samples = {"赞沃输入法", "赞渥", "瓒幄", "赞斡", "昝涡",
                                                   "赞沃",       "簪",   "赞",   "瓒",   "昝"};
  return samples;
}

// The order matters: the skin buttons and number fields look up their transformers while they are
// built, and the boxes bind to the model and read it at once. reloadPreview leaves the sample
// transparent; it fades in when the pane gets a parent, see event().
UISettingView::UISettingView(SettingContext& context) : SettingUI(context) {
  registerAppearanceValueTransformers();
  model_ = std::make_unique<UISettingModel>(context.config, *this);
  buildCandidateBarBox();
  buildCandidateWordBox();
  buildOtherBox();
  reloadPreview();
  connect(&Theme::instance(), &Theme::themeChanged, this, &UISettingView::scheduleThemeReload);
}

// Defined here, where UISettingModel is a complete type, as the unique_ptr needs in order to
// delete it.
UISettingView::~UISettingView() = default;

// The pattern of all three boxes: a show function fills the control from its property, runs once
// now and again on each announcement, and a separate connection carries the user's choice back to
// the property.
void UISettingView::buildCandidateBarBox() {
  UISettingModel& m = *model_;
  candidateBarSettingBox_ = new QGroupBox(QStringLiteral("候选栏"), this);
  auto* box = candidateBarSettingBox_;
  auto* form = new QVBoxLayout(box);

  auto* horizontal = new QRadioButton(QStringLiteral("横排"), box);
  auto* vertical = new QRadioButton(QStringLiteral("竖排"), box);
  auto* layoutGroup = new QButtonGroup(box);
  layoutGroup->addButton(horizontal, 0);
  layoutGroup->addButton(vertical, 1);
  {
    QPointer<QRadioButton> h(horizontal), v(vertical);
    auto show = [h, v, &m] {
      if (!h || !v) return;
      // Both buttons are blocked, since checking one unchecks the other and both would signal.
      QSignalBlocker bh(h), bv(v);
      (m.candidateLayout.get() ? v : h)->setChecked(true);
    };
    show();
    m.candidateLayout.observe(show);
    onUserChoice(layoutGroup, [&m](int id) { m.candidateLayout.set(id == 1); });
  }
  form->addWidget(widgetRow(box, {new QLabel(QStringLiteral("候选栏方向"), box), horizontal, vertical}));

  // The skins, each radio button checked through its transformer.
  const char* skins[] = {"跟随系统", "浅色", "深色", "与系统相反"};
  auto* skinRow = new QWidget(box);
  auto* skinLayout = new QHBoxLayout(skinRow);
  skinLayout->setContentsMargins(0, 0, 0, 0);
  skinLayout->addWidget(new QLabel(QStringLiteral("皮肤"), skinRow));
  auto* skinGroup = new QButtonGroup(box);
  // n is the button id, the number of the transformer and the stored value at once, so the order
  // of the names in skins must not change.
  for (int n = 0; n < 4; ++n) {
    auto* radio = new QRadioButton(QString::fromUtf8(skins[n]), skinRow);
    skinGroup->addButton(radio, n);
    skinLayout->addWidget(radio);
    QPointer<QRadioButton> guard(radio);
    auto show = [guard, n, &m] {
      if (!guard) return;
      // The stored value moves the button here, so the change must not be reported as if the user
      // had made it.
      QSignalBlocker block(guard);
      guard->setChecked(ValueTransformer::named(skinValueTransformerName(n))
                            ->transformedValue(QVariant(m.skinColorAuto.get()))
                            .toBool());
    };
    show();
    m.skinColorAuto.observe(show);
  }
  skinLayout->addStretch(1);
  onUserChoice(skinGroup, [&m](int n) { m.skinColorAuto.set(n); });
  form->addWidget(skinRow);

  form->addWidget(boundCheckBox(box, "高亮候选不显示背景", m.highlightMode));
  form->addWidget(boundCheckBox(box, "显示翻页按钮", m.pageButton));
  form->addWidget(boundCheckBox(box, "隐藏候选序号", m.hideCandidateNumber));
  form->addWidget(widgetRow(box, {new QLabel(QStringLiteral("每页候选数"), box),
                                  natureNumberField(box, m.candidateNumber),
                                  new QLabel(QStringLiteral("（0 为能放下多少显示多少）"), box)}));
  form->addWidget(widgetRow(box, {new QLabel(QStringLiteral("编码长度超过"), box),
                                  natureNumberField(box, m.minBufferLengthForCandidateBar),
                                  new QLabel(QStringLiteral("时才显示候选栏（编码在候选栏内时）"), box)}));
  form->addStretch(1);
}

// Tags select the action behind a button. For selectFont, 0 opens the dialog and any other value
// returns to the system font; for changeColor, 0 is the light text colour, 1 the dark one, 2 the
// reset and 3 the highlight.
void UISettingView::buildCandidateWordBox() {
  UISettingModel& m = *model_;
  candidateWordSettingBox_ = new QGroupBox(QStringLiteral("候选文字"), this);
  auto* box = candidateWordSettingBox_;
  auto* form = new QVBoxLayout(box);

  auto* size = new QComboBox(box);
  QStringList sizes;
  // The texts follow the order of kFontSizes because the property is an index into it: the fourth
  // row, "24", is 3.
  for (int points : UISettingModel::kFontSizes) sizes << QString::number(points);
  bindComboIndex(size, m.candidateFontSize, sizes);
  form->addWidget(widgetRow(box, {new QLabel(QStringLiteral("字号"), box), size}));

  auto* fontName = new QLabel(box);
  {
    QPointer<QLabel> guard(fontName);
    auto show = [guard, &m] {
      if (!guard) return;
      const std::optional<std::string> name = m.candidateFontName.get();
      guard->setText(name ? QString::fromStdString(*name) : QStringLiteral("系统字体"));
    };
    show();
    m.candidateFontName.observe(show);
  }
  auto* choose = new QPushButton(QStringLiteral("选择字体…"), box);
  auto* system = new QPushButton(QStringLiteral("使用系统字体"), box);
  connect(choose, &QPushButton::clicked, this, [this] { selectFont(0); });
  connect(system, &QPushButton::clicked, this, [this] { selectFont(1); });
  form->addWidget(widgetRow(box, {new QLabel(QStringLiteral("字体"), box), fontName, choose, system}));

  auto* offset = new QSlider(Qt::Horizontal, box);
  offset->setRange(-10, 10);
  offset->setFixedWidth(160);
  auto* offsetText = new QLabel(box);
  {
    QPointer<QSlider> slider(offset);
    QPointer<QLabel> label(offsetText);
    // One function serves both properties, as slider and label show the same offset; whichever
    // announces, both are brought up to date.
    auto show = [slider, label, &m] {
      if (slider) {
        // The slider limits what it is given. A stored 15 puts it at 10 while the label still says
        // +15, and without the blocker that 10 would be written back over the 15.
        QSignalBlocker block(slider);
        slider->setValue(m.candidateFontOffset.get());
      }
      if (label) label->setText(QString::fromStdString(m.candidateFontOffsetStr.get()));
    };
    show();
    m.candidateFontOffset.observe(show);
    m.candidateFontOffsetStr.observe(show);
    // Fires for each step while the user drags, so the intermediate offsets are stored and saved
    // as well.
    connect(offset, &QSlider::valueChanged, this, [&m](int v) { m.candidateFontOffset.set(v); });
  }
  form->addWidget(widgetRow(box, {new QLabel(QStringLiteral("文字上下偏移"), box), offset, offsetText}));

  // Makes an empty button; setUpSwatches gives it its colour once the pane has a parent.
  auto swatch = [box](const QString& tip) {
    auto* button = new QPushButton(box);
    button->setFixedSize(44, 22);
    button->setToolTip(tip);
    return button;
  };
  colorButtonLight_ = swatch(QStringLiteral("浅色外观的文字颜色"));
  colorButtonDark_ = swatch(QStringLiteral("深色外观的文字颜色"));
  colorButtonSelected_ = swatch(QStringLiteral("高亮颜色"));
  connect(colorButtonLight_, &QPushButton::clicked, this, [this] { changeColor(0); });
  connect(colorButtonDark_, &QPushButton::clicked, this, [this] { changeColor(1); });
  connect(colorButtonSelected_, &QPushButton::clicked, this, [this] { changeColor(3); });
  auto* reset = new QPushButton(QStringLiteral("恢复默认颜色"), box);
  connect(reset, &QPushButton::clicked, this, [this] { changeColor(2); });
  {
    QPointer<QPushButton> guard(reset);
    auto show = [guard, &m] {
      // Inverted on purpose: the property reads true while the default colours are in place, when
      // there is nothing to restore.
      if (guard) guard->setEnabled(!m.colorNeedsReset.get());
    };
    show();
    m.colorNeedsReset.observe(show);
  }
  form->addWidget(widgetRow(box, {new QLabel(QStringLiteral("文字颜色：浅色"), box), colorButtonLight_,
                                  new QLabel(QStringLiteral("深色"), box), colorButtonDark_, reset}));
  form->addWidget(widgetRow(box, {new QLabel(QStringLiteral("高亮颜色"), box), colorButtonSelected_,
                                  boundCheckBox(box, "跟随系统", m.selectedColorAuto)}));
  form->addStretch(1);
}

void UISettingView::buildOtherBox() {
  UISettingModel& m = *model_;
  otherSettingBox_ = new QGroupBox(QStringLiteral("其他"), this);
  auto* box = otherSettingBox_;
  auto* form = new QVBoxLayout(box);

  auto* position = new QComboBox(box);
  // The row is the stored value, so the order is fixed; reloadPreview relies on 3 being the last
  // entry.
  bindComboIndex(position, m.bufferDisplayPosition, {"不显示", "在候选栏内", "在应用中（内嵌）", "作为首个候选"});
  form->addWidget(widgetRow(box, {new QLabel(QStringLiteral("编码显示位置"), box), position}));

  // Index 1 is the separator: the property never reads 1.
  auto* style = comboWithSeparatorAt(box, {"原样显示", "按音节分隔（ni'hao）", "每两码分隔（ni'ha'o）"}, 1);
  {
    QPointer<QComboBox> guard(style);
    auto show = [guard, &m] {
      if (!guard) return;
      QSignalBlocker block(guard);
      // The property's numbering already leaves room for the separator: a stored 1 reads as 2,
      // which is the second entry.
      guard->setCurrentIndex(m.bufferStyle.get());
    };
    show();
    m.bufferStyle.observe(show);
    // activated reports only what the user does, including choosing the current row again.
    connect(style, &QComboBox::activated, this, [&m](int index) { m.bufferStyle.set(index); });
  }
  form->addWidget(widgetRow(box, {new QLabel(QStringLiteral("编码显示样式"), box), style}));

  auto* returnKey = new QComboBox(box);
  bindComboIndex(returnKey, m.returnAction, {"上屏编码", "清除编码"});
  form->addWidget(widgetRow(box, {new QLabel(QStringLiteral("回车键"), box), returnKey}));
  form->addWidget(boundCheckBox(box, "编码以大写字母显示", m.bufferUpperCase));
  form->addWidget(boundCheckBox(box, "在菜单栏显示输入状态", m.statusBarHint));
  form->addWidget(boundCheckBox(box, "切换中英文时显示提示", m.switchHint));
  form->addWidget(boundCheckBox(box, "切换到赞沃输入法时显示提示", m.hintOnStart));
  // No touch bar here: the setting stays (it travels with backups) but says
  // it does nothing.
  QCheckBox* touchBar = boundCheckBox(box, "在触控栏显示候选（本机没有触控栏）", m.touchBarSupport);
  touchBar->setEnabled(false);
  form->addWidget(touchBar);
  form->addStretch(1);
}

// Replaces the sample widget, because horizontal and vertical are two classes and a living widget
// cannot change from one to the other. It ends with alpha 0, so the caller is responsible for the
// fade in.
void UISettingView::reloadPreview() {
  if (candidateView_) {
    candidateView_->hide();
    // Deletion waits for the event loop, so code further up the stack that still works with the
    // old widget can finish; hiding it keeps it off the screen until then.
    candidateView_->deleteLater();
  }
  ConfigManager& config = context().config;
  if (config.verticalCandidates()) {
    candidateView_ = new UI_CandidateView_V(config, context().appearance, this);
  } else {
    candidateView_ = new UI_CandidateView_H(config, context().appearance, this);
  }
  candidateView_->setFontSize(candidates::fontSizeFromConfig(config.fontSize()));
  candidateView_->fontSizeDidChange();
  candidates_.clear();
  // With position 3 the code itself is the first candidate, so the sample gets one more entry,
  // eleven in place of ten.
  if (config.bufferDisplayPosition() == 3) {
    tables::CodeTable buffer;
    buffer.table = UI_CandidateView::kBufferText;
    candidates_.push_back(buffer);
  }
  for (const std::string& sample : sampleCandidates()) {
    tables::CodeTable record;
    record.table = sample;
    candidates_.push_back(record);
  }
  candidateView_->setCandidates(candidates_);
  candidateView_->applyColors(QString::fromUtf8(UI_CandidateView::kBufferText));
  // Selection needs the candidates in place, so it follows setCandidates.
  candidateView_->selectCandidate(0);
  candidateView_->setAlphaValue(0);
  candidateView_->show();
  // The new widget may have another size, which moves the boxes below it.
  layoutPane();
}

// Three groups in a chain, each started when the one before it ends: fade out, rebuild, then lay
// out and fade in. The middle group has no animation of its own; it only separates the rebuild
// from the fade in.
void UISettingView::animatePreviewReload() {
  // The pane can be destroyed while a group is running, so the steps hold a QPointer and stop when
  // it is null. The queue is captured by reference and has to outlive the pending steps.
  QPointer<UISettingView> self(this);
  MainQueue& queue = context().queue;
  animateGroup(queue, kFade, {{candidateView_.data(), "alphaValue", 0.0}}, [self, &queue] {
    if (!self) return;
    self->reloadPreview();
    animateGroup(queue, kFade, {}, [self, &queue] {
      if (!self) return;
      self->layoutPane();
      // candidateView_ is read afresh here: reloadPreview has replaced the widget that was faded
      // out, and the new one must be faded in.
      animateGroup(queue, kFade, {{self->candidateView_.data(), "alphaValue", 1.0}}, [self] {
        if (self && self->candidateView_) self->candidateView_->update();
      });
    });
  });
}

// Keeps the widget and its candidate list and feeds both the current font size and colours. That
// is not enough when the orientation or the code display position changes, as those are decided in
// reloadPreview.
void UISettingView::refreshCells() {
  if (!candidateView_) return;
  candidateView_->setFontSize(candidates::fontSizeFromConfig(context().config.fontSize()));
  candidateView_->fontSizeDidChange();
  candidateView_->setCandidates(candidates_);
  candidateView_->applyColors(QString::fromUtf8(UI_CandidateView::kBufferText));
  layoutPane();
}

void UISettingView::refreshCellsAnimated() { refreshCells(); }

// Changes the cells while the sample is transparent, so the jump in size is not seen. Unlike
// animatePreviewReload it keeps the same widget.
void UISettingView::refreshCellsFaded() {
  QPointer<UISettingView> self(this);
  MainQueue& queue = context().queue;
  animateGroup(queue, kFade, {{candidateView_.data(), "alphaValue", 0.0}}, [self, &queue] {
    if (!self) return;
    self->refreshCells();
    animateGroup(queue, kFade, {{self->candidateView_.data(), "alphaValue", 1.0}});
  });
}

void UISettingView::reselectAnimated() {
  if (candidateView_) candidateView_->selectCandidate(0);
}

void UISettingView::fontChanged() {
  if (!candidateView_) return;
  // Hands the view its own size back: the size has not changed, only what is derived from it has
  // to be computed again. Colours are left alone.
  candidateView_->setFontSize(candidateView_->fontSize());
  candidateView_->fontSizeDidChange();
  candidateView_->setCandidates(candidates_);
  layoutPane();
}

void UISettingView::setCandidatesAgain() {
  if (!candidateView_) return;
  candidateView_->setCandidates(candidates_);
  layoutPane();
}

void UISettingView::setSwatch(QPushButton* swatch, const QColor& color) {
  if (!swatch) return;
  // QColor::name() gives "#rrggbb", so alpha is dropped; an invalid colour would give black and is
  // shown as transparent instead.
  const QString fill = color.isValid() ? color.name() : QStringLiteral("transparent");
  swatch->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; border: 1px solid palette(mid); "
                                       "border-radius: 5px; }")
                            .arg(fill));
  // Keeps the colour itself beside the style sheet, so it can be read without parsing the text; an
  // invalid colour stays invalid here.
  swatch->setProperty("swatchColor", color);
}

// An invalid colour means automatic: the swatch then takes the highlight of the current view. The
// model asks for the rebuild first, so this is already the new view. With no view the swatch is
// transparent.
void UISettingView::showHighlightColor(const QColor& color) {
  if (candidateView_ && color.isValid()) {
    // The preview draws the stored colour; reading it again is enough.
    candidateView_->applyColors(QString::fromUtf8(UI_CandidateView::kBufferText));
  }
  setSwatch(colorButtonSelected_,
            color.isValid() ? color : (candidateView_ ? candidateView_->highlightColor() : QColor()));
}

void UISettingView::showTextColors(const QColor& light, const QColor& dark) {
  setSwatch(colorButtonLight_, light);
  setSwatch(colorButtonDark_, dark);
  if (candidateView_) candidateView_->update();
}

// Fills the three swatches from the configuration. For the highlight, -1 stands for automatic and
// takes the view's colour; black is left only when there is no view to ask.
void UISettingView::setUpSwatches() {
  const ConfigManager& config = context().config;
  setSwatch(colorButtonLight_, candidates::colorFromRGBValue(config.candidateFontColorLight()));
  setSwatch(colorButtonDark_, candidates::colorFromRGBValue(config.candidateFontColorDark()));
  const int64_t selected = config.selectedColor();
  QColor highlight = Qt::black;
  if (selected != -1) {
    highlight = candidates::colorFromRGBValue(selected);
  } else if (candidateView_) {
    highlight = candidateView_->highlightColor();
  }
  setSwatch(colorButtonSelected_, highlight);
}

bool UISettingView::event(QEvent* event) {
  const bool handled = SettingUI::event(event);
  // Qt sends ParentChange on removal from a parent too; the second test keeps only the case of
  // being placed in one.
  if (event->type() == QEvent::ParentChange && parentWidget()) {
    setUpSwatches();
    animatePreviewReload();
  }
  return handled;
}

void UISettingView::resizeEvent(QResizeEvent* event) {
  SettingUI::resizeEvent(event);
  layoutPane();
}

// Works from top to bottom: sample, then the three boxes. The scale must be set before
// previewRoom() is called, because that multiplies by it.
void UISettingView::layoutPane() {
  const int w = width();
  int y = kPreviewTop;
  if (candidateView_) {
    const desk::UpSize frame = candidateView_->frameSize();
    // A sample wider than the pane is shrunk to fit: at width 400 and frame width 500 the scale is
    // 0.8 and it starts at the left edge. Otherwise it is centred at full size. The test for w > 0
    // keeps a pane without a width from setting the scale to 0.
    if (w > 0 && w < frame.width) {
      candidateView_->setScale(w / frame.width);
      candidateView_->move(0, kPreviewTop);
    } else {
      candidateView_->setScale(1);
      candidateView_->move(static_cast<int>((w - frame.width) / 2), kPreviewTop);
    }
  }
  y += previewRoom() + kBelowPreview;
  const QGroupBox* boxes[] = {candidateBarSettingBox_, candidateWordSettingBox_, otherSettingBox_};
  // The boxes are never narrower than their texts need: a narrow window
  // scrolls the pane sideways instead of cutting them off.
  int widest = 0;
  for (const QGroupBox* box : boxes) {
    if (box) widest = std::max(widest, box->minimumSizeHint().width());
  }
  for (size_t i = 0; i < 3; ++i) {
    auto* box = const_cast<QGroupBox*>(boxes[i]);
    if (!box) continue;
    const int h = box->heightForWidth(std::max(widest, w - 2 * kMargin));
    // heightForWidth returns -1 for a box whose height does not depend on its width; the size hint
    // is used then.
    const int height = h > 0 ? h : box->sizeHint().height();
    box->setGeometry(kMargin, y, std::max(widest, w - 2 * kMargin), height);
    y += height + kMargin;
  }
  // A minimum above the current size resizes the widget, and resizeEvent then runs this method
  // again with the new width.
  setMinimumSize(widest + 2 * kMargin, y);
}

// Reserves the height of the taller orientation whichever one is shown, so that switching between
// them does not move the boxes. If the sample as drawn is taller still, its scaled height wins.
int UISettingView::previewRoom() const {
  using candidates::BarOrientation;
  const candidates::FontSize size = candidates::fontSizeFromConfig(context().config.fontSize());
  const double buffer = candidateView_ ? candidateView_->bufferHeight() : 0;
  double room = 0;
  for (BarOrientation orientation : {BarOrientation::kVertical, BarOrientation::kHorizontal}) {
    room = std::max(room, candidates::CandidateLayout::windowSize(orientation, size, buffer).height);
  }
  if (candidateView_) room = std::max(room, candidateView_->frameSize().height * candidateView_->scale());
  // Rounded up, so a fraction of a pixel does not let the sample run into the space below.
  return static_cast<int>(std::ceil(room));
}

// Each theme signal posts a reload of its own; a second one within the delay does not cancel the
// first. The pane may be gone by then, hence the QPointer.
void UISettingView::scheduleThemeReload() {
  QPointer<UISettingView> self(this);
  context().queue.postAfter(kThemeDelay, [self] {
    if (self) self->animatePreviewReload();
  });
}

void UISettingView::selectFont(int tag) {
  if (tag != 0) {
    // The empty text selects the system font; passing none would change nothing. The offset goes
    // back to 0 with it.
    model_->candidateFontName.set(std::string());
    model_->candidateFontOffset.set(0);
    return;
  }
  if (!gFontPanel) {
    gFontPanel = new QFontDialog();
    gFontPanel->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    gFontPanel->setWindowTitle(QStringLiteral("字体"));
  }
  QFontDialog* panel = gFontPanel;
  // Drops this pane's connection from an earlier click; otherwise a second click would have
  // changeFont run twice for one choice.
  panel->disconnect(this);
  const ConfigManager& config = context().config;
  const QString name = QString::fromStdString(config.candidateFontName());
  // With the system font, or a stored family that is not installed, the dialog keeps the font it
  // last showed.
  if (!name.isEmpty() && QFontDatabase::hasFamily(name)) {
    QFont font(name);
    font.setPixelSize(candidates::fontSizeValue(candidates::fontSizeFromConfig(config.fontSize())));
    // Preparing the dialog must not count as a choice, so its signals are blocked here and the
    // connection is made only afterwards.
    QSignalBlocker block(panel);
    panel->setCurrentFont(font);
  }
  connect(panel, &QFontDialog::currentFontChanged, this, &UISettingView::changeFont);
  if (QWidget* top = window()) panel->move(top->frameGeometry().topLeft());
  panel->show();
  panel->raise();
  panel->activateWindow();
}

// Only the family is taken over; a size or style chosen in the dialog has no effect. The dialog
// has no buttons, so a choice applies at once.
void UISettingView::changeFont(const QFont& font) { model_->candidateFontName.set(font.family().toStdString()); }

void UISettingView::changeColor(int tag) {
  if (tag == 2) {
    model_->colorNeedsReset.set(true);
    return;
  }
  if (!gColorPanel) {
    gColorPanel = new QColorDialog();
    gColorPanel->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
    gColorPanel->setWindowTitle(QStringLiteral("颜色"));
  }
  QColorDialog* panel = gColorPanel;
  // One dialog serves three colours. Without this, opening it for the light colour and then for
  // the dark one would leave both setters connected, and one pick would change both.
  panel->disconnect(this);
  const ConfigManager& config = context().config;
  int64_t stored = 0;
  void (UISettingModel::*pick)(const QColor&) = nullptr;
  if (tag == 0) {
    stored = config.candidateFontColorLight();
    pick = &UISettingModel::setLightColor;
  } else if (tag == 3) {
    // Automatic has no colour to start from, so the dialog opens on white, the one value
    // setSelectedColor refuses.
    stored = config.selectedColor() == -1 ? 0xFFFFFF : config.selectedColor();
    pick = &UISettingModel::setSelectedColor;
  } else {
    stored = config.candidateFontColorDark();
    pick = &UISettingModel::setDarkColor;
  }
  {
    // setCurrentColor would otherwise signal the stored colour as a new pick.
    QSignalBlocker block(panel);
    panel->setCurrentColor(candidates::colorFromRGBValue(stored));
  }
  // pick is captured by value, so the connection keeps the setter chosen now. With this as the
  // context it ends with the pane, which the dialog outlives.
  connect(panel, &QColorDialog::currentColorChanged, this, [this, pick](const QColor& color) { (model_.get()->*pick)(color); });
  if (QWidget* top = window()) panel->move(top->frameGeometry().topLeft());
  panel->show();
  panel->raise();
  panel->activateWindow();
}

// Null until changeColor has first been called for a colour and not for the reset.
QColorDialog* UISettingView::colorPanel() { return gColorPanel; }

// Null until selectFont(0) has run once.
QFontDialog* UISettingView::fontPanel() { return gFontPanel; }

}  // namespace zanvo::setting
