// PrivateIBusDaemon: an IBus daemon of a test's own, on a socket in a fresh
// folder, with no panel, emoji extension, configuration service or cache:
//
//   ibus-daemon --panel=disable --emoji-extension=disable --config=disable
//               --cache=none --verbose --address=unix:path=<folder>/ibus
//
// (--verbose: the engines it starts write into its output, which output()
// gives, instead of into nothing.)
//
// While it lives, the test process's environment points every IBus program
// at it, and the daemon and the engines it starts inherit the rest:
// IBUS_ADDRESS_FILE (its address file, which Qt's input module reads),
// IBUS_ADDRESS once it listens (libibus reads the file's name only once per
// process), IBUS_COMPONENT_PATH (the component folders given),
// GSETTINGS_BACKEND=memory, XDG_CONFIG_HOME, XDG_CACHE_HOME, XDG_DATA_HOME,
// XDG_STATE_HOME and XDG_DOCUMENTS_DIR in the folder, and
// QT_QPA_PLATFORM=offscreen unless set.
// start() returns once the daemon answers on its socket: woken by its
// address file's change (it listens once it has written it), then by the
// answer to a connection, not by the clock. Its address file is written for
// good by then (libibus writes it twice when WAYLAND_DISPLAY is set, gone
// for a moment in between). When the daemon ends first, the error says how
// it ended, with its whole output. The daemon ends
// with the test's process (platform/testing/ends_with_test.h; ibus-daemon
// turns that into its own quit, which ends the engines it started).
//
// Run the test under dbus-run-session: the daemon wants a session bus.
//
// Thread-safety: main thread only; needs a QCoreApplication whose event loop
// runs GLib's main context (Qt's does unless QT_NO_GLIB is set).
#ifndef ZANVO_PLATFORM_IBUS_TESTING_PRIVATE_IBUS_DAEMON_H_
#define ZANVO_PLATFORM_IBUS_TESTING_PRIVATE_IBUS_DAEMON_H_

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QProcess>
#include <QTemporaryDir>

#include "engine/testing/scoped_env.h"

namespace zanvo::ibus::testing {

class PrivateIBusDaemon {
 public:
  // `componentDirs`: the folders the daemon reads component files from.
  explicit PrivateIBusDaemon(std::vector<std::string> componentDirs);
  // Ends the daemon (and so the engines it started) and restores the
  // environment.
  ~PrivateIBusDaemon();
  PrivateIBusDaemon(const PrivateIBusDaemon&) = delete;
  PrivateIBusDaemon& operator=(const PrivateIBusDaemon&) = delete;

  // False, with the daemon's output in `error`, when it did not come up.
  bool start(std::string* error);
  // Ends the daemon now and waits for the programs it started (they end
  // when they lose it); true once all have gone by themselves.
  bool stop();
  // The processes other than this one that run with this daemon's address
  // file: the engines it started, the test's clients.
  std::vector<pid_t> programsStarted() const;

  bool running() const { return process_.state() == QProcess::Running; }
  std::filesystem::path folder() const;
  // What the daemon printed so far.
  std::string output();
  std::string addressFile() const;

 private:
  struct Answer;
  // Connects to the daemon's socket; `answer` tells when the daemon answered
  // or why not.
  void askForAnswer(const std::shared_ptr<Answer>& answer);
  // What the daemon did instead of answering, for the error: how it ended
  // or that it still runs, its address file, its output, every ibus-daemon.
  std::string whyNotUp(qint64 elapsedMs, bool written, const Answer& answer);

  std::vector<std::string> componentDirs_;
  QTemporaryDir dir_;
  QProcess process_;
  std::string output_;
  std::vector<std::unique_ptr<zanvo::testing::ScopedEnv>> env_;
};

}  // namespace zanvo::ibus::testing

#endif  // ZANVO_PLATFORM_IBUS_TESTING_PRIVATE_IBUS_DAEMON_H_
