// SettingWindow: the settings window (SettingWindowController): the side
// list on the left, the pane container on the right, one pane per page:
//
//   0 "界面设定"  1 "功能定制"  2 "按键与无障碍"  3 "输入模式"
//   4 "澜星云"    5 "安全与隐私" 6 "备份恢复"    7 "帮助"
//
// A page's pane is made afresh each time the page is selected. The first
// pane shows at once, every later one fades in. The window's commands
// "关闭窗口" (Ctrl+W) and "退出赞沃输入法设置" (Ctrl+Q) are its actions.
//
// At load the window asks whether the input method runs (InputMethodProbe).
// Without an answer within 3.0 s it asks IBus whether it lists the engine
// (ibus_listing.h). When the daemon answers without it, the sheet says
// "IBus 的输入法列表里没有赞沃输入法" and what brings it back; otherwise it is
// "输入法尚未启动！": on GNOME it says to enable the input method in the
// system's input sources, elsewhere in IBus's preferences or with "ibus
// engine zanvo", and once that is dismissed the window starts IBus's setup
// program (ibus-setup); under sway it names "ibus engine zanvo" and the
// sway line, and starts nothing. Either way the settings program quits once
// the sheet is dismissed.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_SHELL_SETTING_WINDOW_H_
#define ZANVO_ZANVOMAC3SETTING_SHELL_SETTING_WINDOW_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QStringList>
#include <QWidget>

#include "ZanvoMac3Setting/shell/ibus_listing.h"
#include "ZanvoMac3Setting/shell/input_method_probe.h"
#include "ZanvoMac3Setting/shell/setting_context.h"

namespace zanvo::setting {

class ContentContainer;
class SettingUI;
class SideList;
class TouchBarModel;

class SettingWindow : public QWidget {
  Q_OBJECT

 public:
  using PaneFactory = std::function<SettingUI*(SettingContext&)>;

  static constexpr const char* kNotRunningMessage = "输入法尚未启动！";
  static constexpr const char* kNotRunningInformative =
      "请先在系统“输入源”中添加并启用赞沃输入法，确保能用赞沃输入法输入，然后再试。";
  // Started in place of the input method's activator.
  static constexpr const char* kSetupProgram = "ibus-setup";
  static constexpr const char* kNotListedMessage = "IBus 的输入法列表里没有赞沃输入法";

  // How the window asks IBus (checkIBusListing unless replaced).
  using ListingCheck = std::function<void(QObject* owner, std::function<void(IBusListing)> done)>;

  // The titles of the touch bar's buttons: every page but help.
  static const QStringList& nameList();

  // `pages`: the pane of each page, in side-list order. `quit` ends the
  // program.
  SettingWindow(SettingContext& context, CommandBus& bus, std::vector<PaneFactory> pages, std::function<void()> quit,
                QWidget* parent = nullptr);
  ~SettingWindow() override;

  // Selects side-list row n as a click would (the highlight moves, and the
  // pane follows 0.01 s later). Nothing without a side list.
  virtual void selectPage(int n);
  // Shows page n's pane: console line "show view: n"; nothing more for an n
  // outside the pages.
  virtual void showPage(int n);

  // Shows the first page and starts the probe (the window has loaded).
  void windowDidLoad();

  SideList* sideList() const { return sideList_; }
  ContentContainer* content() const { return content_; }
  int lastIndex() const { return lastIndex_; }
  int pageCount() const { return static_cast<int>(pages_.size()); }
  InputMethodProbe& probe() { return probe_; }
  void setListingCheck(ListingCheck check) { listingCheck_ = std::move(check); }
  // The install's component file (ibus_listing.h); tests set their own.
  void setComponentFile(std::string file) { componentFile_ = std::move(file); }
  // The build's input method when this program runs from a build
  // (ibus_listing.h); tests set their own.
  void setBuiltInputMethod(std::string program) { builtInputMethod_ = std::move(program); }
  // The installed input method beside this program, which the advice under
  // sway names; tests set their own.
  void setInstalledInputMethod(std::string program) { installedInputMethod_ = std::move(program); }
  TouchBarModel& touchBar() { return *touchBar_; }
  SettingContext& context() const { return context_; }

 protected:
  void showAlert();
  void showNotRunningAlert();
  void showNotListedAlert();
  void showFromBuildAlert();

 private:
  SettingContext& context_;
  std::vector<PaneFactory> pages_;
  std::function<void()> quit_;
  SideList* sideList_ = nullptr;
  ContentContainer* content_ = nullptr;
  int lastIndex_ = -1;
  InputMethodProbe probe_;
  ListingCheck listingCheck_ = checkIBusListing;
  std::string componentFile_;
  std::string builtInputMethod_;
  std::string installedInputMethod_;
  std::unique_ptr<TouchBarModel> touchBar_;
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_SHELL_SETTING_WINDOW_H_
