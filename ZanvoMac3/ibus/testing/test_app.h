// TestApp: a program of the typing tests (gtk_entry.py, zanvo_line_edit)
// with its standard output gathered line by line as it comes, and commands
// written to its standard input. It is killed when the object goes, and
// ends with the test's process however that ends.
//
// Thread-safety: main thread only; needs the Qt event loop.
#ifndef ZANVO_ZANVOMAC3_IBUS_TESTING_TEST_APP_H_
#define ZANVO_ZANVOMAC3_IBUS_TESTING_TEST_APP_H_

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <QProcess>

#include "platform/ibus/testing/event_wait.h"
#include "platform/testing/ends_with_test.h"

namespace zanvo::testing {

class TestApp {
 public:
  TestApp(const QString& program, const QStringList& arguments, const QProcessEnvironment& env) {
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    endWithTest(process_);
    process_.start(program, arguments);
  }
  ~TestApp() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished();
    }
  }
  qint64 pid() const { return process_.processId(); }
  std::string output() {
    output_ += process_.readAllStandardOutput().toStdString();
    return output_;
  }
  // Where the output has come to: says() and saysOneOf() look from there.
  size_t mark() { return output().size(); }
  bool says(const std::string& line, size_t from) { return saysOneOf({line}, from).has_value(); }
  // The first of `lines` to come as a whole line after `from`.
  std::optional<std::string> saysOneOf(const std::vector<std::string>& lines, size_t from) {
    std::optional<std::string> found;
    ibus::testing::runLoopUntil([&] {
      const std::string out = output();
      size_t first = std::string::npos;
      for (const std::string& line : lines) {
        const size_t at = ("\n" + out.substr(std::min(from, out.size()))).find("\n" + line + "\n");
        if (at < first) {
          first = at;
          found = line;
        }
      }
      return found.has_value() || ended();
    });
    return found;
  }
  void write(const std::string& line) { process_.write((line + "\n").c_str()); }
  std::string errors() { return process_.readAllStandardError().toStdString(); }
  bool says(const std::string& line) {
    return ibus::testing::runLoopUntil([&] { return has(line) || ended(); }) && has(line);
  }
  bool has(const std::string& line) { return ("\n" + output()).find("\n" + line + "\n") != std::string::npos; }
  bool ended() const { return process_.state() == QProcess::NotRunning; }
  bool waitForEnd() { return ibus::testing::runLoopUntil([&] { return ended(); }); }

 private:
  QProcess process_;
  std::string output_;
};

}  // namespace zanvo::testing

#endif  // ZANVO_ZANVOMAC3_IBUS_TESTING_TEST_APP_H_
