// Lines of zanvo-cloudd's log (standard error): each goes out whole, in one
// write under one lock for the process, so that the request lines and the
// error lines that worker threads write never run into each other.
//
// Thread-safety: any thread.
#ifndef ZANVO_CLOUD_SERVER_LOG_LINE_H_
#define ZANVO_CLOUD_SERVER_LOG_LINE_H_

#include <ostream>
#include <string>

namespace zanvo {

// Writes `line` and a line feed to `out` and flushes it.
void writeLogLine(std::ostream& out, std::string line);

}  // namespace zanvo

#endif  // ZANVO_CLOUD_SERVER_LOG_LINE_H_
