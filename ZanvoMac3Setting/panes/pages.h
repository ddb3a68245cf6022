// The panes of the settings window's pages, in side-list order. Pages 0
// (appearance), 2 (keys; it holds the extra-characters box for now), 4
// (cloud) and 5 (security and privacy) are placeholders until their panes
// are built.
#ifndef ZANVO_ZANVOMAC3SETTING_PANES_PAGES_H_
#define ZANVO_ZANVOMAC3SETTING_PANES_PAGES_H_

#include <vector>

#include "ZanvoMac3Setting/shell/setting_window.h"

namespace zanvo::setting {

std::vector<SettingWindow::PaneFactory> defaultPages();

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_PANES_PAGES_H_
