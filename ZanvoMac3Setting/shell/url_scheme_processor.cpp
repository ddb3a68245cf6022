#include "ZanvoMac3Setting/shell/url_scheme_processor.h"

#include <QPointer>
#include <QRegularExpression>
#include <QStringList>

#include "ZanvoMac3Setting/panes/function_setting_view.h"
#include "ZanvoMac3Setting/panes/input_mode_view.h"
#include "ZanvoMac3Setting/shell/content_container.h"
#include "ZanvoMac3Setting/shell/setting_window.h"

namespace zanvo::setting {
namespace {

const QStringList& commandWords() {
  static const QStringList words = {
      "silence", "bootButton", "customCodetable", "extended", "puncMap",  "one",       "two",       "three", "four",
      "five",    "six",        "seven",           "eight",    "spScheme", "codetable", "assistCode"};
  return words;
}

}  // namespace

std::optional<URLAction> URLSchemeProcessor::action(const QString& host) {
  if (host == "tab") return URLAction::tab;
  if (host == "functions") return URLAction::functions;
  if (host == "reload") return URLAction::reload;
  return std::nullopt;
}

std::optional<URLCommand> URLSchemeProcessor::command(const QString& word) {
  const qsizetype i = commandWords().indexOf(word);
  if (i < 0) return std::nullopt;
  return static_cast<URLCommand>(i);
}

std::optional<int> URLSchemeProcessor::pageOfWord(const QString& word) {
  const auto c = command(word);
  if (!c || *c < URLCommand::one || *c > URLCommand::eight) return std::nullopt;
  return static_cast<int>(*c) - static_cast<int>(URLCommand::one);
}

void URLSchemeProcessor::route(const QString& text) {
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid()) return;
  // The host as written: QUrl lowers it, and "TAB" must not pass for "tab".
  const qsizetype start = text.indexOf(QStringLiteral("://"));
  if (start < 0) return;
  const QString rest = text.mid(start + 3);
  const qsizetype end = rest.indexOf(QRegularExpression(QStringLiteral("[/?#]")));
  const QString host = (end < 0 ? rest : rest.left(end)).section('@', -1).section(':', 0, 0);
  const auto act = action(host);
  if (!act) return;
  const QString word = url.path().remove('/');
  if (!command(word)) return;
  switch (*act) {
    case URLAction::tab:
      selectTab(word);
      break;
    case URLAction::functions:
      openEditor(word);
      break;
    case URLAction::reload:
      reloadTable(word);
      break;
  }
}

void URLSchemeProcessor::selectTab(const QString& word) {
  SettingWindow* window = keyWindow_();
  if (!window) return;
  if (const auto page = pageOfWord(word)) window->selectPage(*page);
}

void URLSchemeProcessor::openEditor(const QString& word) {
  selectPageThenAct(kFunctionsPage, [word](QWidget* shown) {
    auto* pane = qobject_cast<FunctionSettingView*>(shown);
    if (!pane) return;
    FunctionSettingModel& m = pane->model();
    const auto c = command(word);
    if (c == URLCommand::silence) {
      if (m.silenceList.get()) m.openSilence();
    } else if (c == URLCommand::bootButton) {
      if (m.bootTable.get()) m.openBootButton();
    } else if (c == URLCommand::customCodetable) {
      if (m.customCodetable.get()) m.openCustomCodetable();
    } else if (c == URLCommand::extended) {
      if (m.extendedDict.get()) m.openExtended();
    } else if (c == URLCommand::puncMap) {
      m.openPuncMapButton();
    }
  });
}

void URLSchemeProcessor::reloadTable(const QString& word) {
  selectPageThenAct(kInputModePage, [word](QWidget* shown) {
    auto* pane = qobject_cast<InputModeView*>(shown);
    if (!pane) return;
    const auto c = command(word);
    if (c == URLCommand::spScheme) pane->model().reloadIfPossible(InputModeModel::reloadScheme);
    if (c == URLCommand::assistCode) pane->model().reloadIfPossible(InputModeModel::reloadAssist);
    if (c == URLCommand::codetable) pane->model().reloadIfPossible(InputModeModel::reloadCodeTable);
  });
}

void URLSchemeProcessor::selectPageThenAct(int page, std::function<void(QWidget*)> act) {
  SettingWindow* window = keyWindow_();
  if (!window) return;
  window->selectPage(page);
  QPointer<SettingWindow> held(window);
  queue_.postAfter(kActDelay, [held, act = std::move(act)] {
    if (!held || !held->content()) return;
    if (QWidget* shown = held->content()->currentShowingView()) act(shown);
  });
}

}  // namespace zanvo::setting
