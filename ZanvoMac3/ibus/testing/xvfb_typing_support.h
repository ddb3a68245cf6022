// What the typing tests on a virtual X server share: a private IBus daemon
// that starts ZanvoMac3 from the build's component file (the fixture), the
// tools run to their end, and a GTK 3 entry (gtk_entry.py) with the focus.
#ifndef ZANVO_ZANVOMAC3_IBUS_TESTING_XVFB_TYPING_SUPPORT_H_
#define ZANVO_ZANVOMAC3_IBUS_TESTING_XVFB_TYPING_SUPPORT_H_

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include "ZanvoMac3/ibus/testing/test_app.h"
#include "engine/testing/scoped_env.h"
#include "platform/ibus/testing/event_wait.h"
#include "platform/ibus/testing/private_ibus_daemon.h"

namespace zanvo::typing_testing {

using App = zanvo::testing::TestApp;
using ibus::testing::PrivateIBusDaemon;
using ibus::testing::runLoopUntil;

// Runs a tool to its end; its standard output.
inline std::string run(const QString& program, const QStringList& arguments) {
  QProcess p;
  p.start(program, arguments);
  if (!p.waitForStarted() || !runLoopUntil([&] { return p.state() == QProcess::NotRunning; })) return {};
  return p.readAllStandardOutput().toStdString();
}

inline void xdotool(const QStringList& arguments) { run("xdotool", arguments); }

// A Qt program's environment on this X server with Qt's IBus module.
inline QProcessEnvironment qtOverIBus() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_IM_MODULE", "ibus");
  env.insert("QT_QPA_PLATFORM", "xcb");
  return env;
}

// A GTK 3 window of gtk_entry.py with the focus; `program` is the name GTK
// gives IBus and the window's class.
inline std::unique_ptr<App> startGtkEntry(const std::string& title, const std::string& program) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("GTK_IM_MODULE", "ibus");
  auto entry = std::make_unique<App>("/usr/bin/python3",
                                     QStringList{ZANVO_GTK_ENTRY, QString::fromStdString(title),
                                                 QString::fromStdString(program)},
                                     env);
  const std::string window =
      run("xdotool", {"search", "--sync", "--onlyvisible", "--name", QString::fromStdString(title)});
  if (window.empty()) return entry;
  xdotool({"windowfocus", "--sync", QString::fromStdString(window).trimmed()});
  return entry;
}

class XvfbTypingFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under scripts/with-xvfb";
    startDaemon();
  }
  // A new daemon in place of the last, which ends first: the engines it
  // starts take the environment as it is now.
  void startDaemon() {
    daemon_.reset();
    daemon_ = std::make_unique<PrivateIBusDaemon>(std::vector<std::string>{std::string(ZANVO_BUILD_DIR) +
                                                                           "/ibus/component"});
    std::string error;
    ASSERT_TRUE(daemon_->start(&error)) << error;
  }

  zanvo::testing::ScopedEnv resources_{"ZANVO_RESOURCES", std::string(ZANVO_BUILD_DIR) + "/resources"};
  std::unique_ptr<PrivateIBusDaemon> daemon_;
};

}  // namespace zanvo::typing_testing

#endif  // ZANVO_ZANVOMAC3_IBUS_TESTING_XVFB_TYPING_SUPPORT_H_
