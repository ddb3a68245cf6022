/*
 * Opens, hands out and closes the SQLite links behind the lookups and the learning writes. A
 * reload first closes the old links, then publishes a new translator and config, then opens the
 * files one by one, storing each link as soon as it is ready. Links, config, layout and translator
 * are guarded by stateMu_, and readers take copies so that no query has to run under that lock.
 * lifecycleMu_ keeps reloads, translator rebuilds and closes from overlapping. Locks are taken in
 * the order lifecycleMu_, writeMu_, stateMu_.
 */
#include "engine/database/ze_database.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "engine/constant/global.h"
#include "engine/database/data_folder.h"
#include "engine/database/database_file.h"
#include "engine/database/private_file.h"
#include "engine/double2pinyin.h"
#include "engine/utils/resource_locator.h"

namespace zanvo {
namespace {

bool fileExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// The resource folder's file for `fileName`, or none.
std::optional<std::string> bundlePath(const std::string& fileName) {
  // Splits at the last dot: "superJP.db" asks the locator for "superJP" of type "db". A name
  // without a dot, or with its only dot in front, gives none.
  const size_t dot = fileName.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  auto path = ResourceLocator::pathForResource(std::string_view(fileName).substr(0, dot),
                                               std::string_view(fileName).substr(dot + 1));
  if (path && fileExists(*path)) return path;
  return std::nullopt;
}

// Whether the file at `path` was damaged and is now out of the way.
bool setAsideWhenDamaged(const std::string& path) {
  // Any verdict but kDamaged leaves the file where it is. A failed move also answers false, so the
  // caller does not open the damaged file again.
  if (checkDatabaseFile(path) != DatabaseFileHealth::kDamaged) return false;
  auto aside = setDamagedFileAside(path);
  if (!aside) return false;
  std::fprintf(stderr, "[ZEDatabase] %s is damaged; moved to %s, starting a fresh one\n",
               path.c_str(), aside->c_str());
  return true;
}

}  // namespace

std::string_view tableName(KeyLoggerType type) {
  return type == KeyLoggerType::KEY ? "Key" : "Char";
}

const std::unordered_set<std::string>& thinkCharBlackList() {
  static const std::unordered_set<std::string> blackList = {"", " ", "\r", "\n", "\u2028"};
  return blackList;
}

ZEDatabase& ZEDatabase::shared() {
  static ZEDatabase* instance = new ZEDatabase();  // lives as long as the process
  return *instance;
}

ZEDatabase::ZEDatabase() = default;

ZEDatabase::~ZEDatabase() { closeDatabase(); }

// `fromBundle` counts only together with `readOnly`, and a file the resource folder lacks is then
// sought in the data folder. Null means only that a read-only file is missing; a writable file
// always gives a client, which may still be closed if opening failed.
ZEDatabase::Link ZEDatabase::getDatabase(const std::string& fileName, bool readOnly,
                                         bool fromBundle) {
  std::optional<std::string> path;
  if (readOnly && fromBundle) path = bundlePath(fileName);
  if (path) {
    // The build's own output: checked by size now, in full in the background.
    Link client = getSQLiteClient();
    client->openShipped(*path);
    return client;
  }
  path = zanvoDataFolder() + fileName;
  if (readOnly && !fileExists(*path)) return nullptr;
  Link client = getSQLiteClient();
  if (readOnly) {
    // The data folder's read-only files hold the user's words too (custom.db
    // as seeded or restored, the imported tables).
    keepDatabasePrivate(*path, false);
    client->open(*path, SQLiteOpenMode::READ_ONLY);
    return client;
  }
  // The error code overload keeps a failed directory creation from throwing; the open below then
  // decides.
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(*path).parent_path(), ec);
  client->open(*path, SQLiteOpenMode::READ_WRITE);
  // Only a file that is damaged is replaced; a busy one is left alone.
  if (!client->isOpen() && setAsideWhenDamaged(*path)) {
    client->open(*path, SQLiteOpenMode::READ_WRITE);
  }
  // The user's own files commit at most once per chosen candidate, off the
  // typing thread: each commit is worth a flush, so that a power cut or a
  // forced reboot loses no learned word (NORMAL leaves the log unflushed
  // until a checkpoint).
  client->execSQL("PRAGMA synchronous = FULL");
  return client;
}

