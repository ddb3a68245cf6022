// Registers the list editors in the registry: "puncMap" (PuncMapEditor),
// "bootButtonController" (BootButtonsController) and "silenceController"
// (SilenceManager, which lists the programs `running` names).
#ifndef ZANVO_ZANVOMAC3SETTING_EDITORS_LIST_EDITORS_H_
#define ZANVO_ZANVOMAC3SETTING_EDITORS_LIST_EDITORS_H_

#include "ZanvoMac3Setting/shell/editor_registry.h"
#include "platform/desk/running_applications.h"

namespace zanvo::setting {

// `running` outlives the registry.
void registerListEditors(EditorRegistry& registry, desk::RunningApplications& running);

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_EDITORS_LIST_EDITORS_H_
