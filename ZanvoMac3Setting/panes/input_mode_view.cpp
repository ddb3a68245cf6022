/*
 * Builds the input-mode pane from five group boxes whose controls are bound to properties of
 * InputModeModel, so a control and its setting follow each other without extra code here. Which
 * boxes are visible is derived from the model by boxesOfMode. The constructor applies it at once
 * through showBoxes, and later changes of mode go through swapBoxes, which fades the old boxes
 * out, calls showBoxes and fades the new ones in. A folder watcher and showEvent keep the
 * file-based menus current. The fades run later on the context's queue, so their callbacks check
 * that the pane still exists.
 */
#include "ZanvoMac3Setting/panes/input_mode_view.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFormLayout>
#include <QGraphicsEffect>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>

#include "ZanvoMac3Setting/editors/pbar_controller.h"
#include "ZanvoMac3Setting/editors/sp_editor_controller.h"
#include "ZanvoMac3Setting/panes/bindings.h"
#include "ZanvoMac3Setting/panes/pane_widgets.h"
#include "ZanvoMac3Setting/shell/animate_group.h"
#include "ZanvoMac3Setting/shell/content_container.h"

namespace zanvo::setting {
// The order matters. The boxes have to exist before showBoxes arranges them, and the observers
// come last, so the first display is immediate and only later changes fade. Since model_ is
// declared before pbar_, it already exists when pbar_ is constructed and is destroyed after it.
InputModeView::InputModeView(SettingContext& context)
    : SettingUI(context), model_(std::make_unique<InputModeModel>(context)), pbar_(context, this) {
  model_->setPresenter(this);
  // Made once, when the first import starts: the sheet belongs to the
  // window (an import may outlive the pane), which the pane has by then.
  model_->setProgressSheet(pbar_.resolver());

  buildModeBox();
  buildQuanpinBox();
  buildShuangpinBox();
  buildMabiaoBox();
  buildExpertBox();
  // All five boxes enter the layout once and stay children of the pane for its whole life. A mode
  // only hides, shows and reorders them, so their bindings are made a single time.
  for (QGroupBox* box : {modeBox_, quanpinBox_, shuangpinBox_, mabiaoBox_, expertBox_}) addBox(box);
  showBoxes();

  watchFolders();
  model_->inputModeIndex.observe([this] { swapBoxes(false); });
  // The flag only affects the layout in expert mode. In another mode a change of it must not start
  // a fade, because the visible boxes do not depend on it there.
  model_->expertQuanpinMode.observe([this] {
    if (model_->inputModeIndex.get() == InputModeModel::expert) swapBoxes(true);
  });
}

InputModeView::~InputModeView() {
  // Kept until a running import has ended.
  pbar_.releaseWhenIdle();
}

// The watch lambda runs once here and again after each handled change. It adds only what is new,
// so repeating it is harmless, and it picks up folders that have appeared in the meantime.
void InputModeView::watchFolders() {
  watcher_ = new QFileSystemWatcher(this);
  auto watch = [this] {
    QStringList folders;
    for (const std::string& folder : model_->listedFolders()) {
      // A folder made later (a first "AssistCodes") is watched from its next listing.
      const QString path = QDir::cleanPath(QString::fromStdString(folder));
      // QFileSystemWatcher cannot take a path that does not exist, so missing folders are left
      // out.
      if (QFileInfo(path).isDir()) folders << path;
    }
    // The comparison is by string, which is why the paths went through cleanPath: "a/b/" and
    // "a//b" both become "a/b" and are recognized as the same folder.
    const QStringList watched = watcher_->directories();
    for (const QString& folder : folders) {
      if (!watched.contains(folder)) watcher_->addPath(folder);
    }
  };
  watch();
  connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this, watch] {
    // A page switched away waits to be deleted; showing a page lists anew.
    if (!isVisible()) return;
    model_->refreshLists();
    watch();
  });
}

// The watcher's handler ignores changes while the pane is hidden, so the lists are read again
// whenever it is shown.
void InputModeView::showEvent(QShowEvent* event) {
  SettingUI::showEvent(event);
  model_->refreshLists();
}

