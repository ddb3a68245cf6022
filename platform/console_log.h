// The program's console (its own lines and its libraries', on standard
// output and standard error) goes to the system log, as an input method's
// console does on a desktop: a typist's terminal is no place for a line per
// focus change. With the verbose switch the console stays on the terminal.
//
// routeConsoleToSystemLog() connects a datagram socket to the syslog socket
// (/dev/log, where the journal listens on a systemd machine; the
// environment variable ZANVO_SYSLOG_SOCKET names another) and puts it in
// the place of standard output and standard error: every line written
// becomes one log message, also from programs the input method starts, and
// nothing in this process has to read them. Without a system log,
// dropConsoleOutput() keeps standard error (problems) on the terminal and
// drops standard output (the console's line per focus change or tap).
//
// Lines meant for the person who started the program (it is ready, how to
// switch back) go through tellUser(): to the terminal the program started
// on, and to the log as well.
//
// Thread-safety: route once, at start, before other threads write; tellUser
// from any thread.
#ifndef ZANVO_PLATFORM_CONSOLE_LOG_H_
#define ZANVO_PLATFORM_CONSOLE_LOG_H_

#include <string>

namespace zanvo {

inline constexpr const char* kSyslogSocketVariable = "ZANVO_SYSLOG_SOCKET";
inline constexpr const char* kSyslogSocket = "/dev/log";

// True when standard output and error now go to the system log; otherwise
// `why` says why not and nothing changed.
bool routeConsoleToSystemLog(std::string* why);

// Standard output goes nowhere from now on; standard error stays. True
// when done; otherwise `why` says why not and nothing changed.
bool dropConsoleOutput(std::string* why);

// One line (without its line break) for the terminal.
void tellUser(const std::string& line);

}  // namespace zanvo

#endif  // ZANVO_PLATFORM_CONSOLE_LOG_H_
