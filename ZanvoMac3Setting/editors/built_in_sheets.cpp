/*
 * Fills the registry with factories, so that a sheet is built only when its factory is called. The
 * factories written out here return a new dialog made with the caller's parent, and pass the
 * SettingContext on where the dialog's constructor takes one.
 */
#include "ZanvoMac3Setting/editors/built_in_sheets.h"

#include "ZanvoMac3Setting/dialogs/custom_user_path_controller.h"
#include "ZanvoMac3Setting/dialogs/reset_controller.h"
#include "ZanvoMac3Setting/editors/custom_controller.h"
#include "ZanvoMac3Setting/editors/extended_view_controller.h"
#include "ZanvoMac3Setting/editors/pbar_controller.h"
#include "ZanvoMac3Setting/editors/sp_editor_controller.h"

namespace zanvo::setting {

void registerBuiltInSheets(EditorRegistry& registry) {
  // The progress dialog is built from the parent alone, so the context stays unnamed.
  registry.add(kSheetProgress, [](SettingContext&, QWidget* parent) -> QDialog* { return new PbarController(parent); });
  registry.add(kSheetSpEditor, [](SettingContext& context, QWidget* parent) -> QDialog* {
    return new SPEditorController(context, parent);
  });
  registry.add(kSheetCustomUserPath, [](SettingContext& context, QWidget* parent) -> QDialog* {
    return new CustomUserPathController(context, parent);
  });
  registry.add(kSheetReset, [](SettingContext& context, QWidget* parent) -> QDialog* {
    return new ResetController(context, parent);
  });
  registry.add(kSheetExtended, [](SettingContext& context, QWidget* parent) -> QDialog* {
    return new ExtendedViewController(context, parent);
  });
  // The phrase sheet adds its own factory, from the file that defines its controller.
  registerCustomPhraseSheet(registry);
}

}  // namespace zanvo::setting
