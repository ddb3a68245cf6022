// EngineSession: the engine started and driven the way the input method
// drives it, for the test host and its benchmarks.
//
// start():
//   1. the data folder: the engine's and the configuration's data folder is
//      dataHome + "/ZanvoMac3/"; the configuration is loaded from there
//      (defaults when there is no "config.plist"); a plan given here is then
//      set in memory (see input_plan.h);
//   2. the decoder pool starts on a thread of its own from the three shipped
//      files (initParallel, pool and beam from the configuration's
//      performance mode) while the calling thread seeds "custom.db" into the
//      data folder when it is absent, makes sure the code table of a
//      code-table plan exists, reconnects the database links and creates the
//      strategy of the plan;
//   3. unlike the input method, which shows candidates without the decoder's
//      part until the pool is built, start() waits for the pool, so that the
//      first query already has it. A pool that fails to start is reported in
//      warnings(); queries then go without the decoder's part.
//
// The code table of a code-table plan: when the data folder has no
// "mainCodeTable.database", the plan's shipped text table is imported into
// one; an existing one is the user's and is used as it is, unless this
// session imported it for another plan. The assist table, when the setup
// names one (a shipped one, for a double-pinyin plan), is set in the
// configuration (memory only) and imported into "assist.database" the same
// way.
//
// Thread-safety: one thread drives a session. The engine's own threads only
// read the configuration.
#ifndef ZANVO_TOOLS_HOST_ENGINE_SESSION_H_
#define ZANVO_TOOLS_HOST_ENGINE_SESSION_H_

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/constant/code_table.h"
#include "tools/host/input_plan.h"

namespace zanvo {
class Base;
class InputMethodConfigManager;
}  // namespace zanvo

namespace zanvo::host {

struct SessionSetup {
  std::string dataHome;      // base of the data folder (like XDG_DATA_HOME)
  std::string documentsDir;  // the user's documents folder
  std::optional<InputPlan> plan;
  std::optional<std::string> assist;  // a shipped assist table's name
};

class EngineSession {
 public:
  // Throws std::runtime_error when the data folder cannot be made or the
  // code table of a code-table plan or the assist table cannot be imported.
  static std::unique_ptr<EngineSession> start(const SessionSetup& setup);
  ~EngineSession();
  EngineSession(const EngineSession&) = delete;
  EngineSession& operator=(const EngineSession&) = delete;

  // The full candidate query of the input method for a buffer: the
  // strategy's list; an empty buffer clears the strategy's candidate cache
  // and gives an empty list.
  CodeTableList query(const std::string& buffer);
  // Empties the database's lookup caches, as the end of a composition does.
  void cleanCache();
  // The decoder's best whole sentence for the keys (double pinyin read
  // through the scheme's translator first); empty when nothing decodes, no
  // decoder is free or the plan has no pinyin.
  std::string sentence(std::string_view keys);

  const InputPlan& plan() const { return plan_; }
  // Sets the plan, reconnects the database links and makes its strategy.
  // Throws like start() for a code table that cannot be imported.
  void setPlan(const InputPlan& plan);

  InputMethodConfigManager& config() { return *config_; }
  const std::string& dataFolder() const { return dataFolder_; }
  bool decoderReady() const;
  // What start() and setPlan() had to say (a pool that did not start, a code
  // table imported), oldest first; takeNotes() empties the list.
  std::vector<std::string> takeNotes();

 private:
  EngineSession() = default;
  void prepareCodeTable();
  void prepareAssistTable(const std::string& name);
  // Imports the resource table `name` into the data folder's `database`
  // unless the user's own database is there, and notes it.
  void importTable(const std::string& name, const std::string& database, bool assist);
  void resetInputStrategy();

  std::shared_ptr<InputMethodConfigManager> config_;
  std::string dataFolder_;
  InputPlan plan_;
  std::unique_ptr<Base> strategy_;
  std::vector<std::string> notes_;
  // The databases this session made, by file name: the table each holds.
  std::map<std::string, std::string> imported_;
};

// Copies the resource "custom.db" into `dataFolder` when no file is there.
// False when the copy failed (the engine then finds no custom phrases).
bool seedCustomDatabase(const std::string& dataFolder);

}  // namespace zanvo::host

#endif  // ZANVO_TOOLS_HOST_ENGINE_SESSION_H_
