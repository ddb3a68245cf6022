/*
 * Carries SIGTERM and SIGINT through a pipe into Qt's event loop. The constructor makes the pipe
 * and its notifier, then installs onSignal, which writes the signal's number as one byte; drain
 * reads the bytes back and calls the handler for each. The write end is a file-level variable
 * because a signal handler receives no object pointer.
 */
#include "ZanvoMac3/shell/termination_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <utility>

#include <QSocketNotifier>

namespace zanvo::shell {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT};
int writeEnd = -1;

extern "C" void onSignal(int signal) {
  // The interrupted code may be about to read errno, which write can change.
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signal);
  // Non-blocking: a full pipe already holds a byte that will end us.
  [[maybe_unused]] ssize_t written = ::write(writeEnd, &byte, 1);
  errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void(int)> handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)) {
  if (writeEnd >= 0) throw std::logic_error("one TerminationSignals per process");
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("cannot make the signal pipe");
  readEnd_ = ends[0];
  writeEnd = ends[1];
  notifier_ = std::make_unique<QSocketNotifier>(readEnd_, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { drain(); });
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  // Installed last, so that writeEnd is already open when the first signal arrives.
  for (int signal : kSignals) ::sigaction(signal, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
  // The default actions return before the pipe closes, so that no later signal makes onSignal
  // write to a closed descriptor.
  for (int signal : kSignals) ::signal(signal, SIG_DFL);
  notifier_.reset();
  ::close(readEnd_);
  ::close(writeEnd);
  writeEnd = -1;
}

void TerminationSignals::drain() {
  unsigned char bytes[16];
  ssize_t n;
  // Reads until the non-blocking pipe is empty and read returns -1. SIGINT followed by SIGTERM
  // leaves the bytes 2 and 15, hence two handler calls.
  while ((n = ::read(readEnd_, bytes, sizeof bytes)) > 0) {
    for (ssize_t i = 0; i < n; ++i) {
      if (handler_) handler_(bytes[i]);
    }
  }
}

}  // namespace zanvo::shell
