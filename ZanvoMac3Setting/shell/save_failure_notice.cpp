#include "ZanvoMac3Setting/shell/save_failure_notice.h"

#include <map>
#include <mutex>
#include <string>

#include <QString>

#include "ZanvoMac3Setting/shell/setting_context.h"

namespace zanvo::setting {

struct SaveFailureNotice::State : std::enable_shared_from_this<State> {
  State(SettingContext& c, std::function<QWidget*()> w) : context(c), window(std::move(w)) {}

  SettingContext& context;
  std::function<QWidget*()> window;
  // Main thread only.
  bool alive = true;
  bool open = false;
  std::map<std::string, std::string> pending;  // file -> cause

  void heard(const std::string& file, const std::string& why) {
    pending[file] = why;
    if (!open) show();
  }

  void show() {
    if (!alive || pending.empty()) return;
    QString files;
    for (const auto& [file, why] : pending) {
      files += QStringLiteral("“%1”（%2）\n").arg(QString::fromStdString(file), QString::fromStdString(why));
    }
    pending.clear();
    AlertSpec alert;
    alert.style = AlertStyle::warning;
    alert.message = QString::fromUtf8(kTitle);
    alert.informative = QStringLiteral("以下文件无法写入，改动只在本次运行中有效，文件里仍是原来的设置：\n%1"
                                       "请检查数据文件夹的权限和磁盘空间，然后再改一次设置。")
                            .arg(files);
    alert.buttons = {QStringLiteral("好")};
    open = true;
    context.dialogs.beginSheet(window ? window() : nullptr, alert, [weak = weak_from_this()](const AlertAnswer&) {
      if (auto self = weak.lock()) {
        self->open = false;
        self->show();
      }
    });
  }
};

SaveFailureNotice::SaveFailureNotice(SettingContext& context, std::function<QWidget*()> window)
    : state_(std::make_shared<State>(context, std::move(window))) {
  std::weak_ptr<State> weak = state_;
  MainQueue& queue = context.queue;
  context.config.setSaveFailureHandler([weak, &queue](const std::string& file, const std::string& why) {
    queue.post([weak, file, why] {
      if (auto state = weak.lock()) state->heard(file, why);
    });
  });
}

SaveFailureNotice::~SaveFailureNotice() {
  state_->context.config.setSaveFailureHandler({});
  state_->alive = false;
}

}  // namespace zanvo::setting
