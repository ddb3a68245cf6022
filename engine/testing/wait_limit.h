// How long a test waits for another process, a window or a thread before it
// fails: one limit for every wait, the engine's polls and Qt's event loop
// alike. CTest's limit of a test is at least twice this (a failed wait,
// then the teardown's): cmake/ZanvoTests.cmake.
#ifndef ZANVO_ENGINE_TESTING_WAIT_LIMIT_H_
#define ZANVO_ENGINE_TESTING_WAIT_LIMIT_H_

namespace zanvo::testing {

inline constexpr int kWaitLimitMs = 60000;

}  // namespace zanvo::testing

#endif  // ZANVO_ENGINE_TESTING_WAIT_LIMIT_H_
