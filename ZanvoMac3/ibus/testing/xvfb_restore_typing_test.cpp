// A backup restored through the backups pane's model while the input method
// runs (a private IBus daemon under scripts/with-xvfb; keys sent by xdotool
// into a GTK entry). Each backup was made on another computer whose table
// text or scheme was gone, so the backup left it out with a word; it is
// restored on a fresh home, and on one where 输入模式 was opened once (the
// shipped texts copied into the document folder). The restore's alert says
// what it did, and the next keys type with what it says, also after the
// input method's restart (the next login).
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ZanvoMac3/ibus/testing/our_engine.h"
#include "ZanvoMac3/ibus/testing/settings_program.h"
#include "ZanvoMac3/ibus/testing/xvfb_typing_support.h"
#include "ZanvoMac3Setting/backup/backup_model.h"
#include "ZanvoMac3Setting/backup/backup_record.h"
#include "ZanvoMac3Setting/backup/restore_plan.h"
#include "ZanvoMac3Setting/panes/input_mode_model.h"
#include "cloud/cloud_container.h"
#include "cloud/testing/blocking.h"
#include "engine/testing/test_env.h"
#include "engine/utils/plist_tool.h"
#include "tables/sqlite_db.h"
#include "tables/little_common.h"
#include "tables/progress_sink.h"
#include "tables/testing/scheme_files.h"

namespace zanvo {
namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::HasSubstr;
using typing_testing::App;
using typing_testing::runLoopUntil;
using typing_testing::SettingsProgram;
using typing_testing::startGtkEntry;
using typing_testing::xdotool;
using zanvo::testing::restartOurEngine;
using zanvo::testing::selectOurEngine;

// What a computer that restored the backup has afterwards.
struct After {
  const char* keys;         // typed, then Space
  const char* typed;        // what they type
  const char* says;         // in the restore's alert
  const char* codeTable;    // CodeTableName
  const char* assistTable;  // AssistPlanName
  const char* mode;         // the input mode, as the menu names it
};

struct Case {
  const char* what;
  PlistDict settings;         // the other computer's settings
  const char* backupLeftOut;  // what its backup said it left out
  After fresh;                // on a fresh home
  After used;                 // on a home where 输入模式 was opened once
};

const Case kCases[] = {
    {"the main table's text gone",
     {{"QuanPin", false}, {"DisableDatabase", true}, {"CodeTableVersion", int32_t{0}},
      {"CodeTableName", "经典版 86 五笔"}},
     "码表文件 “经典版 86 五笔.txt” 不在文档文件夹中",
     {"nihao", "你好", "备份中的输入模式“五笔（码表）”要用主码表，也没有恢复，输入模式仍是“全拼”", "不使用主码表",
      "不使用辅码", "全拼"},
     {"wqvb", "你好", "已导入这台电脑上的“经典版 86 五笔.txt”", "经典版 86 五笔", "不使用辅码", "五笔（码表）"}},
    {"the assist table's text gone",
     {{"QuanPin", false}, {"DisableDatabase", false}, {"InputPlanName", "自然码"},
      {"AssistPlanName", "自然码辅码"}, {"AssistCodePlanVersion", int32_t{0}}},
     "码表文件 “AssistCodes/自然码辅码.txt” 不在文档文件夹中",
     {"ai", "爱", "备份中的辅码设置没有恢复，仍不使用辅码", "不使用主码表", "不使用辅码", "双拼"},
     {"ai", "爱", "已导入这台电脑上的“AssistCodes/自然码辅码.txt”", "不使用主码表", "自然码辅码", "双拼"}},
    {"the scheme gone",
     {{"QuanPin", false}, {"DisableDatabase", false}, {"InputPlanName", "我的方案"}},
     "“KeyMaps/我的方案.plist” 不在文档文件夹中",
     {"ai", "之", "正在使用的双拼方案仍是“智能ABC”", "不使用主码表", "不使用辅码", "双拼"},
     {"ai", "之", "正在使用的双拼方案仍是“智能ABC”", "不使用主码表", "不使用辅码", "双拼"}},
};

// The progress sheet: whether Done was offered and the last text it was
// told (the imports tell it from their threads).
class Sheet : public tables::ProgressSheet, public tables::ProgressSink {
 public:
  tables::ProgressSink& progress() override { return *this; }
  void present() override {}
  void dismiss() override {}
  void enableDone() override { doneEnabled = true; }
  void setValue(double) override {}
  void setMaximum(double) override {}
  void incrementBy(double) override {}
  void setText(const std::string& text) override {
    std::lock_guard lock(mu_);
    text_ = text;
  }
  std::string text() const {
    std::lock_guard lock(mu_);
    return text_;
  }

