// The input method as IBus knows it: one component with one engine. The
// component file the daemon reads (componentXml) and the component the
// program registers itself (ibus_server.h) are made from these values, so
// they never differ.
//
//   component  "com.qerdo.inputmethod.ZanvoMac3" (also the bus name the
//              program requests when the daemon starts it)
//   engine     "zanvo"
//
// Thread-safety: constants and pure functions.
#ifndef ZANVO_PLATFORM_IBUS_IBUS_COMPONENT_H_
#define ZANVO_PLATFORM_IBUS_IBUS_COMPONENT_H_

#include <string>

namespace zanvo::ibus {

inline constexpr const char* kComponentName = "com.qerdo.inputmethod.ZanvoMac3";
inline constexpr const char* kEngineName = "zanvo";
inline constexpr const char* kLongName = "赞沃输入法";
inline constexpr const char* kDescription = "赞沃输入法：全拼、双拼、五笔与码表";
inline constexpr const char* kLanguage = "zh_CN";
inline constexpr const char* kLayout = "us";
inline constexpr const char* kLicense = "LGPL-2.1-or-later";  // as LICENSE grants it
inline constexpr const char* kAuthor = "Zanvo";
inline constexpr const char* kTextDomain = "zanvo";
// What the panel shows for the engine in the input source list.
inline constexpr const char* kSymbol = "中";
inline constexpr int kRank = 80;

// The command line the daemon runs: the program with "--ibus".
std::string execLine(const std::string& program);

// The component file. `icon` may be empty (the panel's default icon).
std::string componentXml(const std::string& exec, const std::string& version, const std::string& icon);

}  // namespace zanvo::ibus

#endif  // ZANVO_PLATFORM_IBUS_IBUS_COMPONENT_H_
