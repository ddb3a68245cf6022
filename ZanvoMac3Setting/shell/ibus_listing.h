// Whether the session's IBus daemon lists the input method's engine, and
// what brings it back when it does not.
//
// The daemon keeps the components it read in a cache
// (~/.cache/ibus/bus/registry) together with the folders it read them from
// and their times, and trusts that cache while those folders are unchanged:
// a daemon started without IBUS_COMPONENT_PATH (a session that does not
// read ~/.config/environment.d/) writes a cache without the folder of an
// install of the user's own, and later daemons that have the variable keep
// that cache. The engine is then gone until the cache is written again with
// the variable.
//
// checkIBusListing runs "ibus list-engine --name-only" (the session's
// daemon, found as every IBus program finds it) and reports once, from the
// main loop, whether the daemon answered and named the engine. Where no
// daemon can have left its address (no IBUS_ADDRESS, IBUS_ADDRESS_FILE or
// ~/.config/ibus/bus/) it reports none without asking.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_SHELL_IBUS_LISTING_H_
#define ZANVO_ZANVOMAC3SETTING_SHELL_IBUS_LISTING_H_

#include <functional>
#include <string>

#include <QString>

class QObject;

namespace zanvo::setting {

enum class IBusListing {
  noDaemon,   // no daemon answered (or the ibus program is missing)
  listed,     // the daemon names the engine
  notListed,  // the daemon answered without it
};

// `done` runs once; never when `owner` is deleted first.
void checkIBusListing(QObject* owner, std::function<void(IBusListing)> done);

// The component file an install wrote, from the install-manifest.txt in
// `programDir` (<prefix>/lib/zanvo); empty for a build tree or a manifest
// without one.
std::string installedComponentFile(const std::string& programDir);

// The build's input method when `programDir` is a build tree's settings
// folder (<build>/ZanvoMac3Setting beside <build>/ZanvoMac3/ZanvoMac3 and
// <build>/CMakeCache.txt); empty for an install. A build's input method is
// in no list of IBus's: it registers itself when started.
std::string builtInputMethod(const std::string& programDir);

// The alert's text for a settings program run from a build whose input
// method does not run: start `program` (ibus_listing.h's builtInputMethod).
QString fromBuildAdvice(const std::string& program);

// Where the user of this session adds and chooses input methods. GNOME has
// its "输入源" (XDG_CURRENT_DESKTOP names GNOME there). sway has nothing:
// IBus runs without a panel, so ibus-setup's list reaches none, and the
// daemon's line of its configuration chooses the engine. Elsewhere (KDE
// Plasma, Xfce, a bare X session) IBus's own preferences (ibus-setup) hold
// the list its panel switches through.
enum class InputSourceSetting { desktop, ibusSetup, swayConfig };
// `currentDesktop`: XDG_CURRENT_DESKTOP; `swaySocket`: SWAYSOCK, which sway
// sets for what it starts. Either may be null.
InputSourceSetting inputSourceSettingOf(const char* currentDesktop, const char* swaySocket);

// The not-running alert's text outside GNOME, which names "ibus engine
// zanvo" for a daemon that runs; under sway also the line that starts IBus
// with the installed `program` (<prefix>/lib/zanvo/ZanvoMac3) choosing it.
QString notRunningAdvice(InputSourceSetting setting, const std::string& program);

// The alert's text for an engine the daemon does not list. `componentFile`:
// as above; `ibusOwnFolder`: IBus's own component folder.
QString notListedAdvice(const std::string& componentFile, const std::string& ibusOwnFolder);

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_SHELL_IBUS_LISTING_H_
