// ShippedEngine: the engine over the shipped data that the build makes
// (<build>/resources): the decoder pool over zvo.*, and a database object
// linked to the shipped dictionaries with an empty data folder of its own.
// For tests and benchmarks. A test of the shipped data fails without it,
// never skips: a sanitizer build takes the data of a normal build (see
// tools/data/CMakeLists.txt).
//
//   ASSERT_TRUE(ShippedEngine::built());
//   ShippedEngine engine(config);
//   Quanpin quanpin(config, KeyboardLayout::Qwerty, engine.lookups());
//
// It sets XDG_DATA_HOME and ZANVO_RESOURCES while it lives and drops the
// decoder pool at its end: one at a time, with no other thread reading the
// environment.
#ifndef ZANVO_ENGINE_TESTING_SHIPPED_ENGINE_H_
#define ZANVO_ENGINE_TESTING_SHIPPED_ENGINE_H_

#include <filesystem>
#include <initializer_list>
#include <memory>

#include <gtest/gtest.h>

#include "engine/constant/ze_config_delegate.h"
#include "engine/database/ze_database.h"
#include "engine/inputstrategy/strategy_database.h"
#include "engine/testing/scoped_env.h"
#include "engine/testing/test_env.h"

namespace zanvo::testing {

class ShippedEngine {
 public:
  // The build's resource folder.
  static std::filesystem::path resources();
  // Whether the build made the decoder's files and the shipped dictionaries.
  static bool available();
  // Success when each of `names` (by default the files available() needs)
  // is in resources(); else a failure naming the first missing file.
  static ::testing::AssertionResult built(std::initializer_list<const char*> names = {});

  explicit ShippedEngine(std::shared_ptr<const ZEConfigDelegate> config, int32_t poolSize = 5);
  ~ShippedEngine();
  ShippedEngine(const ShippedEngine&) = delete;
  ShippedEngine& operator=(const ShippedEngine&) = delete;

  ZEDatabase& database() { return *database_; }
  // Lookups on database().
  std::shared_ptr<StrategyDatabase> lookups() { return lookups_; }

 private:
  ScratchDir dataHome_;
  ScopedEnv dataEnv_;
  ScopedEnv resourceEnv_;
  std::unique_ptr<ZEDatabase> database_;
  std::shared_ptr<StrategyDatabase> lookups_;
};

}  // namespace zanvo::testing

#endif  // ZANVO_ENGINE_TESTING_SHIPPED_ENGINE_H_
