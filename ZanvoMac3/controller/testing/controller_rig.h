// ControllerRig: the input method in one process, for tests, benchmarks and
// the helper process of the durability tests: the settings of a home folder,
// the engine wrapper on the shipped data, the key road's controller behind a
// server, the real candidate windows on one 1280 x 1024 screen, recording
// services and one TestClient, all on a manual main queue. The program must
// run a QApplication (offscreen for tests: QT_QPA_PLATFORM=offscreen).
//
//   ControllerRig rig({.paths = home.paths});
//   rig.client().type("nihao ");
//   rig.client().text();  // "你好"
//
// The controllers' services are the program's own where they need no
// desktop (the window keys, the modifier tracker and its notifications,
// with this input method selected), behind recorders; the others only
// record. The tap is fed by hand: modifierTracker().tapEvent(...).
//
// The engine's data folder is the home's; the rig sets the engine's lookup
// of it while it lives and leaves the engine's shared state (links, decoder
// pool, no settings) as a fresh process has it when it ends. Its end waits
// for the saves asked for, and its settings object ends with it: the home
// may go right after. One rig at a time.
//
// Thread-safety: the test's thread is the main thread.
#ifndef ZANVO_ZANVOMAC3_CONTROLLER_TESTING_CONTROLLER_RIG_H_
#define ZANVO_ZANVOMAC3_CONTROLLER_TESTING_CONTROLLER_RIG_H_

#include <functional>
#include <memory>
#include <string>

#include "ZanvoMac3/candidates/candidate_bar_holder.h"
#include "ZanvoMac3/candidates/candidate_context.h"
#include "ZanvoMac3/candidates/text_measurer.h"
#include "ZanvoMac3/controller/controller_context.h"
#include "ZanvoMac3/controller/modifier_tracker.h"
#include "ZanvoMac3/controller/testing/recording_seams.h"
#include "ZanvoMac3/controller/window_keys.h"
#include "ZanvoMac3/controller/window_engine.h"
#include "platform/desk/screen_reader.h"
#include "platform/desk/screens.h"
#include "ZanvoMac3/controller/zanvo_controller.h"
#include "ZanvoMac3/core/config_manager.h"
#include "ZanvoMac3/core/zanvo_im_engine.h"
#include "platform/imhost/im_server.h"
#include "platform/imhost/manual_main_queue.h"
#include "platform/imhost/notification_center.h"
#include "platform/imhost/test_client.h"
#include "platform/imhost/user_defaults.h"
#include "platform/platform_paths.h"

namespace zanvo {
class Executor;
class KeyLogger;
}  // namespace zanvo

namespace zanvo::testing {

struct RigOptions {
  PlatformPaths paths;
  // Changes the settings (in memory) before the engine starts.
  std::function<void(ConfigManager&)> configure;
  // Without the decoder pool the candidates lack the decoder's words.
  bool decoder = true;
  // Where the learning writes run; absent: the general pool.
  Executor* learningExecutor = nullptr;
  // The client's program name.
  std::string programName = TestClient::kDefaultProgramName;
};

class ControllerRig {
 public:
  explicit ControllerRig(RigOptions options);
  ~ControllerRig();
  ControllerRig(const ControllerRig&) = delete;
  ControllerRig& operator=(const ControllerRig&) = delete;

  ManualMainQueue& queue() { return queue_; }
  ConfigManager& config() { return *config_; }
  ZanvoIMEngine& engine() { return *engine_; }
  candidates::CandidateBarHolder& window() { return *window_; }
  desk::FixedScreenReader& screenReader() { return screenReader_; }
  // The texts of the window's current page.
  std::vector<std::string> visibleTexts();
  // Whether the temporary lettered window exists.
  bool temporaryBar() { return window_->temporaryBar() != nullptr; }
  // The buffer line inside the window in use.
  std::string bufferLine();
  // How often a window was shown.
  int shows() const { return listener_.shows; }
  ControllerContext& context() { return context_; }
  ImServer& server() { return *server_; }
  TestClient& client() { return *client_; }
  // The client's controller.
  ZanvoController& controller();
  UserDefaults& defaults() { return *defaults_; }
  RecordingWindowKeys& windowKeys() { return windowKeys_; }
  ModifierFlagsTracker& modifierTracker() { return modifierTracker_; }
  NotificationCenter& notifications() { return notifications_; }
  KeyLogger& keyLogger() { return *keyLogger_; }
  // Every call of the recording services, in order.
  CallLog& calls() { return calls_; }

  // Another client of the same server (for focus changes).
  std::unique_ptr<TestClient> newClient(const std::string& programName);

  // The data folder's file `name`.
  std::string dataFile(const std::string& name) const { return options_.paths.dataFolder() + name; }

 private:
  RigOptions options_;
  ManualMainQueue queue_;
  ScopedMainQueue installed_{queue_};
  std::shared_ptr<ConfigManager> config_;
  std::unique_ptr<ZanvoIMEngine> engine_;
  std::unique_ptr<UserDefaults> defaults_;
  std::unique_ptr<KeyLogger> keyLogger_;
  CallLog calls_;
  RecordingSound sound_{calls_};
  RecordingModeDisplay modeDisplay_{calls_};
  RecordingTouchBar touchBar_{calls_};
  NotificationCenter notifications_;
  CandidateWindowKeys windowRules_;
  RecordingWindowKeys windowKeys_{calls_, windowRules_};
  // Counts the windows' shows.
  struct Listener final : candidates::CandidateWindowListener {
    void showTouchBar(candidates::CandidateBar&) override { ++shows; }
    void showWindowCandidates(candidates::CandidateBar&) override {}
    void showSmartHints() override {}
    int shows = 0;
  };
  desk::FixedScreens screens_{{{0, 0, 1280, 1024}}, {640, 512}};
  desk::FixedScreenReader screenReader_;
  candidates::QtTextMeasurer measurer_;
  std::unique_ptr<WindowEngine> windowEngine_;
  Listener listener_;
  candidates::CandidateContext windowContext_;
  std::unique_ptr<candidates::CandidateBarHolder> window_;
  ControllerContext context_;
  ModifierFlagsTracker modifierTracker_{context_};
  RecordingTracker tracker_{calls_, modifierTracker_};
  std::unique_ptr<ImServer> server_;
  std::unique_ptr<TestClient> client_;
};

}  // namespace zanvo::testing

#endif  // ZANVO_ZANVOMAC3_CONTROLLER_TESTING_CONTROLLER_RIG_H_
