/*
 * Checks that the build's data files exist, then brings up the decoder pool and the databases over
 * them. Member order matters: the scratch folder exists before the variables are set, and both
 * variables are set before the constructor body opens anything. The destructor body takes the
 * databases and the pool down while those variables still hold.
 */
#include "engine/testing/shipped_engine.h"

#include <stdexcept>

#include "engine/zanvo_engine.h"

namespace zanvo::testing {

std::filesystem::path ShippedEngine::resources() { return std::filesystem::path(ZANVO_BUILD_DIR) / "resources"; }

// Drops the failure message; a caller that wants the missing file's name calls built() itself.
bool ShippedEngine::available() { return built(); }

::testing::AssertionResult ShippedEngine::built(std::initializer_list<const char*> names) {
  static constexpr std::initializer_list<const char*> kEngineFiles = {
      "zvo.vocab.bin", "zvo.binlm", "zvo.pydat", "superJP.db", "english.db", "emoji.db", "py2hz.plist"};
  for (const char* name : names.size() == 0 ? kEngineFiles : names) {
    if (!std::filesystem::exists(resources() / name)) {
      return ::testing::AssertionFailure() << "the shipped data file " << (resources() / name).string()
                                           << " is missing: build the target shipped_data";
    }
  }
  return ::testing::AssertionSuccess();
}

ShippedEngine::ShippedEngine(std::shared_ptr<const ZEConfigDelegate> config, int32_t poolSize)
    : dataEnv_("XDG_DATA_HOME", dataHome_.path().string()),
      resourceEnv_("ZANVO_RESOURCES", resources().string()),
      database_(std::make_unique<ZEDatabase>()) {
  ZanvoEngine::reset();
  ZanvoEngine::initParallel((resources() / "zvo.vocab.bin").string(), (resources() / "zvo.binlm").string(),
                            (resources() / "zvo.pydat").string(), config, std::nullopt, poolSize);
  if (!database_->needsReloadDBLink(config)) throw std::runtime_error("Cannot link the shipped databases");
  lookups_ = std::make_shared<ZEDatabaseLookups>(*database_);
}

ShippedEngine::~ShippedEngine() {
  // The lookups were built from *database_, so they are released before it. A caller's copy of the
  // pointer keeps the lookups object alive past here, but not the database.
  lookups_.reset();
  database_.reset();
  ZanvoEngine::reset();
}

}  // namespace zanvo::testing
