/*
 * Brings the engine wrapper up on a data folder the caller names, answers queries on it and
 * switches its input plan. Startup settles the folder first, then the configuration, then the
 * tables that plan_ calls for, and builds the wrapper last. plan_ is read back from the
 * configuration after each change, and the imports and sentence() branch on it. The database is
 * reached through ZEDatabase::shared(), so what a session sets or closes there is not private to
 * that session.
 */
#include "tools/host/engine_session.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "ZanvoMac3/core/config_manager.h"
#include "ZanvoMac3/core/zanvo_im_engine.h"
#include "engine/database/data_folder.h"
#include "engine/database/ze_database.h"
#include "engine/double2pinyin.h"
#include "engine/inputstrategy/base.h"
#include "engine/utils/resource_locator.h"
#include "engine/zanvo_engine.h"
#include "platform/platform_paths.h"
#include "tables/code_table_rebuild.h"

namespace zanvo::host {
namespace fs = std::filesystem;

namespace {

constexpr const char* kMainCodeTableFile = "mainCodeTable.database";
constexpr const char* kAssistFile = "assist.database";
constexpr std::chrono::milliseconds kBatchDecoderWait = std::chrono::minutes(10);

}  // namespace

// A throw part way destroys the session with engine_ still null, which the destructor's reset()
// accepts. The constructor is private, hence the plain new instead of make_unique.
std::unique_ptr<EngineSession> EngineSession::start(const SessionSetup& setup) {
  std::unique_ptr<EngineSession> session(new EngineSession());
  // The lambda keeps its own copy of the path, because setup belongs to the caller and the lookup
  // can be called after start() returns. It has to be installed before zanvoDataFolder() is asked
  // for the folder.
  const std::string dataHome = setup.dataHome;
  setApplicationSupportLookup([dataHome]() -> std::optional<std::string> { return dataHome; });
  session->dataFolder_ = zanvoDataFolder();
  std::error_code error;
  fs::create_directories(session->dataFolder_, error);
  if (error) throw std::runtime_error("cannot create the data folder " + session->dataFolder_ + ": " + error.message());

  // The boot-button list is read at once; the host runs no main queue.
  session->config_ = ConfigManager::create(PlatformPaths{setup.dataHome, setup.documentsDir},
                                           [](std::chrono::milliseconds, std::function<void()> job) { job(); });
  if (setup.plan) applyPlan(*session->config_, *setup.plan);
  // Read back instead of copied from setup.plan, which may be absent; the loaded configuration's
  // own plan then decides which table is prepared.
  session->plan_ = planOfConfig(*session->config_);
  session->prepareCodeTable();
  if (setup.assist) session->prepareAssistTable(*setup.assist);

  // A batch answers what the decoder finds however busy the machine is: the
  // input method's bounded waits for a decoder and for a request's lookups
  // would make its results depend on the load.
  ZEDatabase::shared().setDecoderWait(kBatchDecoderWait);
  Base::setLeastPartWait(kBatchDecoderWait);
  session->engine_ = std::make_unique<ZanvoIMEngine>(session->config_);
  session->engine_->waitForStart();
  // A failed engine start does not throw: the session is still returned, and the message waits in
  // notes_.
  if (const std::string failed = session->engine_->engineStartError(); !failed.empty()) {
    session->notes_.push_back(failed);
  }
  return session;
}

// The wrapper goes before the database is closed. Left to member destruction, engine_ would
// outlive this body and so closeDatabase().
EngineSession::~EngineSession() {
  engine_.reset();
  ZEDatabase::shared().closeDatabase();
}

void EngineSession::prepareCodeTable() {
  if (plan_.kind != InputPlan::Kind::CodeTable) return;
  importTable(plan_.name, kMainCodeTableFile, false);
}

// The configuration names the assist table after the import has succeeded, so a throw leaves the
// assist settings as they were.
void EngineSession::prepareAssistTable(const std::string& name) {
  if (plan_.kind != InputPlan::Kind::Shuangpin) throw std::runtime_error("an assist table needs a double-pinyin plan");
  importTable(name, kAssistFile, true);
  config_->setAssistPlanName(name);
  config_->setAssistCodePlanVersion(1);
}

void EngineSession::importTable(const std::string& name, const std::string& database, bool assist) {
  // Joined without a separator, so dataFolder_ has to end in a slash.
  const std::string target = dataFolder_ + database;
  std::error_code error;
  const auto made = imported_.find(database);
  // A database this session made is kept only for the same table; one without an entry is kept if
  // the file exists. Starting with Wubi on an empty folder records that name, so a switch to
  // table:自然码 finds another name and rebuilds the file. Had the file been there at the start, no
  // entry would exist and both plans would use it unchanged.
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

void EngineSession::setPlan(const InputPlan& plan) {
  applyPlan(*config_, plan);
  // Must precede prepareCodeTable(), which looks at plan_ and not at the argument. The links are
  // reloaded after the import, so that they find the new table.
  plan_ = planOfConfig(*config_);
  prepareCodeTable();
  ZEDatabase::shared().needsReloadDBLink(config_);
  engine_->resetInputStrategy();
}

CodeTableList EngineSession::query(const std::string& buffer) {
  if (buffer.empty()) return {};
  ZanvoIMEngine& engine = *engine_;
  // The buffer and the candidates are saved together and put back together, since the query
  // overwrites the candidates that belong to the host's own composition.
  std::string composing = engine.inputBuffer();
  CodeTableList shown = engine.candidates();
  engine.setInputBuffer("");
  engine.queryCandidates(buffer);
  CodeTableList list = engine.candidates();
  engine.setInputBuffer(std::move(composing));
  engine.setCandidates(std::move(shown));
  return list;
}

void EngineSession::cleanCache() { ZEDatabase::shared().cleanCache(); }

// Full pinyin goes to the decoder as typed, double pinyin after translation, and a code-table plan
// gives an empty string at once.
std::string EngineSession::sentence(std::string_view keys) {
  std::string pinyin(keys);
  if (plan_.kind == InputPlan::Kind::CodeTable) return {};
  if (plan_.kind == InputPlan::Kind::Shuangpin) {
    auto translator = ZEDatabase::shared().d2f();
    if (!translator) return {};
    pinyin = translator->translate_s_string(keys);
  }
  // The return type is spelled out because the bare braces returned for a null decoder give the
  // compiler nothing to deduce from.
  return ZanvoEngine::withEngine([&](ZanvoEngine* decoder) -> std::string {
    if (!decoder) return {};
    auto paths = decoder->solve(pinyin, 1);
    return paths.empty() ? std::string() : paths.front().sentence;
  });
}

bool EngineSession::decoderReady() const { return ZanvoEngine::isInitialized(); }

std::vector<std::string> EngineSession::takeNotes() { return std::exchange(notes_, {}); }

}  // namespace zanvo::host
