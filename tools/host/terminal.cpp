#include "tools/host/terminal.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace zanvo::host {
namespace {

// Read by the signal handler: only plain data that tcsetattr can use.
termios gSaved{};
volatile sig_atomic_t gFd = -1;

constexpr int kSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void restore() {
  if (gFd >= 0) ::tcsetattr(gFd, TCSAFLUSH, &gSaved);
}

void onSignal(int sig) {
  restore();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

bool readByte(int fd, unsigned char& byte, int timeoutMs) {
  if (timeoutMs >= 0) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return false;
  }
  for (;;) {
    const ssize_t n = ::read(fd, &byte, 1);
    if (n == 1) return true;
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
}

}  // namespace

std::unique_ptr<RawTerminal> RawTerminal::enter(int fd, std::string& error) {
  if (!::isatty(fd)) {
    error = "standard input is not a terminal";
    return nullptr;
  }
  termios saved{};
  if (::tcgetattr(fd, &saved) != 0) {
    error = "cannot read the terminal's settings";
    return nullptr;
  }
  termios raw = saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;

  gSaved = saved;
  gFd = fd;
  static bool atExitSet = false;
  if (!atExitSet) {
    std::atexit(restore);
    atExitSet = true;
  }
  for (int sig : kSignals) std::signal(sig, onSignal);
  if (::tcsetattr(fd, TCSAFLUSH, &raw) != 0) {
    gFd = -1;
    error = "cannot put the terminal into raw mode";
    return nullptr;
  }
  return std::unique_ptr<RawTerminal>(new RawTerminal());
}

RawTerminal::~RawTerminal() {
  restore();
  gFd = -1;
  for (int sig : kSignals) std::signal(sig, SIG_DFL);
}

Key readKey(int fd) {
  unsigned char byte = 0;
  if (!readByte(fd, byte, -1)) return {Key::Kind::Quit};
  switch (byte) {
    case 3:  // ^C
    case 4:  // ^D
      return {Key::Kind::Quit};
    case 8:
    case 127:
      return {Key::Kind::Backspace};
    case '\r':
    case '\n':
      return {Key::Kind::Enter};
    case '\t':
      return {Key::Kind::Tab};
    case 27: {
      unsigned char next = 0;
      if (!readByte(fd, next, 30)) return {Key::Kind::Escape};
      // CSI and SS3 sequences end with a byte from '@' to '~'.
      if (next == '[' || next == 'O') {
        unsigned char b = 0;
        while (readByte(fd, b, 30) && !(b >= '@' && b <= '~')) {
        }
      }
      return {Key::Kind::Other};
    }
    default:
      if (byte >= 32 && byte < 127) return {Key::Kind::Text, static_cast<char>(byte)};
      return {Key::Kind::Other};
  }
}

}  // namespace zanvo::host
