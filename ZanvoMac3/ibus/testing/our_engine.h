// selectOurEngine: the typing tests' user choosing our engine. A client of
// the private daemon makes it the global engine, so the focused field's
// context gets it; the daemon starts ZanvoMac3 from the build's component
// file, and the call returns once the program is ready (its databases open).
// restartOurEngine: the input method ended in order and started again by
// the daemon, as at the next login. Call both under ASSERT_NO_FATAL_FAILURE.
//
// Thread-safety: main thread only; needs the Qt event loop.
#ifndef ZANVO_ZANVOMAC3_IBUS_TESTING_OUR_ENGINE_H_
#define ZANVO_ZANVOMAC3_IBUS_TESTING_OUR_ENGINE_H_

#include <signal.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "engine/testing/test_env.h"
#include "platform/ibus/testing/event_wait.h"
#include "platform/ibus/testing/ibus_client_process.h"
#include "platform/ibus/testing/private_ibus_daemon.h"

namespace zanvo::testing {

inline void selectOurEngine(ibus::testing::PrivateIBusDaemon& daemon) {
  ibus::testing::IBusClientProcess client;
  ASSERT_TRUE(client.start());
  ASSERT_TRUE(client.run("global zanvo"));
  ASSERT_TRUE(ibus::testing::runLoopUntil(
      [&] { return daemon.output().find("ZanvoMac3 is ready") != std::string::npos; }))
      << daemon.output();
}

// The input method the daemon started (none when it is not running).
inline std::optional<pid_t> ourEngine(const ibus::testing::PrivateIBusDaemon& daemon) {
  for (pid_t pid : daemon.programsStarted()) {
    std::string name = zanvo::testing::readFile("/proc/" + std::to_string(pid) + "/comm");
    if (name == "ZanvoMac3\n") return pid;
  }
  return std::nullopt;
}

// Ends the input method in order and has the daemon start it again, as at
// the next login: it reads the saved settings and the scheme files afresh.
inline void restartOurEngine(ibus::testing::PrivateIBusDaemon& daemon) {
  const std::optional<pid_t> pid = ourEngine(daemon);
  ASSERT_TRUE(pid) << daemon.output();
  ASSERT_EQ(::kill(*pid, SIGTERM), 0);
  ASSERT_TRUE(ibus::testing::runLoopUntil([&] { return !std::filesystem::exists("/proc/" + std::to_string(*pid)); })) << daemon.output();
  const auto readies = [&] {
    const std::string out = daemon.output();
    size_t n = 0;
    for (size_t at = out.find("ZanvoMac3 is ready"); at != std::string::npos; at = out.find("ZanvoMac3 is ready", at + 1)) ++n;
    return n;
  };
  const size_t before = readies();
  ibus::testing::IBusClientProcess client;
  ASSERT_TRUE(client.start());
  ASSERT_TRUE(client.run("global zanvo"));
  ASSERT_TRUE(ibus::testing::runLoopUntil([&] { return readies() > before; })) << daemon.output();
}

}  // namespace zanvo::testing

#endif  // ZANVO_ZANVOMAC3_IBUS_TESTING_OUR_ENGINE_H_