void InputModeView::buildModeBox() {
  modeBox_ = new QGroupBox(QStringLiteral("输入模式"), this);
  auto* layout = new QHBoxLayout(modeBox_);
  auto* group = new QButtonGroup(modeBox_);
  const char* titles[] = {"全拼", "双拼", "五笔（码表）", "专家"};
  // The button id is the position in titles, and that id is bound to inputModeIndex. The order of
  // the titles therefore has to match the mode values in boxesOfMode: 专家 is id 3, which brings up
  // the expert box, and 五笔（码表） is id 2, which brings up the code-table box. A title moved on its
  // own would select the wrong mode.
  for (int i = 0; i < 4; ++i) {
    auto* radio = new QRadioButton(QString::fromUtf8(titles[i]), modeBox_);
    group->addButton(radio, i);
    layout->addWidget(radio);
  }
  bindButtonGroup(group, model_->inputModeIndex);
  layout->addStretch(1);
  layout->addWidget(helpButton(this, popOver_, InputModeModel::kChangeModeHelp));
}

void InputModeView::buildQuanpinBox() {
  quanpinBox_ = new QGroupBox(QStringLiteral("全拼设置"), this);
  auto* form = new QFormLayout(quanpinBox_);
  form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
  auto* correction = new QComboBox(quanpinBox_);
  // Bound by position: 关闭 is 0 and 积极 is 3. Reordering the entries would change the meaning of an
  // index already stored.
  bindComboIndex(correction, model_->pinyinCorrectionLevel, {"关闭", "安静", "标准", "积极"});
  form->addRow(QStringLiteral("纠错级别"), correction);
  auto* spelling = new QWidget(quanpinBox_);
  auto* grid = new QHBoxLayout(spelling);
  // Without its own margins the nested row lines up with the other fields of the form.
  grid->setContentsMargins(0, 0, 0, 0);
  grid->addWidget(boundCheckBox(spelling, "uen → un", model_->uen2un));
  grid->addWidget(boundCheckBox(spelling, "iou → iu", model_->iou2iu));
  grid->addWidget(boundCheckBox(spelling, "uei → ui", model_->uei2ui));
  grid->addWidget(boundCheckBox(spelling, "mg → ng", model_->mg2ng));
  grid->addWidget(boundCheckBox(spelling, "gn → ng", model_->gn2ng));
  grid->addStretch(1);
  form->addRow(QStringLiteral("拼写纠正"), spelling);
  form->addRow(QString(), boundCheckBox(quanpinBox_, "整句输入", model_->fullPhrase));
}

void InputModeView::buildShuangpinBox() {
  shuangpinBox_ = new QGroupBox(QStringLiteral("双拼设置"), this);
  auto* form = new QFormLayout(shuangpinBox_);
  form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);

  auto* scheme = new QComboBox(shuangpinBox_);
  scheme->setMinimumWidth(180);
  // Schemes are bound by name, not by index. The list changes as files come and go, so a position
  // would not keep pointing at the same scheme.
  bindComboText(scheme, model_->selectedSpPlan, model_->spList);
  auto* reloadScheme = new QPushButton(QStringLiteral("重新载入"), shuangpinBox_);
  bindEnabled(reloadScheme, model_->canReloadSP);
  connect(reloadScheme, &QPushButton::clicked, this,
          [this] { model_->reloadButtonDidClick(InputModeModel::reloadScheme); });
  auto* edit = new QPushButton(QStringLiteral("编辑方案…"), shuangpinBox_);
  connect(edit, &QPushButton::clicked, this, &InputModeView::openSpEditor);
  auto* folder = new QPushButton(QStringLiteral("打开方案文件夹"), shuangpinBox_);
  connect(folder, &QPushButton::clicked, this, &InputModeView::openCTDir);
  form->addRow(QStringLiteral("双拼方案"), widgetRow(shuangpinBox_, {scheme, reloadScheme}));
  form->addRow(QString(), widgetRow(shuangpinBox_, {edit, folder}));
  form->addRow(QString(),
               widgetRow(shuangpinBox_, {boundCheckBox(shuangpinBox_, "方案使用分号", model_->quickExtraComma),
                                         helpButton(this, popOver_, InputModeModel::kQuickExtraHelp)}));
  form->addRow(QString(), boundCheckBox(shuangpinBox_, "词语优先", model_->wordFirst));

  auto* assist = new QComboBox(shuangpinBox_);
  assist->setMinimumWidth(180);
  bindComboText(assist, model_->selectedAssistPlan, model_->assistList);
  auto* reloadAssist = new QPushButton(QStringLiteral("重新载入"), shuangpinBox_);
  bindEnabled(reloadAssist, model_->canReloadAssist);
  connect(reloadAssist, &QPushButton::clicked, this,
          [this] { model_->reloadButtonDidClick(InputModeModel::reloadAssist); });
  form->addRow(QStringLiteral("辅码方案"), widgetRow(shuangpinBox_, {assist, reloadAssist}));
  auto* assistMode = new QComboBox(shuangpinBox_);
  bindComboIndex(assistMode, model_->assistMode, {"任意一字", "首字", "末字"});
  form->addRow(QStringLiteral("辅码筛选"), assistMode);
  auto* where = new QWidget(shuangpinBox_);
  auto* whereLayout = new QHBoxLayout(where);
  whereLayout->setContentsMargins(0, 0, 0, 0);
  whereLayout->addWidget(boundCheckBox(where, "显示辅码", model_->revealAssist));
  auto* first = new QRadioButton(QStringLiteral("辅码在前"), where);
  auto* last = new QRadioButton(QStringLiteral("辅码在后"), where);
  bindCheckBox(first, model_->revealAssistFirst);
  bindCheckBox(last, model_->revealAssistLast);
  // Sibling radio buttons are exclusive by default, so Qt would uncheck one when the other is
  // checked. Each of these mirrors a property of its own, and the two properties decide what the
  // pair shows, so the automatic behaviour is turned off.
  first->setAutoExclusive(false);
  last->setAutoExclusive(false);
  whereLayout->addWidget(first);
  whereLayout->addWidget(last);
  whereLayout->addStretch(1);
  form->addRow(QString(), where);
  form->addRow(QString(), boundCheckBox(shuangpinBox_, "标出已辅码的候选", model_->revealedAssistIndicator));
  form->addRow(QString(), boundCheckBox(shuangpinBox_, "辅码结果进入用户词库", model_->assistUserDict));
  form->addRow(QString(), boundCheckBox(shuangpinBox_, "辅码后原首选后移", model_->dupToBack));
}

