/*
 * Runs the client program as a child process and turns its standard output into a list of lines
 * that a test can wait on. Commands go out as text lines; read() gathers the replies into lines_,
 * and waitFor() runs the event loop until one matches or the process ends. Positions in lines_
 * tell new replies from old ones, so they hold only until forget() clears the list.
 */
#include "platform/ibus/testing/ibus_client_process.h"

#include "platform/ibus/testing/event_wait.h"
#include "platform/testing/ends_with_test.h"

namespace zanvo::ibus::testing {

IBusClientProcess::IBusClientProcess() {
  process_.setProcessChannelMode(QProcess::SeparateChannels);
  process_.setReadChannel(QProcess::StandardOutput);
  process_.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
  QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] { read(); });
}

IBusClientProcess::~IBusClientProcess() {
  if (process_.state() != QProcess::NotRunning) {
    process_.write("quit\n");
    process_.closeWriteChannel();
    if (!process_.waitForFinished(5000)) process_.kill();
    process_.waitForFinished();
  }
}

bool IBusClientProcess::start() {
  zanvo::testing::endWithTest(process_);
  process_.start(ZANVO_IBUS_CLIENT, {});
  if (!process_.waitForStarted()) return false;
  // An error line ends the wait early and gives false; front() is reached only after a match, so
  // lines_ is not empty.
  return waitFor([](const std::string& line) { return line == "ready" || line.rfind("error", 0) == 0; }) &&
         lines_.front() == "ready";
}

void IBusClientProcess::read() {
  partial_ += process_.readAllStandardOutput().toStdString();
  size_t newline;
  // Output may arrive cut anywhere: after "rea" and then "dy\nok", lines_ gains "ready" and "ok"
  // stays in partial_.
  while ((newline = partial_.find('\n')) != std::string::npos) {
    lines_.push_back(partial_.substr(0, newline));
    partial_.erase(0, newline + 1);
  }
}

const std::vector<std::string>& IBusClientProcess::lines() {
  read();
  return lines_;
}

bool IBusClientProcess::run(const std::string& command) {
  // Taken before the write, so the "ok" of an earlier identical command does not match.
  const size_t from = lines_.size();
  process_.write((command + "\n").c_str());
  return waitFor("ok " + command, from);
}

bool IBusClientProcess::quit() {
  if (process_.state() == QProcess::NotRunning) return true;
  process_.write("quit\n");
  return runLoopUntil([&] { return process_.state() == QProcess::NotRunning; });
}

bool IBusClientProcess::waitFor(const std::string& line, size_t from) {
  return waitFor([&](const std::string& l) { return l == line; }, from);
}

bool IBusClientProcess::waitFor(const std::function<bool(const std::string&)>& match, size_t from) {
  size_t seen = from;
  return runLoopUntil([&] {
    read();
    for (; seen < lines_.size(); ++seen) {
      if (match(lines_[seen])) return true;
    }
    // The process ending also stops the loop, but with seen at lines_.size(), so the result is
    // false.
    return process_.state() == QProcess::NotRunning;
  }) && seen < lines_.size();
}

std::vector<std::string> IBusClientProcess::events(size_t from) {
  read();
  std::vector<std::string> out;
  for (size_t i = from; i < lines_.size(); ++i) {
    if (lines_[i].rfind("ok ", 0) != 0) out.push_back(lines_[i]);
  }
  return out;
}

std::string IBusClientProcess::transcript() {
  read();
  std::string text;
  for (const std::string& line : lines_) text += line + "\n";
  // This drains standard error: a later call returns only what came since.
  text += process_.readAllStandardError().toStdString();
  if (process_.error() == QProcess::FailedToStart) {
    // Qt gives such a process the exit code 255; say why it did not start.
    text += "(did not start: " + process_.errorString().toStdString() + ")\n";
  } else if (process_.state() == QProcess::NotRunning) {
    text += "(exited " + std::to_string(process_.exitCode()) + ")\n";
  }
  return text;
}

}  // namespace zanvo::ibus::testing
