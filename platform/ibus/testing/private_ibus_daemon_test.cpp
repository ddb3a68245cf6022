// PrivateIBusDaemon::start with a script first on PATH as ibus-daemon: a
// daemon is up once it answers on its socket, not once its address file is
// there, and one that is not up is described.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/testing/scoped_env.h"
#include "engine/testing/test_env.h"
#include "platform/ibus/testing/private_ibus_daemon.h"

namespace zanvo::ibus::testing {
namespace {

using ::testing::HasSubstr;

struct NotUp {
  const char* script;  // the stand-in's shell script
  std::vector<std::string> said;
};

TEST(PrivateIBusDaemonTest, NotUpUnlessItAnswers) {
  const NotUp cases[] = {
      // Its address is whole, but nothing listens at the socket.
      {"echo writes its address\n"
       "printf 'IBUS_ADDRESS=unix:path=%s/ibus,guid=0\\n' \"${IBUS_ADDRESS_FILE%/*}\" >\"$IBUS_ADDRESS_FILE\"\n"
       "exec sleep 600\n",
       {"ibus-daemon did not come up: still running after ", "/ibus: did not answer: ",
        "/address: \"IBUS_ADDRESS=unix:path=", "its output:\nwrites its address\n", "ibus-daemon processes now:"}},
      {"echo no session bus\nexit 3\n",
       {"ibus-daemon did not come up: exited with status 3 after ", "/ibus: not asked (no address written)",
        "/address: absent", "its output:\nno session bus\n"}},
      {"kill -SEGV $$\n", {"ibus-daemon did not come up: ended by signal 11 (Segmentation fault) after "}},
  };
  for (const NotUp& c : cases) {
    SCOPED_TRACE(c.script);
    zanvo::testing::ScratchDir bin;
    const std::string program = bin.file("ibus-daemon");
    zanvo::testing::writeFile(program, std::string("#!/bin/sh\n") + c.script);
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    zanvo::testing::ScopedEnv path("PATH", bin.path().string() + ":" + std::getenv("PATH"));
    PrivateIBusDaemon daemon({});
    std::string error;
    EXPECT_FALSE(daemon.start(&error));
    for (const std::string& text : c.said) EXPECT_THAT(error, HasSubstr(text));
  }
}

}  // namespace
}  // namespace zanvo::ibus::testing