void InputModeView::buildMabiaoBox() {
  mabiaoBox_ = new QGroupBox(QStringLiteral("码表设置"), this);
  auto* form = new QFormLayout(mabiaoBox_);
  form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);

  auto* table = new QComboBox(mabiaoBox_);
  table->setMinimumWidth(180);
  // As with the schemes, the table is bound by name, so a refreshed list can grow or shrink around
  // the selection.
  bindComboText(table, model_->codetableSelected, model_->mainCodeTableList);
  auto* reload = new QPushButton(QStringLiteral("重新载入"), mabiaoBox_);
  bindEnabled(reload, model_->canReloadCodeTable);
  connect(reload, &QPushButton::clicked, this,
          [this] { model_->reloadButtonDidClick(InputModeModel::reloadCodeTable); });
  auto* folder = new QPushButton(QStringLiteral("打开码表文件夹"), mabiaoBox_);
  connect(folder, &QPushButton::clicked, this, &InputModeView::openCTDir1);
  form->addRow(QStringLiteral("主码表"), widgetRow(mabiaoBox_, {table, reload, folder}));

  auto* commit = new QComboBox(mabiaoBox_);
  bindComboIndex(commit, model_->onScreenMode, model_->upMethodsList);
  auto* length = new QLineEdit(mabiaoBox_);
  length->setFixedWidth(60);
  bindLineEdit(length, model_->codeLength);
  form->addRow(QStringLiteral("上屏方式"),
               widgetRow(mabiaoBox_, {commit, new QLabel(QStringLiteral("码长"), mabiaoBox_), length}));
  auto* clean = boundCheckBox(mabiaoBox_, "空码清屏", model_->switchEmptyClean);
  bindEnabled(clean, model_->canEmptyClean);
  auto* cleanNow = new QRadioButton(QStringLiteral("立即清屏"), mabiaoBox_);
  auto* cleanSpace = new QRadioButton(QStringLiteral("空格清屏"), mabiaoBox_);
  // Turned off for the same reason as in the 辅码 pair: emptyClean and emptyCleanSpace are separate
  // properties, and each button must show only its own.
  cleanNow->setAutoExclusive(false);
  cleanSpace->setAutoExclusive(false);
  bindCheckBox(cleanNow, model_->emptyClean);
  bindCheckBox(cleanSpace, model_->emptyCleanSpace);
  bindEnabled(cleanNow, model_->canEmptyClean);
  bindEnabled(cleanSpace, model_->canEmptyClean);
  // The switch shows whether either is on.
  model_->emptyClean.observe([this] { model_->switchEmptyClean.announce(); });
  // Both properties have to announce the switch, since a change of either can alter it. With
  // emptyClean off, turning emptyCleanSpace on is enough for the switch to read as on.
  model_->emptyCleanSpace.observe([this] { model_->switchEmptyClean.announce(); });
  form->addRow(QString(), widgetRow(mabiaoBox_, {clean, cleanNow, cleanSpace,
                                                 helpButton(this, popOver_, InputModeModel::kEmptyCleanHelp)}));

  auto* mask = new QComboBox(mabiaoBox_);
  bindComboIndex(mask, model_->maskKeySelectedIndex, model_->maskKeyList);
  auto* onlyCharacter = boundCheckBox(mabiaoBox_, "通配仅出单字", model_->maskOnlyCharacter);
  bindEnabled(onlyCharacter, model_->maskOnlyCharacterEnable);
  form->addRow(QStringLiteral("通配"), widgetRow(mabiaoBox_, {mask, onlyCharacter}));
  form->addRow(QString(), boundCheckBox(mabiaoBox_, "唯一通配结果自动上屏", model_->maskAutoReplace));
  form->addRow(QString(), boundCheckBox(mabiaoBox_, "显示编码", model_->revealCode));
  form->addRow(QString(), boundCheckBox(mabiaoBox_, "空码时滑动候选", model_->emptySlide));
  form->addRow(QString(), boundCheckBox(mabiaoBox_, "码表词进入用户词库", model_->codetableInUserDict));
  // Built-in files follow the shipped ones (the pane restores them by size).
  auto* note = new QLabel(QStringLiteral("内置的码表与双拼方案若被改动、大小与原文件不同，下次打开本页时会恢复原样；"
                                         "自己的改动请另存为新的文件名。"),
                          mabiaoBox_);
  note->setWordWrap(true);
  // Disabling the label only greys its text, as it takes no input.
  note->setEnabled(false);
  form->addRow(note);
}

