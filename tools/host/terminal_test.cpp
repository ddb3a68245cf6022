/*
 * Tests key decoding and raw terminal mode without a real keyboard or screen. Key bytes go through
 * a pipe and are read back until a Quit key. Terminal settings are checked on a pseudo-terminal by
 * comparing its local flags before and after raw mode, which ends either by destroying the object
 * or by a signal killing a forked child.
 */
#include "tools/host/terminal.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

namespace zanvo::host {
namespace {

std::vector<Key> keysOf(const std::string& bytes) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  EXPECT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fds[1]);
  std::vector<Key> keys;
  // Ends only on Quit, which readKey must also give at end of input; that is why the write end is
  // closed first.
  for (;;) {
    Key key = readKey(fds[0]);
    keys.push_back(key);
    if (key.kind == Key::Kind::Quit) break;
  }
  ::close(fds[0]);
  return keys;
}

TEST(ReadKeyTest, TellsKeysApart) {
  using K = Key::Kind;
  // a, DEL, ^H, CR, TAB, the arrow up, F1 (SS3), Alt-x, 5, a lone ESC, the end.
  auto keys = keysOf(std::string("a\x7f\x08\r\t") + "\x1b[A" + "\x1bOP" + "\x1bx" + "5\x1b");
  std::vector<K> kinds;
  for (const auto& k : keys) kinds.push_back(k.kind);
  EXPECT_EQ(kinds, (std::vector<K>{K::Text, K::Backspace, K::Backspace, K::Enter, K::Tab, K::Other, K::Other,
                                   K::Other, K::Text, K::Escape, K::Quit}));
  EXPECT_EQ(keys[0].ch, 'a');
  // Index 8, not 11: the arrow, F1 and Alt-x sequences each give one key despite their several
  // bytes.
  EXPECT_EQ(keys[8].ch, '5');

  EXPECT_EQ(keysOf("\x03").front().kind, K::Quit);
  EXPECT_EQ(keysOf("\x04").front().kind, K::Quit);
  EXPECT_EQ(keysOf("\x01").front().kind, K::Other);
}

// A pseudo-terminal whose settings the test can read.
struct Pty {
  Pty() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    // On failure slave stays -1, which the tests assert on, and the destructor still closes an
    // opened master.
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
    slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  }
  ~Pty() {
    if (slave >= 0) ::close(slave);
    if (master >= 0) ::close(master);
  }
  tcflag_t lflag() const {
    termios t{};
    ::tcgetattr(slave, &t);
    return t.c_lflag;
  }
  int master = -1;
  int slave = -1;
};

TEST(RawTerminalTest, RefusesWhatIsNoTerminal) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::string error;
  EXPECT_EQ(RawTerminal::enter(fds[0], error), nullptr);
  EXPECT_EQ(error, "standard input is not a terminal");
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(RawTerminalTest, RestoresTheSettingsWhenDestroyed) {
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  const tcflag_t before = pty.lflag();
  // Without echo on at the start, the check that raw mode clears it would prove nothing.
  ASSERT_TRUE(before & ECHO);
  {
    std::string error;
    auto raw = RawTerminal::enter(pty.slave, error);
    ASSERT_NE(raw, nullptr) << error;
    EXPECT_EQ(pty.lflag() & (ECHO | ICANON | ISIG), 0u);
  }
  EXPECT_EQ(pty.lflag(), before);
}

TEST(RawTerminalTest, RestoresTheSettingsOnAFatalSignal) {
  for (int sig : {SIGTERM, SIGSEGV}) {
    Pty pty;
    ASSERT_GE(pty.slave, 0);
    const tcflag_t before = pty.lflag();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Keeps the SIGSEGV child from leaving a core file.
      const rlimit noCore{0, 0};
      ::setrlimit(RLIMIT_CORE, &noCore);
      std::string error;
      auto raw = RawTerminal::enter(pty.slave, error);
      if (!raw) ::_exit(3);
      ::raise(sig);
      ::_exit(4);  // not reached: the default action ends the process
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "signal " << sig << ", status " << status;
    // The child must still die of the signal itself, not exit normally after restoring.
    EXPECT_EQ(WTERMSIG(status), sig);
    // Settings belong to the terminal, not the process, so the parent sees what the child left.
    EXPECT_EQ(pty.lflag(), before) << "signal " << sig;
  }
}

}  // namespace
}  // namespace zanvo::host
