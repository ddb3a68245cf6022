// ScopedEnv: sets (or unsets) one environment variable for the life of the
// object and puts the old value back afterwards. Not thread-safe: use it only
// where no other thread reads the environment.
#ifndef ZANVO_ENGINE_TESTING_SCOPED_ENV_H_
#define ZANVO_ENGINE_TESTING_SCOPED_ENV_H_

#include <cstdlib>
#include <optional>
#include <string>

namespace zanvo::testing {

class ScopedEnv {
 public:
  // `value` none unsets the variable.
  ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    if (value) {
      ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace zanvo::testing

#endif  // ZANVO_ENGINE_TESTING_SCOPED_ENV_H_
