// SettingUI: the base of every pane of the settings window. A pane is made
// afresh each time its page is selected and dropped when another is, so its
// state lives in the configuration and its files, never in the pane.
//
// Its widgets stack from the top with 10 points of margin and spacing, so a
// pane is as high as its children plus 20 (20 when it has none), and as wide
// as the container offers.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_SHELL_SETTING_UI_H_
#define ZANVO_ZANVOMAC3SETTING_SHELL_SETTING_UI_H_

#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace zanvo::setting {

struct SettingContext;

class SettingUI : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMargin = 10;

  explicit SettingUI(SettingContext& context);

  SettingContext& context() const { return context_; }

 protected:
  // Adds a box below the others.
  void addBox(QWidget* box);
  QVBoxLayout* boxes() const { return boxes_; }

 private:
  SettingContext& context_;
  QVBoxLayout* boxes_;
};

// A pane that is not built yet: a box with its title and a line saying so.
class PlaceholderPane : public SettingUI {
  Q_OBJECT

 public:
  PlaceholderPane(SettingContext& context, const QString& title, const QString& note);
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_SHELL_SETTING_UI_H_
