// ExtraCodesController: the box of the keys pane that edits `extraCode`, the
// characters besides letters that may enter the composition buffer. Five
// check boxes for common punctuation (tags 1 to 5: ";", "'", ",", ".", "/")
// and a field for any set of characters.
//
//   - The check boxes show, when the box is made, whether the setting holds
//     their character; they are not refreshed after that.
//   - Ticking one appends its character; unticking removes every occurrence.
//     An edit of the field in progress is stored first.
//   - Leaving the field stores its text without Latin letters and without
//     repeats, in the order of first occurrence.
// Every change is saved at once.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_PANES_EXTRA_CODES_CONTROLLER_H_
#define ZANVO_ZANVOMAC3SETTING_PANES_EXTRA_CODES_CONTROLLER_H_

#include <array>

#include <QGroupBox>
#include <QString>

#include "ZanvoMac3Setting/dialogs/pop_over.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace zanvo {
class BaseConfigManager;
}

namespace zanvo::setting {

class ExtraCodesController : public QGroupBox {
  Q_OBJECT

 public:
  static constexpr const char* kHelp =
      "在此输入需要进 Buffer 的额外字符\n比如分号、逗号、句号数字等\n输入的符号必须是英文字符且无需分隔\n"
      "如果对应符号有特殊功能则自动关闭\n比如逗句翻页和引导符等";

  // The character of a tag; 0 for a tag that is not 1 to 5.
  static QChar characterOfTag(int tag);
  // The field's text as stored: no Latin letters, each character once.
  static QString filtered(const QString& text);

  ExtraCodesController(BaseConfigManager& config, QWidget* parent = nullptr);

  // A check box with `tag` changed to `on` (quickSetting).
  void quickSetting(int tag, bool on);
  // The field's edit ended (controlTextDidEndEditing).
  void fieldEditEnded();
  void showHelp();

  QCheckBox* checkBox(int tag) const;
  QLineEdit* field() const { return field_; }
  QPushButton* help() const { return help_; }

 private:
  void store(const QString& value);

  BaseConfigManager& config_;
  std::array<QCheckBox*, 5> boxes_{};
  QLineEdit* field_;
  QPushButton* help_;
  PopOver popOver_;
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_PANES_EXTRA_CODES_CONTROLLER_H_
