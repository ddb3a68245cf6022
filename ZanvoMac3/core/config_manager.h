// ConfigManager: the input method's one settings object. It is the engine's
// ZEConfigDelegate (through InputMethodConfigManager) and is handed, as one
// std::shared_ptr, to the engine start, every strategy and ZEDatabase.
//
// Beyond the shared model it keeps two maps that "config.plist" does not hold,
// and re-reads both after every load (migrateStartingMode):
//   inputPlanMap       the double-pinyin scheme of the current plan, read at
//                      once from the document folder's
//                      "KeyMaps/" + inputPlanName + ".plist" (the name may
//                      name a subfolder there, as the settings program lists
//                      them), or, when the user has no file of that name,
//                      from the shipped scheme inputPlanName + ".plist" of
//                      the resources. Taken only when it passes the settings
//                      program's own check (tables::readUsableSchemeFile: a
//                      2.0 scheme whose values are pinyin and that types at
//                      least one syllable); anything else keeps the map in
//                      force, and the read says why. With none in force yet
//                      (at the start), the data folder's "spScheme.plist",
//                      the copy of the scheme the settings program last
//                      applied, stands in when it passes the same check,
//                      else the built-in scheme (the default plan's shipped
//                      one). The console says so once: a line is not
//                      repeated while the fault stays the same. The folder
//                      comes from documentFolder(), which changes no setting.
//   shortCutInputDic   the boot-button map, key -> macro line; the 54-entry
//                      default until a file was read. Read kBootButtonDelay
//                      after the load, off the calling thread, from the
//                      document folder's "BootButtons/" + bootButtonName. A
//                      dictionary replaces the map whole (an empty one empties
//                      it); a missing or unreadable file keeps it. A read that
//                      a newer load overtook is dropped.
// inputPlanName and bootButtonName may come from a cloud restore: a value that
// does not name a file inside its folder (pathInside: not "." or "..", no
// control characters, no link out of the folder; a scheme name is one plain
// file name, a boot-button name may lie in a subfolder, "sub/mine.plist", as
// the settings program lists them) is not used; the map stays and a console
// line says why (for a scheme also the read's answer).
//
// A save that changed what "config.plist" holds (compared with the file as
// the last load read it, or the last announced save) calls the announcer,
// which the program sets to say "configSaved" to the settings program. The
// save a load makes (migrateStartingMode) announces only what it changed, so
// that a load the settings program asked for is not echoed back.
//
// Saves the main thread asks for (a menu choice, a boot line) go through
// saveConfigSoon(): the thread that handles keys never waits on a file nor
// on the settings program's turn on the data folder. They run one after
// another on a saver thread of this object, each writing what memory holds
// when it starts, so none is lost and a later one never writes older values
// than an earlier one. A load (or the program's end, waitForSaves) waits for
// the saves asked for before it: a load over values not yet written would
// put the file's older ones back.
//
// Thread-safety: as BaseConfigManager; both maps are swapped whole, so a
// reader on any thread sees the old map or the new one. The announcer runs
// on the saving thread.
#ifndef ZANVO_ZANVOMAC3_CORE_CONFIG_MANAGER_H_
#define ZANVO_ZANVOMAC3_CORE_CONFIG_MANAGER_H_

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "base/mutex.h"
#include "config/input_method_config_manager.h"

namespace zanvo {

class Executor;
class MainQueue;

class ConfigManager : public InputMethodConfigManager, public std::enable_shared_from_this<ConfigManager> {
 public:
  // Runs a job once, `delay` from now, on a thread that is not the caller's.
  using RunLater = std::function<void(std::chrono::milliseconds delay, std::function<void()> job)>;
  using BootButtonMap = PlistDict;

  static constexpr std::chrono::milliseconds kBootButtonDelay{500};

  // The data folder made when missing, every default set, then the stored
  // configuration loaded (which schedules the first boot-button read through
  // `runLater`; a new user's load saves the first files at once).
  static std::shared_ptr<ConfigManager> create(PlatformPaths paths, RunLater runLater);
  // Ends the saves asked for, then the saver thread.
  ~ConfigManager() override;
  // The process's instance: the user's folders, the delayed reads timed by
  // the main queue and run on the general pool. Created on first use, which
  // must come after the program installed its main queue. Its saves wait
  // ZANVO_SAVE_TURN_LIMIT_MS for their turn when that is set (for tests).
  static const std::shared_ptr<ConfigManager>& shared();
  // A RunLater whose delay is a job of `queue` that hands the work to `pool`.
  static RunLater delayedOnPool(MainQueue& queue, Executor& pool);

  // The boot-button map in force.
  std::shared_ptr<const BootButtonMap> shortCutInputDic() const { return shortCutInputDic_.load(); }
  // The 54 entries in force before any file was read.
  static const BootButtonMap& defaultShortCutInputDic();

  // The base migration, then the scheme map, then the delayed boot-button read.
  void migrateStartingMode() override;

  // What a read of the scheme found.
  struct SchemeRead {
    std::string plan;   // inputPlanName at the read
    std::string error;  // why the map in force was kept (Chinese, for the
                        // settings program's user); empty: the map read now
                        // is in force
  };
  // The scheme of the current plan, read now on the calling thread.
  SchemeRead reloadSchemeMap();

  // saveConfig() on the saver thread, after every save asked for before.
  void saveConfigSoon();
  // Returns once every save asked for before the call has ended.
  void waitForSaves();
  // After the saves asked for before it.
  void loadConfig() override;

  // Called after each save that changed "config.plist"; none: nothing said.
  void setSaveAnnouncer(std::function<void()> announce);
  void configDidSave() override;

 private:
  ConfigManager(PlatformPaths paths, RunLater runLater);
  void runSaves();
  // The delayed read of the load numbered `load`.
  void readBootButtons(uint64_t load);
  // At a start on a scheme file that cannot be used: the data folder's
  // "spScheme.plist" in force when it passes the check, else the built-in
  // scheme. Says which, for the console line.
  std::string useFallbackScheme();
  // Writes `line` to the console unless it was the last line said about the
  // scheme: a load repeats a fault, the console says it once.
  void sayOnce(const std::string& line);

  RunLater runLater_;
  std::atomic<std::shared_ptr<const BootButtonMap>> shortCutInputDic_;
  std::atomic<uint64_t> loads_{0};
  // Makes "is this read still the newest?" and its swap one step.
  Mutex bootButtonSwapMu_;
  // "config.plist" as last loaded or announced, and who hears a change.
  Mutex announceMu_;
  PlistDict announced_ GUARDED_BY(announceMu_);
  std::function<void()> announcer_ GUARDED_BY(announceMu_);
  Mutex saidMu_;
  std::string said_ GUARDED_BY(saidMu_);
  // The saver: saves asked for and ended, counted.
  Mutex saveMu_;
  CondVar saveCv_;
  uint64_t savesAsked_ GUARDED_BY(saveMu_) = 0;
  uint64_t savesEnded_ GUARDED_BY(saveMu_) = 0;
  bool stopSaver_ GUARDED_BY(saveMu_) = false;
  std::thread saver_ GUARDED_BY(saveMu_);
};

}  // namespace zanvo

#endif  // ZANVO_ZANVOMAC3_CORE_CONFIG_MANAGER_H_
