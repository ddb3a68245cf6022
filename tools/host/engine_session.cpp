#include "tools/host/engine_session.h"

#include <exception>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "config/input_method_config_manager.h"
#include "engine/constant/keyboard_layout.h"
#include "engine/database/data_folder.h"
#include "engine/database/ze_database.h"
#include "engine/double2pinyin.h"
#include "engine/inputstrategy/base.h"
#include "engine/inputstrategy/four_code.h"
#include "engine/inputstrategy/quanpin.h"
#include "engine/inputstrategy/shuangpin.h"
#include "engine/utils/resource_locator.h"
#include "engine/zanvo_engine.h"
#include "platform/platform_paths.h"
#include "tables/code_table_rebuild.h"

namespace zanvo::host {
namespace fs = std::filesystem;

namespace {

constexpr const char* kMainCodeTableFile = "mainCodeTable.database";
constexpr const char* kAssistFile = "assist.database";

// Starts the decoder pool from the three shipped files; the error, if any.
std::string startDecoderPool(std::shared_ptr<const ZEConfigDelegate> config) {
  auto vocab = ResourceLocator::pathForResource("zvo.vocab", "bin");
  auto binLM = ResourceLocator::pathForResource("zvo", "binlm");
  auto pinyinDAT = ResourceLocator::pathForResource("zvo", "pydat");
  if (!vocab || !binLM || !pinyinDAT) {
    return "the decoder's data files are missing from " + ResourceLocator::resourceDir() +
           " (zvo.vocab.bin, zvo.binlm, zvo.pydat)";
  }
  try {
    ZanvoEngine::initParallel(*vocab, *binLM, *pinyinDAT, std::move(config));
  } catch (const std::exception& e) {
    return std::string("the decoder did not start: ") + e.what();
  }
  return {};
}

}  // namespace

bool seedCustomDatabase(const std::string& dataFolder) {
  const fs::path target = fs::path(dataFolder) / "custom.db";
  std::error_code error;
  if (fs::exists(target, error)) return true;
  auto source = ResourceLocator::pathForResource("custom", "db");
  if (!source) return false;
  fs::create_directories(dataFolder, error);
  return fs::copy_file(*source, target, error);
}

std::unique_ptr<EngineSession> EngineSession::start(const SessionSetup& setup) {
  std::unique_ptr<EngineSession> session(new EngineSession());
  const std::string dataHome = setup.dataHome;
  setApplicationSupportLookup([dataHome]() -> std::optional<std::string> { return dataHome; });
  session->dataFolder_ = zanvoDataFolder();
  std::error_code error;
  fs::create_directories(session->dataFolder_, error);
  if (error) throw std::runtime_error("cannot create the data folder " + session->dataFolder_ + ": " + error.message());

  session->config_ = std::make_shared<InputMethodConfigManager>(PlatformPaths{setup.dataHome, setup.documentsDir});
  session->config_->loadConfig();
  if (setup.plan) applyPlan(*session->config_, *setup.plan);
  session->plan_ = planOfConfig(*session->config_);

  // The pool builds while this thread does the database work, as the input
  // method's start queue does.
  std::string poolError;
  std::thread pool([&poolError, config = session->config_] { poolError = startDecoderPool(config); });
  try {
    if (!seedCustomDatabase(session->dataFolder_)) session->notes_.push_back("custom.db could not be seeded");
    session->prepareCodeTable();
    if (setup.assist) session->prepareAssistTable(*setup.assist);
    ZEDatabase::shared().needsReloadDBLink(session->config_);
    session->resetInputStrategy();
  } catch (...) {
    pool.join();
    throw;
  }
  pool.join();
  if (!poolError.empty()) session->notes_.push_back(poolError);
  return session;
}

EngineSession::~EngineSession() {
  strategy_.reset();
  ZEDatabase::shared().closeDatabase();
}

void EngineSession::prepareCodeTable() {
  if (plan_.kind != InputPlan::Kind::CodeTable) return;
  importTable(plan_.name, kMainCodeTableFile, false);
}

void EngineSession::prepareAssistTable(const std::string& name) {
  if (plan_.kind != InputPlan::Kind::Shuangpin) throw std::runtime_error("an assist table needs a double-pinyin plan");
  importTable(name, kAssistFile, true);
  config_->setAssistPlanName(name);
  config_->setAssistCodePlanVersion(1);
}

void EngineSession::importTable(const std::string& name, const std::string& database, bool assist) {
  const std::string target = dataFolder_ + database;
  std::error_code error;
  const auto made = imported_.find(database);
  if (made != imported_.end() ? made->second == name : fs::exists(target, error)) return;
  auto text = ResourceLocator::pathForResource(name, "txt");
  auto dbTemplate = ResourceLocator::pathForResource(assist ? "assist" : "codetable", "database");
  if (!text || !dbTemplate) {
    throw std::runtime_error("the shipped table " + name + " or the template " +
                             (assist ? "assist" : "codetable") + ".database is missing from " +
                             ResourceLocator::resourceDir());
  }
  tables::SilentProgress progress;
  const tables::ImportOutcome result = tables::rebuildCodeTable(*text, *dbTemplate, target, assist, progress);
  if (!result.success) {
    imported_.erase(database);
    throw std::runtime_error(*text + ": " + result.status);
  }
  imported_[database] = name;
  notes_.push_back("imported " + std::to_string(result.rows) + " rows of " + name + " into " + target);
}

void EngineSession::resetInputStrategy() {
  std::shared_ptr<const ZEConfigDelegate> config = config_;
  strategy_.reset();
  if (config_->quanPin()) {
    strategy_ = std::make_unique<Quanpin>(config, KeyboardLayout::Qwerty);
  } else if (config_->isCodeTableModeOn() && config_->fourCode() > 0) {
    strategy_ = std::make_unique<FourCode>(config, KeyboardLayout::Qwerty);
  } else {
    strategy_ = std::make_unique<Shuangpin>(config, KeyboardLayout::Qwerty);
  }
  ZEDatabase::shared().cleanCache();
}

void EngineSession::setPlan(const InputPlan& plan) {
  applyPlan(*config_, plan);
  plan_ = planOfConfig(*config_);
  prepareCodeTable();
  ZEDatabase::shared().needsReloadDBLink(config_);
  resetInputStrategy();
}

CodeTableList EngineSession::query(const std::string& buffer) {
  if (!strategy_) return {};
  if (buffer.empty()) {
    strategy_->candidateCacheClear();
    return {};
  }
  return strategy_->getCandidates(buffer, false);
}

void EngineSession::cleanCache() { ZEDatabase::shared().cleanCache(); }

std::string EngineSession::sentence(std::string_view keys) {
  std::string pinyin(keys);
  if (plan_.kind == InputPlan::Kind::CodeTable) return {};
  if (plan_.kind == InputPlan::Kind::Shuangpin) {
    auto translator = ZEDatabase::shared().d2f();
    if (!translator) return {};
    pinyin = translator->translate_s_string(keys);
  }
  return ZanvoEngine::withEngine([&](ZanvoEngine* decoder) -> std::string {
    if (!decoder) return {};
    auto paths = decoder->solve(pinyin, 1);
    return paths.empty() ? std::string() : paths.front().sentence;
  });
}

bool EngineSession::decoderReady() const { return ZanvoEngine::isInitialized(); }

std::vector<std::string> EngineSession::takeNotes() { return std::exchange(notes_, {}); }

}  // namespace zanvo::host
