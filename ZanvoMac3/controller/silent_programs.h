// Silent programs: the clients that start in English mode when the setting
// startingMode is 1. A program is silent when its name is one of the
// system's own password prompts, is a key of the silent-program list
// (silenceDict), or matches a key of that list read as a regular expression
// (QRegularExpression, matching the whole name: "zanvo-.*" silences
// "zanvo-silent", "gedit" silences only "gedit"). A key that is no valid
// expression is skipped, with one console line the first time.
//
// Thread-safety: main thread only (the expressions are cached).
#ifndef ZANVO_ZANVOMAC3_CONTROLLER_SILENT_PROGRAMS_H_
#define ZANVO_ZANVOMAC3_CONTROLLER_SILENT_PROGRAMS_H_

#include <set>
#include <string>

#include "config/base_config_manager.h"

namespace zanvo {

// Programs that always start in English in silent mode.
const std::set<std::string>& systemSilentPrograms();

bool isSilentProgram(const std::string& programName, const StringMap& silenceDict);

}  // namespace zanvo

#endif  // ZANVO_ZANVOMAC3_CONTROLLER_SILENT_PROGRAMS_H_
