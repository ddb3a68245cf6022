// EditorRegistry: the sheets the panes open, made by factories registered
// under fixed identifiers. A pane asks for a sheet by its identifier and
// knows nothing of the editor behind it; each editor registers itself once
// at start-up (registerBuiltInSheets and, later, the list editors'
// own registration functions).
//
// Identifiers (kSheet* below):
//   "progress"              PbarController, the progress sheet of imports
//   "spEditor"              SPEditorController, the double-pinyin schemes
//   "customCodetable"       the custom phrase table
//   "extendedController"    the extended word lists
//   "silenceController"     the silent applications
//   "bootButtonController"  the boot buttons
//   "puncMap"               the punctuation map
//   "customUserPath"        the document folder chooser
//   "reset"                 the reset sheet (boot buttons, custom phrases)
//
// A factory makes a dialog whose parent is the presenter's window; present()
// opens it window-modally as a sheet of that window and deletes it once it
// is closed. An identifier nobody registered opens nothing (a console line
// says so): the pane's button then does nothing.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_SHELL_EDITOR_REGISTRY_H_
#define ZANVO_ZANVOMAC3SETTING_SHELL_EDITOR_REGISTRY_H_

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class QDialog;
class QWidget;

namespace zanvo::setting {

struct SettingContext;

inline constexpr std::string_view kSheetProgress = "progress";
inline constexpr std::string_view kSheetSpEditor = "spEditor";
inline constexpr std::string_view kSheetCustomCodetable = "customCodetable";
inline constexpr std::string_view kSheetExtended = "extendedController";
inline constexpr std::string_view kSheetSilence = "silenceController";
inline constexpr std::string_view kSheetBootButtons = "bootButtonController";
inline constexpr std::string_view kSheetPuncMap = "puncMap";
inline constexpr std::string_view kSheetCustomUserPath = "customUserPath";
inline constexpr std::string_view kSheetReset = "reset";

class EditorRegistry {
 public:
  // `parent`: the window the sheet belongs to.
  using Factory = std::function<QDialog*(SettingContext& context, QWidget* parent)>;

  // Registers (or replaces) the factory of `identifier`.
  void add(std::string_view identifier, Factory factory);
  bool has(std::string_view identifier) const;
  std::vector<std::string> identifiers() const;

  // A new sheet, not shown; null when nobody registered the identifier or
  // there is no parent.
  QDialog* make(std::string_view identifier, SettingContext& context, QWidget* parent) const;
  // make(), then opened window-modally and deleted once closed. The sheet,
  // or null when nothing opened.
  QDialog* present(std::string_view identifier, SettingContext& context, QWidget* presenter) const;

 private:
  std::map<std::string, Factory, std::less<>> factories_;
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_SHELL_EDITOR_REGISTRY_H_
