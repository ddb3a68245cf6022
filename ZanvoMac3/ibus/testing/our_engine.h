// selectOurEngine: the typing tests' user choosing our engine. A client of
// the private daemon makes it the global engine, so the focused field's
// context gets it; the daemon starts ZanvoMac3 from the build's component
// file, and the call returns once the program is ready (its databases open).
// Call it under ASSERT_NO_FATAL_FAILURE.
//
// Thread-safety: main thread only; needs the Qt event loop.
#ifndef ZANVO_ZANVOMAC3_IBUS_TESTING_OUR_ENGINE_H_
#define ZANVO_ZANVOMAC3_IBUS_TESTING_OUR_ENGINE_H_

#include <string>

#include <gtest/gtest.h>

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

}  // namespace zanvo::testing

#endif  // ZANVO_ZANVOMAC3_IBUS_TESTING_OUR_ENGINE_H_