ZEDatabase::OptionalLinks ZEDatabase::optionalLinks(const ZEConfigDelegate& config) {
  // Filled by position, so the order must match the fields of OptionalLinks. The extended
  // dictionary needs its own switch on and the database not disabled.
  return {config.isCodeTableModeOn(), config.isAssistCodeModeOn(), config.extendedDict() && !config.disableDatabase()};
}

// Does the reload itself, whatever the current state. True means that every wanted file was tried,
// even if some were not found; false means that an open threw, and the links stored before it stay
// in use. A null config leaves all links closed and still answers true.
bool ZEDatabase::needsReloadDBLink(ConfigPtr configManager) {
  MutexLock lifecycle(lifecycleMu_);
  closeDatabaseLocked();
  // Built before stateMu_ is taken: keyboardLayout() locks it too, and lookups then wait only for
  // the pointer swap.
  auto translator = std::make_shared<const Double2Pinyin>(configManager, keyboardLayout());
  {
    MutexLock lock(stateMu_);
    d2f_ = std::move(translator);
    config_ = configManager;
  }
  if (!configManager) return true;

  struct Step {
    std::string_view fileName;
    Link Links::*field;
    bool readOnly;
    bool fromBundle;
    bool wanted;
  };
  const ZEConfigDelegate& c = *configManager;
  const OptionalLinks wanted = optionalLinks(c);
  // The order matters, because an exception ends the loop: the writable files come first and the
  // bundled ones last. The t9dict link has no step here, so after a reload it stays empty until
  // setT9dictQueue() is called.
  const Step steps[] = {
      {Global::kThinkDBName, &Links::think, false, false, true},
      {Global::kUserDBName, &Links::user, false, false, true},
      {Global::kKeysDBName, &Links::keyLogger, false, false, true},
      {Global::kCustomCodeTableDBName, &Links::custom, true, false, true},
      {Global::kCodeTableDBName, &Links::mainCodeTable, true, false, wanted.mainCodeTable},
      {Global::kAssistDBName, &Links::assist, true, false, wanted.assist},
      {Global::kExtendedDBName, &Links::extended, true, false, wanted.extended},
      {Global::kSuperJPDBName, &Links::superJP, true, true, true},
      {Global::kEnglishDBName, &Links::english, true, true, true},
      {Global::kSmartHintDBName, &Links::smartHint, true, true, true},
      {Global::kEmojiDBName, &Links::emoji, true, true, true},
  };
  for (const Step& step : steps) {
    if (!step.wanted) continue;
    const std::string name(step.fileName);
    Link opened;
    try {
      opened = getDatabase(name, step.readOnly, step.fromBundle);
    } catch (const std::runtime_error& e) {
      std::fprintf(stderr, "[ZEDatabase] %s; %s and the files after it stay closed\n", e.what(),
                   name.c_str());
      return false;
    }
    if (!opened) {
      std::fprintf(stderr, "[ZEDatabase] %s not found; its lookups stay empty\n", name.c_str());
    }
    // A missing file stores a null link, so users of a link must check for null.
    setLink(step.field, std::move(opened));
  }
  return true;
}

bool ZEDatabase::reloadTranslator() {
  MutexLock lifecycle(lifecycleMu_);
  ConfigPtr config;
  KeyboardLayout layout;
  {
    MutexLock lock(stateMu_);
    // closeDatabase() drops the translator but keeps the config, so after a close this answers
    // false.
    if (!d2f_ || !config_) return false;
    config = config_;
    layout = keyboardLayout_;
  }
  auto translator = std::make_shared<const Double2Pinyin>(config, layout);
  // lifecycleMu_ is still held from the top; without it a close could run between the two state
  // locks and this line would bring a translator back.
  MutexLock lock(stateMu_);
  d2f_ = std::move(translator);
  return true;
}

void ZEDatabase::closeDatabase() {
  MutexLock lifecycle(lifecycleMu_);
  closeDatabaseLocked();
}

