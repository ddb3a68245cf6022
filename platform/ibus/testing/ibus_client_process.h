// IBusClientProcess: the test's IBus client, zanvo_ibus_client (its main
// file lists the commands and events), as a child process driven over its
// standard input and output while the test's event loop runs, so that an
// engine served by the test process itself answers meanwhile.
//
//   IBusClientProcess client;
//   ASSERT_TRUE(client.start());
//   client.run("context gtk3-im:probe 41");
//   client.run("engine zanvo");
//   client.run("focus-in");
//   client.run("type nihao ");
//   EXPECT_TRUE(client.waitFor("commit 你好"));
//
// Thread-safety: main thread only; needs a QCoreApplication.
#ifndef ZANVO_PLATFORM_IBUS_TESTING_IBUS_CLIENT_PROCESS_H_
#define ZANVO_PLATFORM_IBUS_TESTING_IBUS_CLIENT_PROCESS_H_

#include <functional>
#include <string>
#include <vector>

#include <QProcess>

namespace zanvo::ibus::testing {

class IBusClientProcess {
 public:
  IBusClientProcess();
  ~IBusClientProcess();
  IBusClientProcess(const IBusClientProcess&) = delete;
  IBusClientProcess& operator=(const IBusClientProcess&) = delete;

  // Starts the client; true once it has connected to the daemon.
  bool start();
  // Sends one command; true once the client has run it ("ok <command>").
  bool run(const std::string& command);
  // Waits until a line that `line` names has come (whole line, or a
  // predicate); counts lines from `from` on.
  bool waitFor(const std::string& line, size_t from = 0);
  bool waitFor(const std::function<bool(const std::string&)>& match, size_t from = 0);

  // Sends "quit" and waits until the client has ended.
  bool quit();

  // Every line so far (commands' "ok" lines included).
  const std::vector<std::string>& lines();
  // The lines from `from` on, without the "ok" lines.
  std::vector<std::string> events(size_t from = 0);
  size_t mark() { return lines().size(); }
  // Drops the lines read so far (a long run keeps no history); marks count
  // from here.
  void forget() {
    read();
    lines_.clear();
  }
  // Output and status for a failure message.
  std::string transcript();

 private:
  void read();

  QProcess process_;
  std::string partial_;
  std::vector<std::string> lines_;
};

}  // namespace zanvo::ibus::testing

#endif  // ZANVO_PLATFORM_IBUS_TESTING_IBUS_CLIENT_PROCESS_H_
