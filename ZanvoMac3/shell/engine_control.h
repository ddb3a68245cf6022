// EngineControl: what the application shell does to the engine and its
// wrapper: the database links, the caches, the strategy, the database-ready
// flag and the warm-up query. WrapperEngineControl does it to the
// program's ZanvoIMEngine and ZEDatabase; tests record the order.
//
// Thread-safety: main thread only, like the shell.
#ifndef ZANVO_ZANVOMAC3_SHELL_ENGINE_CONTROL_H_
#define ZANVO_ZANVOMAC3_SHELL_ENGINE_CONTROL_H_

#include <memory>

namespace zanvo {

class ConfigManager;
class ZanvoIMEngine;
class ZEDatabase;

namespace shell {

class EngineControl {
 public:
  virtual ~EngineControl() = default;

  // ZEDatabase::closeDatabase.
  virtual void closeDatabase() = 0;
  // ZEDatabase::needsReloadDBLink with the configuration.
  virtual void reloadDatabase() = 0;
  // ZEDatabase::cleanCache.
  virtual void cleanDatabaseCache() = 0;
  // ZEDatabase::reloadTranslator: the configuration's scheme map in force
  // from the next key.
  virtual void reloadTranslator() = 0;
  // ZanvoIMEngine::resetInputStrategy.
  virtual void resetInputStrategy() = 0;
  // ZanvoIMEngine::cleanCache: ends the composition.
  virtual void cleanCache() = 0;
  virtual bool databaseReady() const = 0;
  virtual void setDatabaseReady(bool ready) = 0;
  // One query of "abcdef", dropped, then cleanCache.
  virtual void warmUp() = 0;
};

class WrapperEngineControl final : public EngineControl {
 public:
  // All must outlive this object.
  WrapperEngineControl(ZanvoIMEngine& engine, ZEDatabase& database, std::shared_ptr<ConfigManager> config);

  void closeDatabase() override;
  void reloadDatabase() override;
  void cleanDatabaseCache() override;
  void reloadTranslator() override;
  void resetInputStrategy() override;
  void cleanCache() override;
  bool databaseReady() const override;
  void setDatabaseReady(bool ready) override;
  void warmUp() override;

 private:
  ZanvoIMEngine& engine_;
  ZEDatabase& database_;
  std::shared_ptr<ConfigManager> config_;
};

}  // namespace shell
}  // namespace zanvo

#endif  // ZANVO_ZANVOMAC3_SHELL_ENGINE_CONTROL_H_