// The caller holds lifecycleMu_. Config, keyboard layout and cached answers survive.
void ZEDatabase::closeDatabaseLocked() {
  Links dropped;
  {
    // A learning write under way finishes first; later ones find no link.
    MutexLock writes(writeMu_);
    MutexLock lock(stateMu_);
    d2f_.reset();
    // Empties all links in one step under the lock; the closing below runs after both locks are
    // released, so a slow close does not hold up readers.
    dropped = std::exchange(links_, Links{});
  }
  // A statement running on another thread keeps its connection until it
  // ends; the client refuses every later one.
  for (Link* client :
       {&dropped.mainCodeTable, &dropped.superJP, &dropped.extended, &dropped.english,
        &dropped.smartHint, &dropped.emoji, &dropped.assist, &dropped.custom, &dropped.keyLogger,
        &dropped.user, &dropped.think, &dropped.t9dict}) {
    // A link left out of this list would only be released, not closed, and a thread with a copy
    // could go on using it.
    if (*client) (*client)->close();
  }
}

void ZEDatabase::cleanCache() { cache_.clear(); }

void ZEDatabase::setQueryDelay(int64_t delayMs) { setDebugQueryDelay(delayMs); }

std::vector<std::string> ZEDatabase::openLinks() const {
  Links snapshot;
  {
    MutexLock lock(stateMu_);
    // Works on a copy, so that isOpen() is called without holding stateMu_.
    snapshot = links_;
  }
  const std::pair<Link Links::*, std::string_view> order[] = {
      {&Links::think, Global::kThinkDBName},
      {&Links::user, Global::kUserDBName},
      {&Links::keyLogger, Global::kKeysDBName},
      {&Links::custom, Global::kCustomCodeTableDBName},
      {&Links::mainCodeTable, Global::kCodeTableDBName},
      {&Links::assist, Global::kAssistDBName},
      {&Links::extended, Global::kExtendedDBName},
      {&Links::superJP, Global::kSuperJPDBName},
      {&Links::english, Global::kEnglishDBName},
      {&Links::smartHint, Global::kSmartHintDBName},
      {&Links::emoji, Global::kEmojiDBName},
      {&Links::t9dict, "<nine-key dictionary>"},
  };
  std::vector<std::string> names;
  for (const auto& [field, name] : order) {
    const Link& client = snapshot.*field;
    // A link can be present yet closed, as when a writable file could not be opened.
    if (client && client->isOpen()) names.emplace_back(name);
  }
  return names;
}

ZEDatabase::Link ZEDatabase::link(Link Links::*field) const {
  MutexLock lock(stateMu_);
  return links_.*field;
}

// The link being replaced is released, not closed; copies already handed out stay usable.
void ZEDatabase::setLink(Link Links::*field, Link link) {
  MutexLock lock(stateMu_);
  links_.*field = std::move(link);
}

ZEDatabase::ConfigPtr ZEDatabase::config() const {
  MutexLock lock(stateMu_);
  return config_;
}

ZEDatabase::ConfigPtr ZEDatabase::configManager() const { return config(); }

// Only stores the config: open links stay as they are, and the translator keeps the config it was
// built with until reloadTranslator() or a reload.
void ZEDatabase::setConfigManager(ConfigPtr config) {
  MutexLock lock(stateMu_);
  config_ = std::move(config);
}

KeyboardLayout ZEDatabase::keyboardLayout() const {
  MutexLock lock(stateMu_);
  return keyboardLayout_;
}

// Takes effect when the next translator is built.
void ZEDatabase::setKeyboardLayout(KeyboardLayout layout) {
  MutexLock lock(stateMu_);
  keyboardLayout_ = layout;
}

ZEDatabase::TranslatorPtr ZEDatabase::d2f() const {
  MutexLock lock(stateMu_);
  return d2f_;
}

void ZEDatabase::setD2f(TranslatorPtr translator) {
  MutexLock lock(stateMu_);
  d2f_ = std::move(translator);
}

ZEDatabase::Link ZEDatabase::keyLoggerDBQueue() const { return link(&Links::keyLogger); }
void ZEDatabase::setKeyLoggerDBQueue(Link link) { setLink(&Links::keyLogger, std::move(link)); }
ZEDatabase::Link ZEDatabase::userDBQueue() const { return link(&Links::user); }
void ZEDatabase::setUserDBQueue(Link link) { setLink(&Links::user, std::move(link)); }
ZEDatabase::Link ZEDatabase::thinkDBQueue() const { return link(&Links::think); }
void ZEDatabase::setThinkDBQueue(Link link) { setLink(&Links::think, std::move(link)); }
ZEDatabase::Link ZEDatabase::t9dictQueue() const { return link(&Links::t9dict); }
void ZEDatabase::setT9dictQueue(Link link) { setLink(&Links::t9dict, std::move(link)); }

}  // namespace zanvo
