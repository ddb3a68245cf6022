#include "ZanvoMac3/candidates/dark_mode.h"

#include <QPointer>

namespace zanvo::candidates {

namespace {
bool gIsDark = false;
}  // namespace

bool isDark() { return gIsDark; }

bool systemIsDark(const desk::Appearance& appearance) { return appearance.isDark(); }

bool darkForSkin(int skinColor, bool systemDark) {
  switch (skinColor) {
    case 2: return true;
    case 0: return systemDark;
    case 3: return !systemDark;
    default: return false;
  }
}

void refreshIsDark(const BaseConfigManager& config, const desk::Appearance& appearance) {
  gIsDark = darkForSkin(config.skinColor(), systemIsDark(appearance));
}

AppearanceFollower::AppearanceFollower(desk::Appearance& appearance, MainQueue& queue,
                                       std::function<void()> refresh, QObject* parent)
    : QObject(parent) {
  connect(&appearance, &desk::Appearance::changed, this, [this, &queue, refresh = std::move(refresh)] {
    QPointer<AppearanceFollower> alive(this);
    queue.postAfter(kDelay, [alive, refresh] {
      if (alive) refresh();
    });
  });
}

}  // namespace zanvo::candidates