  bool doneEnabled = false;  // main thread

 private:
  mutable std::mutex mu_;
  std::string text_;
};

class XvfbRestoreTypingTest : public typing_testing::XvfbTypingFixture {
 protected:
  // A backup of the other computer's folders, saved in the store; what it
  // said it left out.
  std::vector<std::string> backUpTheOtherComputer(const PlistDict& settings) {
    const zanvo::testing::ScratchDir other;
    const PlatformPaths paths{other.file("data"), other.file("Documents")};
    fs::create_directories(paths.dataFolder());
    const std::string documents = paths.documentsDir + "/赞沃输入法/";
    fs::create_directories(documents);
    PlistDict config = settings;
    config["SuperSP"] = false;
    EXPECT_TRUE(getPlistTool()->writePlist(paths.dataFolder() + "config.plist", PlistValue(config)));
    EXPECT_TRUE(getPlistTool()->writePlist(paths.dataFolder() + "silence.plist",
                                           PlistValue(PlistDict{{"org.example.app", "App"}})));
    setting::SnapshotFolder snapshot;
    std::vector<std::string> leftOut;
    CloudRecord record = setting::collectBackupRecord("换电脑", {paths.dataFolder(), documents},
                                                      setting::BackupVariant::pane(), snapshot.path(), nullptr, &leftOut);
    auto saved = zanvo::testing::saveNow(store_->privateDatabase(), std::move(record));
    EXPECT_TRUE(saved) << saved.error().describe();
    return leftOut;
  }

  // This computer: the daemon's fresh home, the entry typing through our
  // engine, the settings program beside it.
  void startThisComputer(const std::string& title) {
    side_.reset();
    entry_.reset();
    ASSERT_NO_FATAL_FAILURE(startDaemon());
    entry_ = startGtkEntry(title, title);
    ASSERT_TRUE(entry_->says("ready")) << entry_->output() << entry_->errors();
    ASSERT_NO_FATAL_FAILURE(selectOurEngine(*daemon_));
    text_.clear();
    side_ = std::make_unique<SettingsProgram>(daemon_->folder());
  }

  // The backup restored through the pane's model, confirmed; the alert that
  // says it was restored, once every table it imports is in place.
  std::string restore() {
    SettingsProgram& side = *side_;
    sheet_.doneEnabled = false;
    auto imports = std::make_shared<std::atomic<int>>(0);
    auto imported = std::make_shared<int>(0);
    // Each import's completion is on the main queue before the job ends:
    // what the job posts after it comes after the completion's commands.
    setting::Dispatch countedImports = [imports, imported](std::function<void()> job) {
      ++*imports;
      setting::runOnNewThread([job = std::move(job), imported] {
        job();
        mainQueue().post([imported] { ++*imported; });
      });
    };
    setting::BackupServices services{side.config,
                                     side.dialogs,
                                     mainQueue(),
                                     store_->privateDatabase(),
                                     [] { return true; },
                                     setting::runOnNewThread,
                                     countedImports,
                                     {},
                                     [] { return static_cast<QWidget*>(nullptr); },
                                     true};
    setting::BackupModel model(services, setting::BackupVariant::pane(), [this]() -> tables::ProgressSheet* {
      return &sheet_;
    });
    model.listBackups();
    EXPECT_TRUE(runLoopUntil([&] { return !model.loading(); }));
    if (model.rowCount() != 1) return "no backup listed";
    side.dialogs.script({0, {}});  // the question before a restore
    model.recover(0);
    EXPECT_TRUE(runLoopUntil([&] { return side.dialogs.openSheets() == 1 || sheet_.doneEnabled; })) << side.said();
    // A whole shipped table is imported; slow under a sanitizer.
    EXPECT_TRUE(runLoopUntil([&] { return *imported == imports->load(); }, 10 * 60 * 1000));
    EXPECT_FALSE(sheet_.doneEnabled) << sheet_.text();
    EXPECT_TRUE(side.heard()) << "the input method heard the restore's commands";
    if (side.dialogs.shown().size() != 2) return side.said();
    const std::string said = side.said() + ": " + side.dialogs.shown().back().alert.informative.toStdString();
    side.dialogs.answer(0);
    return said;
  }

