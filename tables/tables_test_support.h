// Fixtures shared by the table tests: a progress sink and a sheet that
// record what they are told, the shipped resources, and row dumps.
#ifndef ZANVO_TABLES_TABLES_TEST_SUPPORT_H_
#define ZANVO_TABLES_TABLES_TEST_SUPPORT_H_

#include <iconv.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/database/ze_database.h"
#include "engine/inputstrategy/four_code.h"
#include "engine/inputstrategy/strategy_database.h"
#include "engine/testing/fake_config.h"
#include "engine/testing/scoped_env.h"
#include "engine/testing/shipped_engine.h"
#include "engine/testing/sqlite_fixture.h"
#include "config/settings_command_receiver.h"
#include "tables/little_common.h"
#include "tables/progress_sink.h"

namespace zanvo::tables::testing {

using zanvo::testing::queryRows;
using zanvo::testing::readFile;
using zanvo::testing::Rows;
using zanvo::testing::runSql;
using zanvo::testing::ScratchDir;
using zanvo::testing::ScopedEnv;
using zanvo::testing::writeFile;

// Every call, in order, from whatever thread.
class RecordingProgress : public ProgressSink {
 public:
  void setValue(double v) override {
    std::lock_guard lock(mu_);
    state_.value = v;
  }
  void setMaximum(double m) override {
    std::lock_guard lock(mu_);
    state_.maximum = m;
  }
  void incrementBy(double d) override {
    std::lock_guard lock(mu_);
    state_.value += d;
    ++increments_;
  }
  void setText(const std::string& t) override {
    std::lock_guard lock(mu_);
    state_.text = t;
    texts_.push_back(t);
  }
  ProgressState state() const {
    std::lock_guard lock(mu_);
    return state_;
  }
  std::vector<std::string> texts() const {
    std::lock_guard lock(mu_);
    return texts_;
  }
  int increments() const {
    std::lock_guard lock(mu_);
    return increments_;
  }
  void reset() {
    std::lock_guard lock(mu_);
    state_ = {0, 0, ""};
    texts_.clear();
    increments_ = 0;
  }

 private:
  mutable std::mutex mu_;
  ProgressState state_{0, 0, ""};
  std::vector<std::string> texts_;
  int increments_ = 0;
};

class FakeSheet : public ProgressSheet {
 public:
  ProgressSink& progress() override { return sink; }
  void present() override { ++presented; }
  void dismiss() override { ++dismissed; }
  void enableDone() override { doneEnabled = true; }
  void setCancel(std::function<void()> f) override {
    cancel = std::move(f);
    if (cancel) ++cancelsOffered;
  }
  void reset() {
    sink.reset();
    presented = dismissed = cancelsOffered = 0;
    doneEnabled = false;
    cancel = {};
  }

  RecordingProgress sink;
  int presented = 0;
  int dismissed = 0;
  bool doneEnabled = false;
  std::function<void()> cancel;  // while a job that can stop runs
  int cancelsOffered = 0;
};

// `utf8` in another encoding, through iconv.
inline std::string encode(const std::string& utf8, const char* encoding) {
  iconv_t cd = iconv_open(encoding, "UTF-8");
  std::string out(utf8.size() * 4 + 8, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  const size_t converted = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  if (converted == static_cast<size_t>(-1)) throw std::runtime_error(std::string("cannot encode as ") + encoding);
  out.resize(out.size() - outLeft);
  return out;
}

// The build's resource folder (templates, the Wubi table).
inline std::filesystem::path resourceFile(const std::string& name) {
  return zanvo::testing::ShippedEngine::resources() / name;
}

inline const char* kWubiTable = "经典版 86 五笔.txt";

// CodeTable's rows as "Code|Table|Weight|typeof(Weight)", in insertion order.
inline std::vector<std::string> codeTableRows(const std::filesystem::path& db) {
  std::vector<std::string> out;
  for (const auto& r : queryRows(db, "SELECT Code, \"Table\", Weight, typeof(Weight) FROM CodeTable ORDER BY rowid")) {
    out.push_back(r[0] + "|" + r[1] + "|" + r[2] + "|" + r[3]);
  }
  return out;
}

inline bool hasCodeTableIndex(const std::filesystem::path& db) {
  return !queryRows(db, "SELECT name FROM sqlite_master WHERE name = 'CodeTable_index'").empty();
}

// The first candidate of each code, as the input method finds it in code-table
// mode once it has reopened the data folder below `dataHome`; "" for a code
// without one, and none when the databases do not open.
inline std::optional<std::vector<std::string>> firstCodeTableCandidates(const std::string& dataHome,
                                                                        const std::vector<std::string>& codes) {
  ScopedEnv home("XDG_DATA_HOME", dataHome);
  auto engineConfig = std::make_shared<zanvo::testing::FakeConfig>();
  engineConfig->isCodeTableModeOn_ = true;
  engineConfig->quanPin_ = false;
  engineConfig->fourCode_ = 1;
  ZEDatabase database;
  if (!database.needsReloadDBLink(engineConfig)) return std::nullopt;
  FourCode strategy(engineConfig, KeyboardLayout::Qwerty, std::make_shared<ZEDatabaseLookups>(database));
  std::vector<std::string> out;
  for (const std::string& code : codes) {
    CodeTableList found = strategy.getCandidates(code, false);
    out.push_back(found.empty() ? std::string() : found.front()->table);
  }
  return out;
}

// The input method's side of the database handshake: its receiver closes and
// reopens an engine database object as the commands say.
class EngineLinks : public SettingsCommandHandler {
 public:
  explicit EngineLinks(CommandBus& bus) : receiver_(bus, *this) {}
  void okToUse(bool ok) override { ready = ok; }
  void handle(SettingsCommand command) override {
    if (command == SettingsCommand::closeDatabase) database.closeDatabase();
    if (command == SettingsCommand::needsReloadDBLink) database.needsReloadDBLink(config);
  }
  bool accessTrusted() override { return true; }

  std::shared_ptr<zanvo::testing::FakeConfig> config = std::make_shared<zanvo::testing::FakeConfig>();
  ZEDatabase database;
  bool ready = true;

 private:
  SettingsCommandReceiver receiver_;
};

}  // namespace zanvo::tables::testing

#endif  // ZANVO_TABLES_TABLES_TEST_SUPPORT_H_
