// The small shared utilities the settings program uses: the Chinese numeral
// labels, the file-size comparison and the dark-appearance flag. They belong
// to the candidate windows' library, which both programs link; this stand-in
// has their names and rules until that library is part of the build.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_SHELL_UTILITIES_SEAM_H_
#define ZANVO_ZANVOMAC3SETTING_SHELL_UTILITIES_SEAM_H_

#include <string>

#include <QString>

#include "config/base_config_manager.h"

namespace zanvo::setting {

// 3 to 10 in Chinese numerals ("三" .. "十"); any other number "四".
QString numeralLabel(int n);

// Whether the items at the two paths have the same size. Throws
// std::filesystem::filesystem_error when either cannot be examined.
bool filesHaveSameSize(const std::string& pathA, const std::string& pathB);

// The flag the settings windows draw with; false until the first refresh.
bool isDark();
// The rule of the skinColor setting: 2 dark; 0 the desktop's answer; 3 its
// opposite; any other value (1 is light) light.
bool darkForSkin(int skinColor, bool systemDark);
void refreshIsDark(const BaseConfigManager& config, bool systemDark);
// The application palette's answer: a window colour darker than middle grey.
bool paletteIsDark();

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_SHELL_UTILITIES_SEAM_H_
