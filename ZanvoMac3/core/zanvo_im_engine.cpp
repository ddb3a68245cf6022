/*
 * Starts the engine in the background and keeps the strategy, the caches and the text replacements
 * in step with the settings. The constructor submits two jobs to the general pool: one loads the
 * decoder, the other seeds the custom database, makes the strategy, reconnects the database links
 * and then raises the ready flag. A failed decoder start is kept as text and does not hold back
 * the second job. After the start, resetInputStrategy swaps the strategy and cleanCache ends a
 * composition. Both jobs use this object, so the destructor waits for them before it drains the
 * learning writes.
 */
#include "ZanvoMac3/core/zanvo_im_engine.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "ZanvoMac3/core/calculator.h"
#include "ZanvoMac3/core/mandarin_transliterator.h"
#include "engine/constant/keyboard_layout.h"
#include "engine/database/ze_database.h"
#include "engine/inputstrategy/base.h"
#include "engine/inputstrategy/four_code.h"
#include "engine/inputstrategy/quanpin.h"
#include "engine/inputstrategy/shuangpin.h"
#include "engine/inputstrategy/text_characters.h"
#include "engine/pyData/py_string.h"
#include "engine/utils/executor.h"
#include "engine/utils/resource_locator.h"
#include "engine/utils/task_group.h"
#include "engine/zanvo_engine.h"
#include "platform/file_io.h"

namespace zanvo {
namespace fs = std::filesystem;

namespace {

constexpr const char* kCustomDatabase = "custom.db";

// Moves `from` to `to` unless something exists at `to`, in one step, and
// makes the new name durable.
bool renameIfAbsent(const fs::path& from, const fs::path& to) {
  if (!renameWithoutReplacing(from.string(), to.string())) return false;
  // A rename survives a power loss only once the folder itself is flushed. If the folder cannot be
  // opened the rename still stands, so the answer stays true.
  int folder = ::open(to.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return true;
}

}  // namespace

ZanvoIMEngine& ZanvoIMEngine::shared() {
  // Never deleted, so the destructor does not run for this instance: whoever quits the process
  // must call finishLearning.
  static ZanvoIMEngine* instance = new ZanvoIMEngine(ConfigManager::shared());
  return *instance;
}

ZanvoIMEngine::ZanvoIMEngine(ConfigPtr config) : ZanvoIMEngine(std::move(config), StartSteps{}) {}

// configManager_ is declared first and so initialised first; the later initialisers must use the
// member, since the parameter has been moved from. The jobs are submitted in the body, when every
// member exists.
ZanvoIMEngine::ZanvoIMEngine(ConfigPtr config, StartSteps steps)
    : configManager_(std::move(config)),
      textReplacementFile_(configManager_->dataFilePath(std::string(kTextReplacementsFile))),
      calculator_(std::make_unique<Calculator>()),
      transliterator_(std::make_unique<MandarinTransliterator>()),
      learningQueue_(steps.learningExecutor ? *steps.learningExecutor : generalPool()) {
  engineStart_ = generalPool().submit([this, start = steps.startEngine] {
    std::string error = start(configManager_);
    // Locked only to store the text, so engineStartError() does not block while the decoder loads.
    MutexLock lock(startErrorMu_);
    engineStartError_ = std::move(error);
  });
  // The steps are copied into the job because the parameter is gone once the constructor returns.
  databaseStart_ = generalPool().submit([this, steps] { prepareDatabases(steps); });
}

ZanvoIMEngine::~ZanvoIMEngine() {
  waitForStart();
  finishLearning();
}

void ZanvoIMEngine::waitForStart() {
  if (engineStart_.valid()) engineStart_.wait();
  waitForDatabases();
}

void ZanvoIMEngine::waitForDatabases() {
  if (databaseStart_.valid()) databaseStart_.wait();
}

std::string ZanvoIMEngine::engineStartError() const {
  MutexLock lock(startErrorMu_);
  return engineStartError_;
}

std::string ZanvoIMEngine::startEngine(const ConfigPtr& config) {
  auto vocab = ResourceLocator::pathForResource("zvo.vocab", "bin");
  auto binLM = ResourceLocator::pathForResource("zvo", "binlm");
  auto pinyinDAT = ResourceLocator::pathForResource("zvo", "pydat");
  std::string error;
  if (!vocab || !binLM || !pinyinDAT) {
    error = "the decoder's data files (zvo.vocab.bin, zvo.binlm, zvo.pydat) are missing from " +
            ResourceLocator::resourceDir();
  } else {
    try {
      ZanvoEngine::initParallel(*vocab, *binLM, *pinyinDAT, config);
    } catch (const std::exception& e) {
      error = std::string("the decoder did not start: ") + e.what();
    }
  }
  if (!error.empty()) std::fprintf(stderr, "%s; candidates come without whole sentences\n", error.c_str());
  return error;
}

bool ZanvoIMEngine::seedCustomDatabase(const ConfigPtr& config) {
  const fs::path target = config->dataFilePath(kCustomDatabase);
  std::error_code error;
  // Answers true when the file is already there and false when its existence cannot be determined;
  // in neither case is anything copied.
  if (fs::exists(target, error) || error) return !error;
  auto source = ResourceLocator::pathForResource("custom", "db");
  if (!source) return false;
  fs::create_directories(target.parent_path(), error);
  // A flushed copy under a temporary name, renamed into place only while no
  // file is there: the user's file is never replaced, and a crash leaves no
  // half "custom.db".
  const std::string partial = temporaryCopyBeside(*source, target);
  if (partial.empty()) return false;
  if (renameIfAbsent(partial, target)) return true;
  // Reached when the rename failed, also because a "custom.db" appeared meanwhile; only the
  // temporary copy is removed.
  fs::remove(partial, error);
  return false;
}

void ZanvoIMEngine::prepareDatabases(const StartSteps& steps) {
  // The strategy (its character lists parsed from a property list) takes
  // longest; the seed and the links (which need the seed) run beside it.
  std::shared_ptr<Base> strategy;
  TaskGroup group;
  // The job writes a local variable by reference, so strategy may be read only after group.wait()
  // below.
  group.submit(generalPool(), [&] { strategy = makeStrategy(configManager_); });
  // The syllable tables are built on first use; here, not in the first key.
  PyString::s2i_dict();
  // A failed seed is only reported: the links, the strategy and the ready flag must still follow,
  // or queries would go on showing the waiting notice.
  try {
    steps.seedCustomDatabase(configManager_);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "engine start: %s\n", e.what());
  }
  ZEDatabase::shared().needsReloadDBLink(configManager_);
  ZEDatabase::shared().cleanCache();
  try {
    group.wait();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "engine start: %s\n", e.what());
  }
  std::shared_ptr<Base> none;
  // Installs only over null: a strategy that resetInputStrategy stored meanwhile was made for
  // newer settings and stays.
  if (strategy) inputDelegate_.compare_exchange_strong(none, strategy);
  // Comes last, so that whoever sees the flag set also sees the strategy and the new links. It is
  // raised even when making the strategy threw; inputDelegate() can then still be null.
  setDatabaseReady(true);
}