  // Types `keys` and Space; whether the entry then shows what it had and
  // `word`.
  bool type(const std::string& keys, const std::string& word) {
    const size_t from = entry_->mark();
    xdotool({"type", QString::fromStdString(keys)});
    xdotool({"key", "space"});
    text_ += word;
    return entry_->says("text " + text_, from);
  }

  int64_t assistRows() const {
    tables::SqliteDb db(side_->config.paths().dataFolder() + "assist.database", tables::SqliteDb::Mode::readOnly);
    tables::SqliteStatement count = db.prepare("SELECT count(*) FROM TableCode");
    return count.isValid() && count.step() == tables::SqliteStatement::Step::row ? count.integer(0) : -1;
  }

  std::string modeName() const {
    const setting::ConfigManager& c = side_->config;
    return setting::inputModeName({"", "", "", "", "", "", c.quanPin(), c.disableDatabase(), c.codeTableVersion(),
                                   c.assistCodePlanVersion()});
  }

  zanvo::testing::ScratchDir storeFolder_;
  std::unique_ptr<CloudContainer> store_ = CloudContainer::openLocal(storeFolder_.file("store"));
  std::unique_ptr<App> entry_;
  std::unique_ptr<SettingsProgram> side_;
  Sheet sheet_;
  std::string text_;
};

TEST_F(XvfbRestoreTypingTest, WhatABackupLeftOutLeavesTheTypingAsTheAlertSays) {
  int computers = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    CloudQuery backups;
    backups.recordType = setting::backup_fields::kRecordType;
    auto listed = zanvo::testing::queryNow(store_->privateDatabase(), backups);
    ASSERT_TRUE(listed) << listed.error().describe();
    for (const CloudRecord& old : listed->records) {
      ASSERT_TRUE(zanvo::testing::removeNow(store_->privateDatabase(), old.recordName()));
    }
    const std::vector<std::string> leftOut = backUpTheOtherComputer(c.settings);
    ASSERT_EQ(leftOut.size(), 1u);
    EXPECT_THAT(leftOut[0], HasSubstr(c.backupLeftOut));

    for (const bool used : {false, true}) {
      SCOPED_TRACE(used ? "a home that opened 输入模式" : "a fresh home");
      const After& after = used ? c.used : c.fresh;
      ASSERT_NO_FATAL_FAILURE(startThisComputer("zanvo-restore-" + std::to_string(++computers)));
      EXPECT_TRUE(type("nihao", "你好")) << entry_->output() << daemon_->output();
      if (used) {
        setting::InputModeModel pane(side_->context);  // copies the shipped texts
      }

      const std::string said = restore();
      EXPECT_THAT(said, AllOf(HasSubstr("备份已恢复，但有文件没有恢复"), HasSubstr(after.says)));
      EXPECT_EQ(side_->config.codeTableName(), after.codeTable);
      EXPECT_EQ(side_->config.assistPlanName(), after.assistTable);
      EXPECT_EQ(modeName(), after.mode);
      EXPECT_EQ(side_->config.silenceDict(), (StringMap{{"org.example.app", "App"}})) << "the rest came back";
      if (std::string(after.assistTable) != "不使用辅码") {
        EXPECT_GT(assistRows(), 0) << "the input method has a database for the assist table it shows";
      }
      EXPECT_TRUE(type(after.keys, after.typed)) << said << entry_->output() << daemon_->output();
      ASSERT_NO_FATAL_FAILURE(restartOurEngine(*daemon_));
      EXPECT_TRUE(type(after.keys, after.typed)) << "after a restart\n" << entry_->output() << daemon_->output();
    }
  }
}

}  // namespace
}  // namespace zanvo
