#include "ZanvoMac3/shell/engine_control.h"

#include <utility>

#include "ZanvoMac3/core/config_manager.h"
#include "ZanvoMac3/core/zanvo_im_engine.h"
#include "engine/database/ze_database.h"

namespace zanvo::shell {

WrapperEngineControl::WrapperEngineControl(ZanvoIMEngine& engine, ZEDatabase& database,
                                           std::shared_ptr<ConfigManager> config)
    : engine_(engine), database_(database), config_(std::move(config)) {}

void WrapperEngineControl::closeDatabase() { database_.closeDatabase(); }

void WrapperEngineControl::reloadDatabase() { database_.needsReloadDBLink(config_); }

void WrapperEngineControl::cleanDatabaseCache() { database_.cleanCache(); }

void WrapperEngineControl::reloadTranslator() { database_.reloadTranslator(); }

void WrapperEngineControl::resetInputStrategy() { engine_.resetInputStrategy(); }

void WrapperEngineControl::cleanCache() { engine_.cleanCache(); }

bool WrapperEngineControl::databaseReady() const { return engine_.databaseReady(); }

void WrapperEngineControl::setDatabaseReady(bool ready) { engine_.setDatabaseReady(ready); }

void WrapperEngineControl::warmUp() {
  engine_.queryCandidates("abcdef");
  engine_.cleanCache();
}

}  // namespace zanvo::shell
