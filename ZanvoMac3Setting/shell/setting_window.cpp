/*
 * Builds the settings window and turns each selection into a new pane. Clicks, touch-bar words and
 * selectPage() all go through the side list, whose callback runs showPage(); that calls the page's
 * factory and hands the pane to the container. windowDidLoad() has to follow construction, as it
 * selects the first row and starts the probe. When the probe reports no answer, showAlert() picks
 * one of three sheets, and dismissing it calls quit_.
 */
#include "ZanvoMac3Setting/shell/setting_window.h"

#include <cstdio>
#include <cstdlib>

#include <QAction>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QSplitter>

#include "ZanvoMac3Setting/shell/content_container.h"
#include "ZanvoMac3Setting/shell/setting_ui.h"
#include "ZanvoMac3Setting/shell/side_list.h"
#include "ZanvoMac3Setting/shell/touch_bar_model.h"
#include "ZanvoMac3Setting/shell/url_scheme_processor.h"

namespace zanvo::setting {

const QStringList& SettingWindow::nameList() {
  static const QStringList names = {"界面设定", "功能定制",   "按键与无障碍", "输入模式",
                                    "澜星云",   "安全与隐私", "备份恢复"};
  return names;
}

SettingWindow::SettingWindow(SettingContext& context, CommandBus& bus, std::vector<PaneFactory> pages,
                             std::function<void()> quit, QWidget* parent)
    : QWidget(parent),
      context_(context),
      pages_(std::move(pages)),
      quit_(std::move(quit)),
      probe_(bus, context.config.sender(), context.queue, [this] { showAlert(); }),
      componentFile_(installedComponentFile(QCoreApplication::applicationDirPath().toStdString())),
      builtInputMethod_(builtInputMethod(QCoreApplication::applicationDirPath().toStdString())),
      installedInputMethod_((QCoreApplication::applicationDirPath() + QStringLiteral("/ZanvoMac3")).toStdString()) {
  setWindowTitle(QStringLiteral("赞沃输入法设置"));
  resize(900, 640);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* split = new QSplitter(this);
  sideList_ = new SideList(context.queue, context.appearance, split);
  content_ = new ContentContainer(context.queue, split);
  split->addWidget(sideList_);
  split->addWidget(content_);
  split->setStretchFactor(0, 0);
  split->setStretchFactor(1, 1);
  split->setSizes({200, 700});
  split->setChildrenCollapsible(false);
  layout->addWidget(split);
  // The side list calls this back after its own delay, so a pane appears later than the selection
  // that asked for it.
  sideList_->setShowPage([this](int row) { showPage(row); });
  // The program's menu commands, with their keys.
  auto* close = new QAction(QStringLiteral("关闭窗口"), this);
  close->setShortcut(QKeySequence::Close);
  connect(close, &QAction::triggered, this, &QWidget::close);
  auto* quitAction = new QAction(QStringLiteral("退出赞沃输入法设置"), this);
  quitAction->setShortcut(QKeySequence::Quit);
  connect(quitAction, &QAction::triggered, this, [this] {
    // Calling an empty std::function throws, so every use of quit_ is guarded; without one the
    // command does nothing.
    if (quit_) quit_();
  });
  addActions({close, quitAction});
  touchBar_ = std::make_unique<TouchBarModel>([this](const QString& word) {
    // A word that names no page yields an empty optional and leaves the selection alone.
    if (const auto page = URLSchemeProcessor::pageOfWord(word)) selectPage(*page);
  });
}

SettingWindow::~SettingWindow() = default;

void SettingWindow::windowDidLoad() {
  // The table selects its first row at load.
  if (sideList_->selectedRow() < 0) sideList_->selectRow(0);
  probe_.start();
}

void SettingWindow::selectPage(int n) {
  if (!sideList_) return;
  // The highlight and the selection are separate state: this call moves the highlight, and
  // selectRow() schedules the pane without touching the highlight.
  sideList_->shouldSelectRow(n);
  sideList_->selectRow(n);
}

void SettingWindow::showPage(int n) {
  std::printf("show view: %d\n", n);
  // Flushed at once, since stdout is usually buffered when it goes to a pipe or a file.
  std::fflush(stdout);
  if (n < 0 || n >= pageCount()) return;
  SettingUI* pane = pages_[n](context_);
  if (!pane) return;
  // Read before lastIndex_ is overwritten. It holds only while no pane has been shown; a page
  // refused above, or a factory that gave null, does not use it up.
  const bool first = lastIndex_ < 0;
  lastIndex_ = n;
  content_->showView(pane, first);
}

void SettingWindow::showAlert() {
  // IBus's lists and input sources know nothing of a build.
  if (!builtInputMethod_.empty()) {
    showFromBuildAlert();
    return;
  }
  if (!listingCheck_) {
    showNotRunningAlert();
    return;
  }
  // The answer comes through a callback. Only notListed gets its own sheet; listed and noDaemon
  // both lead to the general one.
  listingCheck_(this, [this](IBusListing listing) {
    if (listing == IBusListing::notListed) {
      showNotListedAlert();
    } else {
      showNotRunningAlert();
    }
  });
}

void SettingWindow::showNotListedAlert() {
  AlertSpec alert;
  alert.style = AlertStyle::critical;
  alert.message = QString::fromUtf8(kNotListedMessage);
  alert.informative = notListedAdvice(componentFile_, ZANVO_IBUS_OWN_COMPONENTS);
  alert.buttons = {"好"};
  // ibus-setup cannot add an engine the daemon does not know.
  context_.dialogs.beginSheet(this, alert, [this](const AlertAnswer&) {
    if (quit_) quit_();
  });
}

void SettingWindow::showFromBuildAlert() {
  AlertSpec alert;
  alert.style = AlertStyle::critical;
  alert.message = kNotRunningMessage;
  alert.informative = fromBuildAdvice(builtInputMethod_);
  alert.buttons = {"好"};
  context_.dialogs.beginSheet(this, alert, [this](const AlertAnswer&) {
    if (quit_) quit_();
  });
}

void SettingWindow::showNotRunningAlert() {
  AlertSpec alert;
  alert.style = AlertStyle::critical;
  alert.message = kNotRunningMessage;
  // The desktop is worked out when the sheet is built, from the environment of this process.
  // getenv gives null for an unset variable.
  const InputSourceSetting setting = inputSourceSettingOf(std::getenv("XDG_CURRENT_DESKTOP"), std::getenv("SWAYSOCK"));
  alert.informative = setting == InputSourceSetting::desktop ? QString::fromUtf8(kNotRunningInformative)
                                                             : notRunningAdvice(setting, installedInputMethod_);
  alert.buttons = {"好"};
  // Under sway ibus-setup's list reaches no panel: nothing would use it.
  const bool setup = setting != InputSourceSetting::swayConfig;
  // The callback runs once the sheet is dismissed, after this function's locals are gone, so setup
  // is captured by value. The launch comes before quit_, which ends the program.
  context_.dialogs.beginSheet(this, alert, [this, setup](const AlertAnswer&) {
    if (setup) context_.workspace.launch(kSetupProgram, {});
    if (quit_) quit_();
  });
}

}  // namespace zanvo::setting