// A choice travels from the button to expertQuanpinMode and from there to two observers: show,
// which sets the buttons, and the one in the constructor, which swaps the pinyin box.
void InputModeView::buildExpertBox() {
  expertBox_ = new QGroupBox(QStringLiteral("专家模式"), this);
  auto* layout = new QHBoxLayout(expertBox_);
  auto* quanpin = new QRadioButton(QStringLiteral("全拼 + 码表"), expertBox_);
  auto* shuangpin = new QRadioButton(QStringLiteral("双拼 + 码表"), expertBox_);
  // One property, two exclusive buttons (a screen reader reads a radio pair):
  // on the first it is true, on the second false. Checking one unchecks the
  // other, which says nothing.
  auto show = [this, quanpin, shuangpin] {
    // With the signals of both buttons blocked, neither the newly checked one nor the one Qt
    // unchecks emits toggled. Showing a stored value can then not be taken for a choice and
    // written back.
    QSignalBlocker a(quanpin), b(shuangpin);
    (model_->expertQuanpinMode.get() ? quanpin : shuangpin)->setChecked(true);
  };
  show();
  // The observer holds plain pointers to the buttons. They outlive it, because model_ is destroyed
  // as a member before the QWidget base deletes the child widgets.
  model_->expertQuanpinMode.observe(show);
  // Choosing one button also reports false for the other. Acting only on true means one choice
  // sets the property once, to the value of the button that was checked.
  onUserCheck(quanpin, [this](bool on) {
    if (on) model_->expertQuanpinMode.set(true);
  });
  onUserCheck(shuangpin, [this](bool on) {
    if (on) model_->expertQuanpinMode.set(false);
  });
  layout->addWidget(quanpin);
  layout->addWidget(shuangpin);
  layout->addStretch(1);
}

// The order of the result is the order on screen, and showBoxes relies on it. Expert mode and any
// value outside the named cases end in the last return, which gives three boxes: the expert box,
// one of the two pinyin boxes and the code-table box.
std::vector<QGroupBox*> InputModeView::boxesOfMode() {
  switch (model_->inputModeIndex.get()) {
    case InputModeModel::quanpin:
      return {quanpinBox_};
    case InputModeModel::shuangpin:
      return {shuangpinBox_};
    case InputModeModel::mabiao:
      return {mabiaoBox_};
    default:
      break;
  }
  return {expertBox_, model_->expertQuanpinMode.get() ? quanpinBox_ : shuangpinBox_, mabiaoBox_};
}

