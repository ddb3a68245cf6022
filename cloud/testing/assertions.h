// GoogleTest helpers for CloudResult: a failed check shows the error.
#ifndef ZANVO_CLOUD_TESTING_ASSERTIONS_H_
#define ZANVO_CLOUD_TESTING_ASSERTIONS_H_

#include <gtest/gtest.h>

#include "cloud/cloud_error.h"

namespace zanvo::testing {

template <typename T>
::testing::AssertionResult succeeded(const CloudResult<T>& result) {
  if (result) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << result.error().describe();
}
#define ASSERT_OK(expression) ASSERT_TRUE(::zanvo::testing::succeeded(expression))
#define EXPECT_OK(expression) EXPECT_TRUE(::zanvo::testing::succeeded(expression))

}  // namespace zanvo::testing

#endif  // ZANVO_CLOUD_TESTING_ASSERTIONS_H_
