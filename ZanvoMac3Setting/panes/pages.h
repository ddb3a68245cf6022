// The panes of the settings window's pages, in side-list order.
#ifndef ZANVO_ZANVOMAC3SETTING_PANES_PAGES_H_
#define ZANVO_ZANVOMAC3SETTING_PANES_PAGES_H_

#include <vector>

#include "ZanvoMac3Setting/shell/setting_window.h"

namespace zanvo::setting {

std::vector<SettingWindow::PaneFactory> defaultPages();

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_PANES_PAGES_H_