// Boxes are taken out and inserted again because their order depends on the mode. If the layout
// holds mode, quanpin, shuangpin, mabiao, expert, then expert mode with double pinyin puts expert
// at 1, shuangpin at 2 and mabiao at 3. The moved boxes come from behind the slots already filled,
// so those do not shift.
void InputModeView::showBoxes() {
  for (QGroupBox* box : {quanpinBox_, shuangpinBox_, mabiaoBox_, expertBox_}) box->hide();
  // In their order under the mode box.
  int at = boxes()->indexOf(modeBox_) + 1;
  for (QGroupBox* box : boxesOfMode()) {
    boxes()->removeWidget(box);
    boxes()->insertWidget(at++, box);
    box->show();
  }
}

// Works in two stages, and the boxes to show are looked up when the first one ends, not when it
// starts. A mode changed during the fade-out is therefore the one that appears. With pinyinOnly
// set, the expert and code-table boxes stay visible during the fade-out.
void InputModeView::swapBoxes(bool pinyinOnly) {
  std::vector<QGroupBox*> fading = {quanpinBox_, shuangpinBox_};
  if (!pinyinOnly) fading = {shuangpinBox_, mabiaoBox_, expertBox_, quanpinBox_};
  std::vector<AnimatedChange> out;
  for (QGroupBox* box : fading) {
    // The opacity is set first because the next line reads the box's graphics effect, which the
    // animation acts on.
    setOpacityOf(box, 0.999);
    out.push_back(AnimatedChange{box->graphicsEffect(), "opacity", 0.0});
  }
  // Each swap takes a number, and a fade-out that ends with an outdated one does nothing. With
  // swap 1 started at 0 ms and swap 2 at 100 ms, the callback at 300 ms finds 2 instead of 1 and
  // returns, and the one at 400 ms shows the boxes.
  const int generation = ++fadeGeneration_;
  // The queue may run the callbacks after the pane was deleted. The QPointer is null by then, so
  // they return before touching a member.
  QPointer<InputModeView> self(this);
  animateGroup(context().queue, kFadeDuration, std::move(out), [self, generation, fading] {
    // A later switch has taken over.
    if (!self || generation != self->fadeGeneration_) return;
    // Opacity goes back to full once a box is hidden, so a box that is not part of the new mode is
    // not left transparent for a later display.
    for (QGroupBox* box : fading) {
      box->hide();
      setOpacityOf(box, 1.0);
    }
    self->showBoxes();
    // A widget inside a QScrollArea is a child of the viewport, so the area itself is the
    // grandparent. In any other setting, such as a pane placed directly in a window, the cast
    // gives null and the scrolling is skipped.
    if (auto* area =
            qobject_cast<QScrollArea*>(self->parentWidget() ? self->parentWidget()->parentWidget() : nullptr)) {
      area->verticalScrollBar()->setValue(0);
    }
    std::vector<AnimatedChange> in;
    for (QGroupBox* box : self->boxesOfMode()) {
      // This follows showBoxes within the same callback, before control returns to the event loop,
      // so the new boxes are not painted at full opacity ahead of their fade.
      setOpacityOf(box, 0.0);
      in.push_back(AnimatedChange{box->graphicsEffect(), "opacity", 1.0});
    }
    animateGroup(self->context().queue, kFadeDuration, std::move(in), [self] {
      if (!self) return;
      for (QGroupBox* box : self->boxesOfMode()) setOpacityOf(box, 1.0);
    });
  });
}

void InputModeView::openSpEditor() {
  if (!window()) return;
  QDialog* sheet = context().editors.present(kSheetSpEditor, context(), this);
  // The cast gives null if present returned no sheet or one of another type, and then nothing is
  // connected. With this as the receiver, the connection ends with the pane, so a scheme saved
  // later does not reach a deleted model.
  if (auto* editor = qobject_cast<SPEditorController*>(sheet)) {
    connect(editor, &SPEditorController::schemeSaved, this,
            [this](const QString& name) { model_->schemeSaved(name.toStdString()); });
  }
}

// Opens the folder of the double-pinyin schemes. Its near namesake openCTDir1 opens the document
// folder for the code-table box, so the two are not interchangeable.
void InputModeView::openCTDir() {
  context().workspace.openUrl(QUrl::fromLocalFile(QString::fromStdString(model_->keyMapsFolder())));
}

void InputModeView::openCTDir1() {
  context().workspace.openUrl(QUrl::fromLocalFile(QString::fromStdString(model_->documentFolder())));
}

}  // namespace zanvo::setting
