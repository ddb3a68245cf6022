// The dark-appearance flag that the windows draw with, and its rule.
//
// isDark() is one process-wide flag, false until the first refreshIsDark.
// The rule reads the `skinColor` setting: 2 dark; 0 the desktop's appearance;
// 3 the opposite of the desktop's appearance; any other value (1 is light)
// light.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3_CANDIDATES_DARK_MODE_H_
#define ZANVO_ZANVOMAC3_CANDIDATES_DARK_MODE_H_

#include <chrono>
#include <functional>

#include <QObject>

#include "config/base_config_manager.h"
#include "platform/desk/appearance.h"
#include "platform/imhost/main_queue.h"

namespace zanvo::candidates {

bool isDark();
// The desktop's own answer (systemIsDark).
bool systemIsDark(const desk::Appearance& appearance);
// The rule above for a skin value and the desktop's answer.
bool darkForSkin(int skinColor, bool systemDark);
// Sets isDark() from the configuration's skinColor and the desktop.
void refreshIsDark(const BaseConfigManager& config, const desk::Appearance& appearance);

// Runs `refresh` on the main queue a second after each change of the
// desktop's appearance (the desktop may send several while it switches);
// nothing once the follower is gone.
class AppearanceFollower : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kDelay{1000};

  AppearanceFollower(desk::Appearance& appearance, MainQueue& queue, std::function<void()> refresh,
                     QObject* parent = nullptr);
};

}  // namespace zanvo::candidates

#endif  // ZANVO_ZANVOMAC3_CANDIDATES_DARK_MODE_H_
