// TouchBarModel: the settings window's touch bar, without hardware: seven
// items "one" to "seven", each a button titled with a page's name; a button
// selects its page through the URL router's selectTab.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_SHELL_TOUCH_BAR_MODEL_H_
#define ZANVO_ZANVOMAC3SETTING_SHELL_TOUCH_BAR_MODEL_H_

#include <functional>

#include <QString>
#include <QStringList>

namespace zanvo::setting {

class TouchBarModel {
 public:
  static const QStringList& identifiers();

  // `selectTab` gets the page word ("one" .. "seven").
  explicit TouchBarModel(std::function<void(const QString& word)> selectTab) : selectTab_(std::move(selectTab)) {}

  // The title of the item's button (console line with it); "" for an
  // identifier that is not one of the seven.
  QString makeItem(const QString& identifier) const;
  // A button with `title` was pressed: selects its page; a title that is not
  // a page's does nothing.
  void selectedTab(const QString& title) const;

 private:
  std::function<void(const QString&)> selectTab_;
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_SHELL_TOUCH_BAR_MODEL_H_
