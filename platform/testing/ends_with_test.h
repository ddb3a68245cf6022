// Programs that a test starts end with the test: the child gets SIGKILL when
// the test's process ends, whatever ends it (a failed assertion, a
// sanitizer's abort, CTest's limit), so that no daemon, server or input
// method keeps running after it. The signal comes when the thread that
// started the child ends: start children from the thread that runs the test.
#ifndef ZANVO_PLATFORM_TESTING_ENDS_WITH_TEST_H_
#define ZANVO_PLATFORM_TESTING_ENDS_WITH_TEST_H_

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QProcess>

namespace zanvo::testing {

// Call before process.start().
inline void endWithTest(QProcess& process) {
  const pid_t test = ::getpid();
  process.setChildProcessModifier([test] {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The test may have ended before the line above.
    if (::getppid() != test) ::_exit(127);
  });
}

}  // namespace zanvo::testing

#endif  // ZANVO_PLATFORM_TESTING_ENDS_WITH_TEST_H_
