// The settings program's test fixture: a scratch home (data folder and
// documents folder), the configuration on an in-process bus that records
// every command, scripted dialogs, a recording workspace, a manual main
// queue, the registry of sheets, the real table operations run inline, the
// program's own preferences in a scratch file, and an embedded cloud store
// in the scratch folder (opened when a pane first asks).
#ifndef ZANVO_ZANVOMAC3SETTING_TESTING_SETTING_TEST_SUPPORT_H_
#define ZANVO_ZANVOMAC3SETTING_TESTING_SETTING_TEST_SUPPORT_H_

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QEvent>
#include <QSettings>

#include "ZanvoMac3Setting/cloudui/cloud_access.h"
#include "ZanvoMac3Setting/dialogs/scripted_dialogs.h"
#include "ZanvoMac3Setting/shell/setting_context.h"
#include "config/settings_command_receiver.h"
#include "engine/testing/scoped_env.h"
#include "engine/testing/shipped_engine.h"
#include "engine/testing/test_env.h"
#include "engine/utils/plist_tool.h"
#include "platform/imhost/manual_main_queue.h"
#include "platform/in_process_command_bus.h"
#include "tables/main_thread.h"

namespace zanvo::setting::testing {

using Words = std::vector<std::string>;

// A resource folder of its own holding only the two empty table templates:
// no built-in scheme or table gets copied into the document folder.
class TemplatesOnly {
 public:
  TemplatesOnly() : env_("ZANVO_RESOURCES", dir_.path().string()) {
    for (const char* name : {"codetable.database", "assist.database"}) {
      std::filesystem::copy_file(zanvo::testing::ShippedEngine::resources() / name, dir_.path() / name);
    }
  }
  const std::filesystem::path& path() const { return dir_.path(); }

 private:
  zanvo::testing::ScratchDir dir_;
  zanvo::testing::ScopedEnv env_;
};

// The input method's end of the channel (the real receiver) on a fixture's
// bus, for tests of what the input method answers: "needReloadPlan" is
// answered with the plan the settings name (or `plan`) and `error`. A silent
// one hears nothing. Lives as long as the bus it listens on.
class AnsweringInputMethod : public SettingsCommandHandler {
 public:
  AnsweringInputMethod(CommandBus& bus, ConfigManager& settings, bool silent = false)
      : silent(silent), settings_(settings) {
    bus.subscribe(std::string(kInputMethodChannel), [this](const BusMessage& m) {
      if (!this->silent) receiver_.receive(m);
    });
    own_.subscribe(std::string(kSettingsReplyChannel), [&bus](const BusMessage& m) { bus.post(m); });
  }
  void okToUse(bool) override {}
  void handle(SettingsCommand) override {}
  PlanReload reloadPlan() override { return {plan.empty() ? settings_.inputPlanName() : plan, error}; }
  bool accessTrusted() override { return true; }

  bool silent = false;
  std::string plan;
  std::string error;

 private:
  ConfigManager& settings_;
  InProcessCommandBus own_;
  SettingsCommandReceiver receiver_{own_, *this};
};

class SettingFixture {
 public:
  SettingFixture()
      : userDefaults(QString::fromStdString(dir.file("ZanvoMac3Setting.ini")), QSettings::IniFormat),
        context{config, dialogs, workspace, queue, editors, tables, userDefaults, appearance, &cloud} {
    std::filesystem::create_directories(paths.dataFolder());
    std::filesystem::create_directories(documentFolder());
  }
  // Panes switched away are deleted later; they hold the context, so they go
  // before it does (a page left alive would hear about this folder's removal).
  ~SettingFixture() {
    if (QCoreApplication::instance()) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  std::filesystem::path documentFolder() const { return std::filesystem::path(paths.documentsDir) / "赞沃输入法"; }
  std::filesystem::path dataFile(const std::string& name) const {
    return std::filesystem::path(paths.dataFolder()) / name;
  }
  void writeDocument(const std::string& name, std::string_view text) const {
    std::filesystem::create_directories((documentFolder() / name).parent_path());
    zanvo::testing::writeFile(documentFolder() / name, text);
  }
  // The commands posted to the input method, in order.
  Words commands() const { return bus.postedObjects(std::string(kInputMethodChannel)); }
  size_t count(const std::string& word) const {
    const Words all = commands();
    return static_cast<size_t>(std::count(all.begin(), all.end(), word));
  }
  // "config.plist" as saved.
  PlistDict saved() const { return getPlistTool()->readPlistDict(dataFile("config.plist").string()); }

  zanvo::testing::ScratchDir dir;
  PlatformPaths paths{dir.file("data"), dir.file("Documents")};
  InProcessCommandBus bus;
  ConfigManager config{paths, bus};
  ScriptedDialogs dialogs;
  desk::FakeWorkspace workspace;
  ManualMainQueue queue;
  EditorRegistry editors;
  tables::InlineMainThread main;
  LittleCommonOperations tables{config, config.sender(), main, queue, [](std::function<void()> job) { job(); }};
  QSettings userDefaults;
  desk::FixedAppearance appearance;
  CloudAccess cloud{[this] { return CloudContainer::openLocal(dir.file("cloud")); }};
  SettingContext context;
};

}  // namespace zanvo::setting::testing

#endif  // ZANVO_ZANVOMAC3SETTING_TESTING_SETTING_TEST_SUPPORT_H_
