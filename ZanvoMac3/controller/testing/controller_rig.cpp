/*
 * Assembles the whole input method in one process and takes it apart again. The constructor works
 * from the bottom up: the data folder, the settings, the engine, the key logger, the candidate
 * windows, the table of services, and last the server with its first client. Later parts hold
 * plain pointers into earlier ones, so the destructor releases them in the opposite direction. It
 * then clears the database and engine state shared by the process, so that the next rig does not
 * inherit it.
 */
#include "engine/zanvo_engine.h"

#include "ZanvoMac3/controller/testing/controller_rig.h"

#include <filesystem>

#include <QLabel>

#include "ZanvoMac3/candidates/candidate_controller.h"
#include "ZanvoMac3/core/key_logger.h"
#include "engine/database/data_folder.h"
#include "engine/database/ze_database.h"

namespace zanvo::testing {

ControllerRig::ControllerRig(RigOptions options) : options_(std::move(options)) {
  // Set before the settings and the engine are created, so that a lookup made while they start
  // finds this home. The lambda owns a copy of the path.
  setApplicationSupportLookup([base = options_.paths.dataHome]() -> std::optional<std::string> { return base; });
  std::filesystem::create_directories(options_.paths.dataFolder());
  // The boot-button list is read at once instead of 0.5 s after each load.
  config_ = ConfigManager::create(options_.paths, [](std::chrono::milliseconds, std::function<void()> job) { job(); });
  if (options_.configure) options_.configure(*config_);

  ZanvoIMEngine::StartSteps steps;
  // Without the decoder its start step is replaced by one that returns at once; otherwise the
  // wrapper's default step stays in place.
  if (!options_.decoder) steps.startEngine = [](const ZanvoIMEngine::ConfigPtr&) { return std::string(); };
  if (options_.learningExecutor) steps.learningExecutor = options_.learningExecutor;
  engine_ = std::make_unique<ZanvoIMEngine>(config_, std::move(steps));
  engine_->waitForStart();
  keyLogger_ = std::make_unique<KeyLogger>(config_, ZEDatabase::shared(),
                                           [] { return std::chrono::system_clock::now(); });
  engine_->setKeyLogger(keyLogger_.get());
  defaults_ = std::make_unique<UserDefaults>(options_.paths.dataHome + "/" + UserDefaults::kFileName);

  windowEngine_ = std::make_unique<WindowEngine>(*engine_);
  windowContext_.config = config_.get();
  windowContext_.screens = &screens_;
  windowContext_.screenReader = &screenReader_;
  windowContext_.queue = &queue_;
  windowContext_.measurer = &measurer_;
  windowContext_.engine = windowEngine_.get();
  windowContext_.listener = &listener_;
  window_ = std::make_unique<candidates::CandidateBarHolder>(windowContext_);

  // These are pointers to the rig's own members, filled in before the controller factory below
  // receives the context.
  context_.engine = engine_.get();
  context_.window = window_.get();
  context_.windowContext = &windowContext_;
  context_.defaults = defaults_.get();
  context_.keyLogger = keyLogger_.get();
  context_.sound = &sound_;
  context_.modeDisplay = &modeDisplay_;
  context_.touchBar = &touchBar_;
  context_.tracker = &tracker_;
  context_.windowKeys = &windowKeys_;
  context_.notifications = &notifications_;
  context_.state.inputSourceSelected = true;
  context_.executorFactory = [this](std::weak_ptr<ZanvoController>) {
    // Every executor made here writes to the rig's one call log, which keeps the order across
    // controllers.
    return std::make_shared<RecordingShortcutExecutor>(calls_);
  };

  server_ = std::make_unique<ImServer>("ZanvoMac_4_Connection", ZanvoController::kOwnProgramName,
                                       ZanvoController::factory(context_));
  client_ = std::make_unique<TestClient>(*server_, options_.programName, &queue_);
  client_->focusIn();
}

ControllerRig::~ControllerRig() {
  client_.reset();
  server_.reset();
  window_.reset();
  // Pending learning writes are waited for while the engine and the database are still there to
  // take them.
  engine_->finishLearning();
  // The engine was given a plain pointer to the key logger, which is a member and so is destroyed
  // only after this body.
  engine_.reset();
  // The home's folder goes after the rig: the saves the keys, the menu and
  // the touch bar asked for are written first.
  config_->waitForSaves();
  ZEDatabase::shared().closeDatabase();
  // Without the settings, as in a fresh process: the settings object ends
  // with the rig instead of living on in the shared database object.
  ZEDatabase::shared().setConfigManager(nullptr);
  ZEDatabase::shared().cleanCache();
  ZanvoEngine::reset();
  setApplicationSupportLookup({});
}

// The cast is unchecked: it relies on the server's factory being ZanvoController's own.
ZanvoController& ControllerRig::controller() { return static_cast<ZanvoController&>(client_->controller()); }

std::vector<std::string> ControllerRig::visibleTexts() {
  std::vector<std::string> texts;
  for (const auto& cell : window_->visibleCandidateCells()) texts.push_back(cell.candidateContent.toStdString());
  return texts;
}

std::string ControllerRig::bufferLine() {
  // The text is empty when the bar in use is not a CandidateController or has no buffer field.
  auto* bar = dynamic_cast<candidates::CandidateController*>(&window_->activeBar());
  return bar && bar->bufferField() ? bar->bufferField()->text().toStdString() : std::string();
}

std::unique_ptr<TestClient> ControllerRig::newClient(const std::string& programName) {
  // The caller owns this client and must release it before the rig, whose server and queue it
  // uses. Unlike the first client it is not focused here.
  return std::make_unique<TestClient>(*server_, programName, &queue_);
}

}  // namespace zanvo::testing
