#include "ZanvoMac3Setting/editors/list_editors.h"

#include "ZanvoMac3Setting/editors/boot_buttons_controller.h"
#include "ZanvoMac3Setting/editors/punc_map_editor.h"
#include "ZanvoMac3Setting/editors/silence_manager.h"

namespace zanvo::setting {

void registerListEditors(EditorRegistry& registry, desk::RunningApplications& running) {
  registry.add(kSheetPuncMap, [](SettingContext& context, QWidget* parent) -> QDialog* {
    return new PuncMapEditor(context, parent);
  });
  registry.add(kSheetBootButtons, [](SettingContext& context, QWidget* parent) -> QDialog* {
    return new BootButtonsController(context, parent);
  });
  registry.add(kSheetSilence, [&running](SettingContext& context, QWidget* parent) -> QDialog* {
    return new SilenceManager(context, running, parent);
  });
}

}  // namespace zanvo::setting
