// Silent programs: the clients that start in English mode when the setting
// startingMode is 1. A program is silent when one of its names is one of the
// system's own password prompts, is a key of the silent-program list
// (silenceDict), or matches a key of that list read as a regular expression
// (QRegularExpression, matching the whole name: "zanvo-.*" silences
// "zanvo-silent", "gedit" silences only "gedit"). Names and keys compare
// without case: the list holds a window's class ("Gedit") where GTK names
// the program "gedit". A key that is no valid expression is skipped, with
// one console line the first time.
//
// A program's names: the one its client gives (or its window's class), then
// the program IDs of its desktop entries (desk::ProgramNames), so that an
// entry chosen from the applications folders ("org.gnome.gedit") silences
// the program it starts.
//
// Thread-safety: main thread only (the expressions are cached).
#ifndef ZANVO_ZANVOMAC3_CONTROLLER_SILENT_PROGRAMS_H_
#define ZANVO_ZANVOMAC3_CONTROLLER_SILENT_PROGRAMS_H_

#include <set>
#include <string>
#include <vector>

#include "config/base_config_manager.h"

namespace zanvo {

// Programs that always start in English in silent mode.
const std::set<std::string>& systemSilentPrograms();

bool isSilentProgram(const std::string& programName, const StringMap& silenceDict);
// Whether any of the names of one program is silent.
bool isSilentProgram(const std::vector<std::string>& names, const StringMap& silenceDict);

}  // namespace zanvo

#endif  // ZANVO_ZANVOMAC3_CONTROLLER_SILENT_PROGRAMS_H_
