// A settings object for the windows' tests: every default, nothing read or
// written.
#ifndef ZANVO_ZANVOMAC3_CANDIDATES_TESTING_TEST_CONFIG_H_
#define ZANVO_ZANVOMAC3_CANDIDATES_TESTING_TEST_CONFIG_H_

#include <stdexcept>
#include <string>

#include "config/base_config_manager.h"

namespace zanvo::candidates::testing {

class TestConfig : public BaseConfigManager {
 public:
  std::string dataFilePath(const std::string&) const override {
    throw std::logic_error("the test settings have no files");
  }
};

}  // namespace zanvo::candidates::testing

#endif  // ZANVO_ZANVOMAC3_CANDIDATES_TESTING_TEST_CONFIG_H_
