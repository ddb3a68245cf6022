// Lines of zanvo-cloudd's log (standard error): each goes out whole, in one
// write under one lock for the process, so that the request lines and the
// error lines that worker threads write never run into each other.
//
// Thread-safety: any thread.
#ifndef ZANVO_CLOUD_SERVER_LOG_LINE_H_
#define ZANVO_CLOUD_SERVER_LOG_LINE_H_

#include <cstdint>
#include <ostream>
#include <string>

namespace zanvo {

// Writes `line` and a line feed to `out` and flushes it. Line breaks within
// `line` (what the database said may hold some) are written as \n, so that
// every entry is one line.
void writeLogLine(std::ostream& out, std::string line);

// A request's line: "<UTC time> <peer> <method> <path> <status> <user>
// <milliseconds>ms", "-" for an empty path or user. It never holds a
// token, a hash or a body.
std::string requestLogLine(const std::string& peer, const std::string& method, const std::string& path, int status,
                           const std::string& caller, int64_t millis);

}  // namespace zanvo

#endif  // ZANVO_CLOUD_SERVER_LOG_LINE_H_
