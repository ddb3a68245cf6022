#include "ZanvoMac3Setting/shell/setting_app.h"

#include "ZanvoMac3Setting/shell/theme.h"

namespace zanvo::setting {

SettingApp::SettingApp(SettingContext& context, CommandBus& bus, std::vector<SettingWindow::PaneFactory> pages,
                       std::function<void()> quit)
    : context_(context),
      bus_(bus),
      pages_(std::move(pages)),
      quit_(std::move(quit)),
      router_(context.queue, [this] { return keyWindow(); }),
      follower_(context.appearance, context.queue,
                [this] {
                  refreshIsDark();
                  Theme::instance().post();
                }),
      saveFailures_(context, [this]() -> QWidget* { return window_.data(); }),
      configSaved_(bus, context.queue, context.config) {}

SettingApp::~SettingApp() {
  if (!window_) return;
  QObject::disconnect(window_, nullptr, this, nullptr);
  delete window_.data();
}

void SettingApp::refreshIsDark() {
  candidates::refreshIsDark(context_.config, context_.appearance);
  Theme::applyPalette(candidates::systemIsDark(context_.appearance));
}

void SettingApp::launch(const QStringList& urls) {
  refreshIsDark();
  window_ = new SettingWindow(context_, bus_, pages_, quit_);
  // Closing the window ends the program.
  window_->setAttribute(Qt::WA_DeleteOnClose);
  connect(window_, &QObject::destroyed, this, [this] {
    if (quit_) quit_();
  });
  window_->show();
  window_->windowDidLoad();
  openUrls(urls);
}

SettingWindow* SettingApp::keyWindow() const { return window_ && window_->isVisible() ? window_.data() : nullptr; }

void SettingApp::openUrls(const QStringList& urls) {
  if (window_) {
    window_->raise();
    window_->activateWindow();
  }
  if (urls.isEmpty()) return;
  const QString url = urls.front();
  QPointer<SettingApp> self(this);
  context_.queue.postAfter(kRouteDelay, [self, url] {
    if (self) self->router_.route(url);
  });
}

}  // namespace zanvo::setting
