// TableOperations: the table operations the panes call (reloading the main
// code table or the assist codes from a text file of the document folder,
// making a double-pinyin scheme the active one). The program runs them with
// tables::LittleCommon (LittleCommonOperations), which also waits for the
// input method's answer to a scheme (PlanReloadWatch); pane tests may
// record them.
//
// Thread-safety: main thread only; an import reports to its sheet and runs
// its completion on the main thread.
#ifndef ZANVO_ZANVOMAC3SETTING_SHELL_TABLE_OPERATIONS_H_
#define ZANVO_ZANVOMAC3SETTING_SHELL_TABLE_OPERATIONS_H_

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "config/app_config_manager.h"
#include "ZanvoMac3Setting/shell/plan_reload_watch.h"
#include "config/notification_sender.h"
#include "platform/imhost/main_queue.h"
#include "tables/little_common.h"
#include "tables/main_thread.h"

namespace zanvo::setting {

class TableOperations {
 public:
  using Completion = std::function<void(bool success)>;
  virtual ~TableOperations() = default;

  // Returns once the import is under way; `sheet` shows it (presented when
  // `presentSheet`) and must outlive it. The completion runs on the main
  // thread with the result.
  virtual void reloadMainCodeTable(const std::string& name, tables::ProgressSheet& sheet, bool presentSheet,
                                   Completion completion) = 0;
  virtual void reloadAssistCodeTable(const std::string& name, tables::ProgressSheet& sheet, bool presentSheet,
                                     Completion completion) = 0;
  using SchemeAnswered = std::function<void(const PlanReloadWatch::Answer&)>;
  // Empty on success, else the message for the user (then nothing changed
  // and nothing was sent). On success `answered`, when given, runs on the
  // main thread with the input method's answer, or without one after the
  // wait (PlanReloadWatch) and then again when the answer comes late; a
  // later application drops an earlier wait.
  virtual std::string applyDoublePinyinScheme(const std::string& name, SchemeAnswered answered = {}) = 0;
};

class LittleCommonOperations final : public TableOperations {
 public:
  // Imports run on threads of their own and report through `main`; the
  // input method's answers come on `sender`'s bus, awaited for
  // `schemeAnswerWait` by `queue`'s clock.
  LittleCommonOperations(AppConfigManager& config, NotificationSender& sender, tables::MainThread& main,
                         MainQueue& queue,
                         tables::LittleCommon::Dispatch background = &tables::LittleCommon::onNewThread,
                         std::chrono::milliseconds schemeAnswerWait = PlanReloadWatch::kTimeout)
      : common_(config, sender, main, std::move(background)), watch_(sender.bus(), queue, schemeAnswerWait) {}

  void reloadMainCodeTable(const std::string& name, tables::ProgressSheet& sheet, bool presentSheet,
                           Completion completion) override {
    common_.reloadMainCodeTable(name, sheet, presentSheet, std::move(completion));
  }
  void reloadAssistCodeTable(const std::string& name, tables::ProgressSheet& sheet, bool presentSheet,
                             Completion completion) override {
    common_.reloadAssistCodeTable(name, sheet, presentSheet, std::move(completion));
  }
  std::string applyDoublePinyinScheme(const std::string& name, SchemeAnswered answered = {}) override {
    // Listening before the command goes: an answer may come while it is sent.
    int64_t request = 0;
    if (answered) {
      request = watch_.expect(name, std::move(answered));
    } else {
      watch_.cancel();
    }
    std::string refused = common_.applyDoublePinyinScheme(name, request);
    if (!refused.empty()) watch_.cancel();
    return refused;
  }

 private:
  tables::LittleCommon common_;
  PlanReloadWatch watch_;
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_SHELL_TABLE_OPERATIONS_H_
