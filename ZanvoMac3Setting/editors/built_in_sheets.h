// Registers the sheets of the settings program itself in the registry:
// "progress", "spEditor", "customUserPath", "reset" and
// "extendedController". The list editors register their own sheets beside
// these.
#ifndef ZANVO_ZANVOMAC3SETTING_EDITORS_BUILT_IN_SHEETS_H_
#define ZANVO_ZANVOMAC3SETTING_EDITORS_BUILT_IN_SHEETS_H_

#include "ZanvoMac3Setting/shell/editor_registry.h"

namespace zanvo::setting {

void registerBuiltInSheets(EditorRegistry& registry);

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_EDITORS_BUILT_IN_SHEETS_H_
