// EngineSession: the input method's engine wrapper (ZanvoIMEngine) started
// on a data folder of the host's choice, for the test host and its
// benchmarks.
//
// start():
//   1. the data folder: the engine's and the configuration's data folder is
//      dataHome + "/ZanvoMac3/"; the input method's configuration is loaded
//      from there (defaults when there is no "config.plist"); a plan given
//      here is then set in memory (see input_plan.h), and the code table of
//      a code-table plan is made sure of (below);
//   2. the wrapper starts as in the input method: the decoder pool from the
//      three shipped files beside the "custom.db" seed, the strategy of the
//      plan and the reconnection of the database links;
//   3. unlike the input method, which shows candidates without the decoder's
//      part until the pool is built, start() waits for the pool, so that the
//      first query already has it. A pool that fails to start is reported in
//      takeNotes(); queries then go without the decoder's part.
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
class ConfigManager;
class ZanvoIMEngine;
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

  // The full candidate query of the input method for a buffer, its own
  // candidates included; the wrapper's composition is left as it was. An
  // empty buffer gives an empty list.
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

  ConfigManager& config() { return *config_; }
  // The wrapper: the composition (buffer, candidates, learning) the host
  // drives through Composition.
  ZanvoIMEngine& engine() { return *engine_; }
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

  std::shared_ptr<ConfigManager> config_;
  std::string dataFolder_;
  InputPlan plan_;
  std::unique_ptr<ZanvoIMEngine> engine_;
  std::vector<std::string> notes_;
  // The databases this session made, by file name: the table each holds.
  std::map<std::string, std::string> imported_;
};

}  // namespace zanvo::host

#endif  // ZANVO_TOOLS_HOST_ENGINE_SESSION_H_