std::shared_ptr<Base> ZanvoIMEngine::makeStrategy(const ConfigPtr& config) {
  // The order decides: with quanPin on, code-table mode is not looked at, and code-table mode with
  // fourCode 0 falls through to Shuangpin.
  if (config->quanPin()) return std::make_shared<Quanpin>(config, KeyboardLayout::Qwerty);
  if (config->isCodeTableModeOn() && config->fourCode() > 0) {
    return std::make_shared<FourCode>(config, KeyboardLayout::Qwerty);
  }
  return std::make_shared<Shuangpin>(config, KeyboardLayout::Qwerty);
}

void ZanvoIMEngine::resetInputStrategy() {
  inputDelegate_.store(makeStrategy(configManager_));
  ZEDatabase::shared().cleanCache();
}

void ZanvoIMEngine::cleanCache() {
  inputBuffer_.clear();
  candidates_.clear();
  // The list and its keys go together; a list left behind could be taken for one made for the next
  // buffer.
  strategyList_.clear();
  strategyListKeys_.clear();
  learningOne_.reset();
  ZEDatabase::shared().cleanCache();
  outputScript_.clearCache();
  loadTextReplacements();
}

void ZanvoIMEngine::loadTextReplacements() {
  // No value keeps the map in force; an empty map, from a removed file or an empty list, replaces
  // it.
  if (auto replacements = textReplacementFile_.readIfChanged()) textReplacement_ = std::move(*replacements);
}

void ZanvoIMEngine::removeLastBufferCharacter() {
  // resize counts bytes, so the character's whole length is taken off: "a你" shrinks from 4 bytes
  // to 1.
  inputBuffer_.resize(inputBuffer_.size() - lastCharacter(inputBuffer_).size());
}

bool ZanvoIMEngine::isZFullSpellBuffer() const {
  return inputBuffer_.starts_with('z') && configManager_->zFullSpell() && !configManager_->quanPin();
}

std::string ZanvoIMEngine::convertOutputScript(const std::string& text) {
  // The settings are read on each call, so a switch applies at once, though a text cached under
  // another OpenCC kind keeps its old result until cleanCache.
  return outputScript_.convert(text, configManager_->s2t(), configManager_->s2tType());
}

}  // namespace zanvo
