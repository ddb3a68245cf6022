// URLSchemeProcessor: the "zanvomac3" URLs that bring the settings window to
// a page, open a list editor or reload a table:
//
//   zanvomac3://tab/<word>        "one" .. "eight": pages 0 to 7
//   zanvomac3://functions/<word>  on the functions pane, 0.5 s after it is
//                                 selected: "silence", "bootButton",
//                                 "customCodetable", "extended" (each when
//                                 its switch is on) and "puncMap" (always)
//   zanvomac3://reload/<word>     on the input-mode pane, 0.5 s after it is
//                                 selected: "spScheme", "assistCode",
//                                 "codetable" (each when it can reload)
//
// The scheme is not examined, the query and fragment are ignored, every "/"
// of the path is dropped, and host and word match exactly (case counts).
// Anything else, or a URL while no settings window is shown, or a target
// pane that is not the one shown 0.5 s later, is dropped without a word: the
// URL comes from outside, and only these words are acted on.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_SHELL_URL_SCHEME_PROCESSOR_H_
#define ZANVO_ZANVOMAC3SETTING_SHELL_URL_SCHEME_PROCESSOR_H_

#include <chrono>
#include <functional>
#include <optional>

#include <QString>

#include "platform/imhost/main_queue.h"

class QWidget;

namespace zanvo::setting {

class SettingWindow;

enum class URLAction { tab, functions, reload };

enum class URLCommand {
  silence,
  bootButton,
  customCodetable,
  extended,
  puncMap,
  one,
  two,
  three,
  four,
  five,
  six,
  seven,
  eight,
  spScheme,
  codetable,
  assistCode,
};

class URLSchemeProcessor {
 public:
  static constexpr auto kActDelay = std::chrono::milliseconds(500);
  static constexpr int kFunctionsPage = 1;
  static constexpr int kInputModePage = 3;

  // `keyWindow`: the settings window that takes URLs now, or null.
  URLSchemeProcessor(MainQueue& queue, std::function<SettingWindow*()> keyWindow)
      : queue_(queue), keyWindow_(std::move(keyWindow)) {}

  // `url` as it was delivered.
  void route(const QString& url);

  static std::optional<URLAction> action(const QString& host);
  static std::optional<URLCommand> command(const QString& word);
  // 0 to 7 for "one" .. "eight", else none.
  static std::optional<int> pageOfWord(const QString& word);

  void selectTab(const QString& word);
  void openEditor(const QString& word);
  void reloadTable(const QString& word);

 private:
  void selectPageThenAct(int page, std::function<void(QWidget* pane)> act);

  MainQueue& queue_;
  std::function<SettingWindow*()> keyWindow_;
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_SHELL_URL_SCHEME_PROCESSOR_H_
