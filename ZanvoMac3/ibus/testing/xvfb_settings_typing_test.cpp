// The settings program's side of typing on a virtual X server
// (scripts/with-xvfb) through a private IBus daemon (dbus-run-session): the
// settings program, made as the program makes it on the session bus, puts a
// scheme in force, edits one, exports the user dictionary or shows a pane
// while keys sent by xdotool type into a GTK entry (gtk_entry.py) through
// ZanvoMac3, which the daemon starts from the build's component file.
#include <signal.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QDBusConnection>
#include <QSettings>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ZanvoMac3/ibus/testing/our_engine.h"
#include "ZanvoMac3/ibus/testing/settings_program.h"
#include "ZanvoMac3/ibus/testing/xvfb_typing_support.h"
#include "ZanvoMac3Setting/dialogs/scripted_dialogs.h"
#include "ZanvoMac3Setting/panes/input_mode_model.h"
#include "ZanvoMac3Setting/panes/pages.h"
#include "ZanvoMac3Setting/panes/sec_pri_model.h"
#include "ZanvoMac3Setting/shell/content_container.h"
#include "ZanvoMac3Setting/shell/setting_app.h"
#include "ZanvoMac3Setting/shell/setting_context.h"
#include "config/setting_config_manager.h"
#include "engine/testing/test_env.h"
#include "engine/utils/plist_tool.h"
#include "platform/dbus_command_bus.h"
#include "platform/ibus/testing/ibus_client_process.h"
#include "tables/scheme_editor_model.h"
#include "tables/sqlite_db.h"
#include "tables/testing/scheme_files.h"

namespace zanvo {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ibus::testing::PrivateIBusDaemon;
using ibus::testing::runLoopUntil;
using typing_testing::App;
using typing_testing::run;
using typing_testing::startGtkEntry;
using typing_testing::xdotool;
using typing_testing::SettingsProgram;
using zanvo::testing::ourEngine;
using zanvo::testing::restartOurEngine;
using zanvo::testing::selectOurEngine;

// The tests' fixture: a GTK entry that has the focus and types through our
// engine (`entry`), and the settings program beside it.
class XvfbTypingTest : public typing_testing::XvfbTypingFixture {
 protected:
  // Starts the entry titled `name` (also its program's name) and selects
  // our engine in it.
  void startTyping(const std::string& name) {
    entry = startGtkEntry(name, name);
    ASSERT_TRUE(entry->says("ready")) << entry->output() << entry->errors();
    ASSERT_NO_FATAL_FAILURE(selectOurEngine(*daemon_));
  }
  // Replaces the program opened before, if any.
  SettingsProgram& openSettings(std::chrono::milliseconds schemeAnswerWait = SettingsProgram::kPatientWait) {
    settings_.reset();
    settings_ = std::make_unique<SettingsProgram>(daemon_->folder(), schemeAnswerWait);
    return *settings_;
  }

  std::unique_ptr<App> entry;

 private:
  std::unique_ptr<SettingsProgram> settings_;
};

// Settings changed in the settings program while the input method runs:
// the input-mode pane's model, made as the program makes it, on the session
// bus. The mode switched to 双拼 and 自然码 chosen; then 双拼方案 → 智能ABC
// and 重新载入; then a copy of 自然码 that the scheme editor saved, taken
// with 使用此方案. The next keys type with what was chosen: "ai" is 爱 (ai)
// in 自然码 and 之 (zhi) in 智能ABC.
TEST_F(XvfbTypingTest, ASchemeChangedInTheSettingsTypesFromTheNextKey) {
  ASSERT_NO_FATAL_FAILURE(startTyping("zanvo-scheme"));
  SettingsProgram& side = openSettings();
  ASSERT_TRUE(side.bus.isConnected());
  side.config.setSuperSP(false);  // no offer about it
  setting::InputModeModel pane(side.context);
  setting::ScriptedDialogs& dialogs = side.dialogs;
  const auto answered = [&](int count) { return side.answered(count); };
  std::string text;
  const auto type = [&](const char* keys, const std::string& word) {
    const size_t from = entry->mark();
    xdotool({"type", keys});
    xdotool({"key", "space"});
    text += word;
    return entry->says("text " + text, from);
  };

  pane.inputModeIndex.set(setting::InputModeModel::shuangpin);
  pane.selectedSpPlan.set("自然码");
  ASSERT_TRUE(answered(1)) << daemon_->output();
  EXPECT_TRUE(dialogs.shown().empty()) << dialogs.messages().join(" / ").toStdString() << " "
                                       << dialogs.shown()[0].alert.informative.toStdString();
  EXPECT_TRUE(type("ai", "爱")) << entry->output() << daemon_->output();

  pane.selectedSpPlan.set("智能ABC");
  pane.reloadButtonDidClick(setting::InputModeModel::reloadScheme);
  ASSERT_TRUE(runLoopUntil([&] { return !dialogs.shown().empty(); })) << daemon_->output();
  const auto said = [&] { return side.said(); };
  ASSERT_EQ(said(), "双拼方案已重新载入") << dialogs.shown()[0].alert.informative.toStdString();
  EXPECT_EQ(side.answers, 3) << "told when the reload's own command was answered";
  EXPECT_TRUE(type("ai", "之")) << entry->output() << daemon_->output();
  ASSERT_TRUE(dialogs.answer(0));

  tables::SchemeEditorModel editor(pane.keyMapsFolder(), {"自然码", "智能ABC"});
  editor.open("自然码");
  ASSERT_EQ(editor.save("", "自然码（我的）").error, "");
  pane.schemeSaved("自然码（我的）");
  ASSERT_EQ(dialogs.messages().back().toStdString(), "双拼方案“自然码（我的）”已保存");
  ASSERT_EQ(dialogs.shown().back().alert.buttons.value(1).toStdString(), "使用此方案");
  ASSERT_TRUE(dialogs.answer(1));
  ASSERT_TRUE(answered(4)) << daemon_->output();
  EXPECT_EQ(dialogs.shown().size(), 2u) << said();
  EXPECT_EQ(side.config.inputPlanName(), "自然码（我的）");
  EXPECT_TRUE(type("ai", "爱")) << entry->output() << daemon_->output();
}

// The text the entry says last after `from`, once it has said one other than
// `before`; none when it says none.
std::optional<std::string> nextText(App& entry, size_t from, const std::string& before) {
  std::optional<std::string> last;
  const auto said = [&] {
    const std::string out = entry.output().substr(std::min(from, entry.output().size()));
    last.reset();
    for (size_t at = ("\n" + out).find("\ntext "); at != std::string::npos; at = ("\n" + out).find("\ntext ", at + 1)) {
      const size_t end = out.find('\n', at);
      if (end == std::string::npos) break;  // not whole yet
      last = out.substr(at + 5, end - at - 5);
    }
    return last && *last != before;
  };
  if (!runLoopUntil(said)) return std::nullopt;
  return last;
}

// A scheme edited in the scheme editor under its own name: "hc" typed hao
// (c was ao), and a word chosen there twice came first; after c is changed
// to ai, "hc" types hai's first character, and once the edit is undone the
// learned word is first again (the user's words are kept).
TEST_F(XvfbTypingTest, AWordLearnedUnderAnEditedKeyIsNotFirstAfterTheEdit) {
  ASSERT_NO_FATAL_FAILURE(startTyping("zanvo-relearn"));
  SettingsProgram& side = openSettings();
  side.config.setSuperSP(false);  // no offer about it
  setting::InputModeModel pane(side.context);
  const fs::path keyMaps = pane.keyMapsFolder();
  zanvo::testing::writeFile(keyMaps / "我的.plist", zanvo::testing::readFile(keyMaps / "小鹳双拼.plist"));
  pane.inputModeIndex.set(setting::InputModeModel::shuangpin);
  pane.selectedSpPlan.set("我的");
  ASSERT_TRUE(side.answered(1)) << daemon_->output();
  ASSERT_TRUE(side.dialogs.shown().empty()) << side.said();

  std::string text;
  // "hc" and `key`; what it committed.
  const auto type = [&](const char* key) -> std::string {
    const size_t from = entry->mark();
    xdotool({"type", "hc"});
    xdotool({"key", key});
    const std::optional<std::string> now = nextText(*entry, from, text);
    if (!now || !now->starts_with(text)) return "<nothing>";
    std::string word = now->substr(text.size());
    text = *now;
    return word;
  };
  // The Weight of the user's word under "hc" in the scheme's table.
  const std::string userDb = side.config.paths().dataFolder() + "user.db";
  const auto weight = [&](const std::string& word) -> double {
    tables::SqliteDb db(userDb, tables::SqliteDb::Mode::readOnly);
    tables::SqliteStatement row = db.prepare("SELECT Weight FROM \"我的\" WHERE Py = 'hc' AND Word = ?");
    if (!row.isValid()) return -1;
    row.bind(1, word);
    return row.step() == tables::SqliteStatement::Step::row ? row.real(0) : -1;
  };

  // The second candidate, chosen twice: learned (a first choice is kept
  // with weight 0, offered from 1 on).
  const std::string second = type("2");
  ASSERT_NE(second, "<nothing>") << entry->output() << daemon_->output();
  ASSERT_EQ(type("2"), second);
  ASSERT_TRUE(runLoopUntil([&] { return weight(second) >= 1; })) << weight(second);
  ASSERT_EQ(type("space"), second) << "learned under hao";

  // The editor: c types ai, saved under the same name, which is in use.
  tables::SchemeEditorModel editor(keyMaps.string(), {"小鹳双拼"});
  const auto editC = [&](const std::string& finals) {
    editor.open("我的");
    const auto& keys = editor.alphaKeys();
    const int row = static_cast<int>(std::find(keys.begin(), keys.end(), "c") - keys.begin());
    ASSERT_LT(row, tables::SchemeEditorModel::kKeyRows);
    editor.editKeyCell(row, tables::SchemeEditorModel::yunColumn, finals);
    ASSERT_EQ(editor.save("", "我的").error, "");
    pane.schemeSaved("我的");
  };
  ASSERT_NO_FATAL_FAILURE(editC("ai"));
  ASSERT_TRUE(side.answered(2)) << daemon_->output();
  const std::string now = type("space");
  EXPECT_NE(now, second) << "still first after the key's meaning changed";
  EXPECT_EQ(now, "还");

  ASSERT_NO_FATAL_FAILURE(editC("ao"));
  ASSERT_TRUE(side.answered(3)) << daemon_->output();
  EXPECT_EQ(type("space"), second) << "the user's word came back with the meaning";
  EXPECT_GE(weight(second), 1) << "kept";
}

// A scheme file the input method cannot type with (empty, cut off, random
// bytes, one that maps no syllable) put through each way the settings
// program puts a scheme in force: 双拼方案, 重新载入 after the file in use
// broke, the editor's save of the scheme in use. None takes the place of
// the scheme in use: not in the saved settings, not in "spScheme.plist",
// not in the control; the user is told which file and why. After the input
// method's restart (the next login) the scheme in use still types, even
// with its own file broken since.
TEST_F(XvfbTypingTest, ABrokenSchemeNeverTakesThePlaceOfTheOneInUse) {
  ASSERT_NO_FATAL_FAILURE(startTyping("zanvo-broken-scheme"));
  SettingsProgram& side = openSettings();
  side.config.setSuperSP(false);  // no offer about it
  setting::InputModeModel pane(side.context);
  std::string text;
  const auto type = [&](const char* keys, const std::string& word) {
    const size_t from = entry->mark();
    xdotool({"type", keys});
    xdotool({"key", "space"});
    text += word;
    return entry->says("text " + text, from);
  };

  // The user's own copy of 自然码 is the scheme in use: "ai" is 爱.
  const fs::path keyMaps = pane.keyMapsFolder();
  const std::string mine = zanvo::testing::readFile(keyMaps / "自然码.plist");
  ASSERT_FALSE(mine.empty());
  zanvo::testing::writeFile(keyMaps / "我的.plist", mine);
  pane.inputModeIndex.set(setting::InputModeModel::shuangpin);
  pane.selectedSpPlan.set("我的");
  ASSERT_TRUE(side.answered(1)) << daemon_->output();
  ASSERT_TRUE(side.dialogs.shown().empty()) << side.said();
  EXPECT_TRUE(type("ai", "爱")) << entry->output() << daemon_->output();
  const std::string copy = side.activeCopy();
  ASSERT_EQ(copy, mine);

  const auto expectNothingChanged = [&](const std::string& file) {
    EXPECT_EQ(side.savedPlan(), "我的");
    EXPECT_EQ(side.activeCopy(), copy);
    EXPECT_EQ(pane.selectedSpPlan.get(), "我的") << "the control shows the scheme in use";
    ASSERT_EQ(side.dialogs.openSheets(), 1) << side.said();
    EXPECT_EQ(side.dialogs.shown().back().alert.message.toStdString(), "无法使用这个双拼方案");
    EXPECT_THAT(side.dialogs.shown().back().alert.informative.toStdString(), HasSubstr(file + " 不能用："));
    ASSERT_TRUE(side.dialogs.answer(0));
  };
  for (const auto& [what, bytes] : tables::testing::brokenSchemeFiles()) {
    SCOPED_TRACE(what);
    zanvo::testing::writeFile(keyMaps / "坏.plist", bytes);
    pane.selectedSpPlan.set("坏");
    expectNothingChanged("坏.plist");

    zanvo::testing::writeFile(keyMaps / "我的.plist", bytes);
    pane.reloadButtonDidClick(setting::InputModeModel::reloadScheme);
    expectNothingChanged("我的.plist");
    zanvo::testing::writeFile(keyMaps / "我的.plist", mine);
  }
  // The editor's 保存 of the scheme in use, emptied: nothing is written.
  tables::SchemeEditorModel editor(pane.keyMapsFolder(), {"自然码", "智能ABC"});
  editor.open("我的");
  editor.resetToNewScheme();
  const tables::SchemeEditorModel::SaveResult empty = editor.save("", "我的");
  EXPECT_EQ(empty.kind, tables::SchemeEditorModel::SaveResult::Kind::badValue);
  EXPECT_THAT(empty.error, HasSubstr("没有映射任何音节"));
  EXPECT_EQ(zanvo::testing::readFile(keyMaps / "我的.plist"), mine);
  EXPECT_EQ(side.answers, 1) << "the input method was told nothing";
  EXPECT_TRUE(type("ai", "爱")) << entry->output() << daemon_->output();

  // The next login, with the file in use broken by hand meanwhile: the
  // settings still name 我的, and the input method types with the copy of
  // it that was last applied.
  zanvo::testing::writeFile(keyMaps / "我的.plist", tables::testing::brokenSchemeFiles()[1].second);
  ASSERT_NO_FATAL_FAILURE(restartOurEngine(*daemon_));
  EXPECT_TRUE(type("ai", "爱")) << entry->output() << daemon_->output();
  EXPECT_TRUE(type("vs", "中")) << entry->output() << daemon_->output();
}

// A slow input method (stopped for longer than the settings program waits,
// as on a loaded machine): the warning that it did not answer says the
// program still waits, and its late answer replaces the warning with the
// truth; the scheme types.
TEST_F(XvfbTypingTest, ALateAnswerOfASlowInputMethodReplacesTheWarning) {
  ASSERT_NO_FATAL_FAILURE(startTyping("zanvo-slow"));
  {
    SettingsProgram& first = openSettings();
    first.config.setSuperSP(false);  // no offer about it
    setting::InputModeModel pane(first.context);
    pane.inputModeIndex.set(setting::InputModeModel::shuangpin);
    pane.selectedSpPlan.set("自然码");
    ASSERT_TRUE(first.answered(1)) << daemon_->output();
  }
  // Opened again with the program's own wait, which the stop outlasts.
  SettingsProgram& side = openSettings(setting::PlanReloadWatch::kTimeout);
  setting::InputModeModel pane(side.context);
  ASSERT_EQ(side.config.inputPlanName(), "自然码");

  // Stopped once it has done all it was asked: stopped mid-save, it would
  // hold the data folder and write its old settings after the new ones.
  ASSERT_TRUE(side.heard());
  const std::optional<pid_t> engine = ourEngine(*daemon_);
  ASSERT_TRUE(engine);
  ASSERT_EQ(::kill(*engine, SIGSTOP), 0);
  pane.selectedSpPlan.set("智能ABC");
  const bool warned = runLoopUntil([&] { return !side.dialogs.shown().empty(); });
  ::kill(*engine, SIGCONT);
  ASSERT_TRUE(warned);
  ASSERT_EQ(side.said(), "输入法没有回应");
  EXPECT_THAT(side.dialogs.shown()[0].alert.informative.toStdString(), HasSubstr("仍在等待"));

  ASSERT_TRUE(side.answered(1)) << daemon_->output();
  ASSERT_TRUE(runLoopUntil([&] { return side.dialogs.shown().size() == 2; })) << side.said();
  EXPECT_EQ(side.said(), "输入法没有回应 / 双拼方案“智能ABC”已生效");
  EXPECT_EQ(side.dialogs.openSheets(), 1) << "the warning was taken back";

  const size_t from = entry->mark();
  xdotool({"type", "ai"});
  xdotool({"key", "space"});
  EXPECT_TRUE(entry->says("text 之", from)) << entry->output() << daemon_->output();
}

// 安全与隐私 → 导出用户词库… and 导入用户词库…: while their choosers, and the
// question before the import, stay open, "nihao" and Space type 你好 in
// another window; the copy and the replace alone lock the input method out.
TEST_F(XvfbTypingTest, TypingGoesOnWhileAUserDictionaryChooserIsOpen) {
  ASSERT_NO_FATAL_FAILURE(startTyping("zanvo-user-dict"));
  SettingsProgram& settings = openSettings();
  setting::SecPriModel pane(settings.context, {});
  std::string text;
  const auto type = [&] {
    EXPECT_TRUE(settings.heard()) << daemon_->output();
    const size_t from = entry->mark();
    xdotool({"type", "nihao"});
    xdotool({"key", "space"});
    const std::string typed = "text " + text + "你好";
    const std::optional<std::string> said =
        entry->saysOneOf({typed, "text " + text + "坐等系统部署完毕……"}, from);
    text += "你好";
    return said == typed;
  };
  setting::ScriptedDialogs& dialogs = settings.dialogs;

  pane.gotoExportUserdict();
  ASSERT_EQ(dialogs.openPathChoosers(), 1);
  ASSERT_TRUE(type()) << entry->output() << daemon_->output();
  const fs::path exported = daemon_->folder() / "exported.db";
  ASSERT_TRUE(dialogs.answerPathChooser(QString::fromStdString(exported.string())));
  ASSERT_EQ(dialogs.messages().size(), 1);
  EXPECT_TRUE(dialogs.messages()[0] == "用户词库已导出" || dialogs.messages()[0] == "没有可导出的用户词库")
      << dialogs.messages()[0].toStdString();
  ASSERT_TRUE(dialogs.answer(0));
  dialogs.clear();
  ASSERT_TRUE(type()) << entry->output() << daemon_->output();

  const fs::path chosen = daemon_->folder() / "chosen.db";
  {
    tables::SqliteDb db(chosen.string(), tables::SqliteDb::Mode::readWriteCreate);
    ASSERT_TRUE(db.exec("CREATE TABLE Quanpin (Py TEXT NOT NULL, Word TEXT NOT NULL, Weight double NOT NULL, "
                        "New BOOL NOT NULL DEFAULT true)"))
        << db.error();
    ASSERT_TRUE(db.exec("INSERT INTO Quanpin (Py, Word, Weight) VALUES ('shurufa', '输入法', 1)")) << db.error();
  }
  pane.gotoImportUserdict();
  ASSERT_EQ(dialogs.openPathChoosers(), 1);
  ASSERT_TRUE(type()) << entry->output() << daemon_->output();
  ASSERT_TRUE(dialogs.answerPathChooser(QString::fromStdString(chosen.string())));
  ASSERT_EQ(dialogs.messages(), QStringList{"用“chosen.db”替换当前的用户词库？"});
  ASSERT_TRUE(type()) << "the question holds typing back: " << entry->output() << daemon_->output();
  ASSERT_TRUE(dialogs.answer(0));
  ASSERT_EQ(dialogs.messages().back().toStdString(), "用户词库已导入");
  ASSERT_TRUE(dialogs.answer(0));
  EXPECT_TRUE(type()) << entry->output() << daemon_->output();
  EXPECT_THAT(entry->output(), ::testing::Not(HasSubstr("坐等")));
}

// While the databases are closed the candidate list shows the waiting text
// in place of candidates: Space, a digit and Return type nothing and the
// letters stay; once the input method may use its databases again the same
// letters give their words.
TEST_F(XvfbTypingTest, TheWaitingTextIsNeverTyped) {
  ASSERT_NO_FATAL_FAILURE(startTyping("zanvo-waiting"));
  SettingsProgram& settings = openSettings();

  auto handshake = std::make_unique<DatabaseHandshake>(settings.config.sender(), DatabaseClosing::okThenReload);
  ASSERT_TRUE(settings.heard());
  size_t from = entry->mark();
  xdotool({"type", "nihao"});
  ASSERT_TRUE(entry->says("preedit nihao", from)) << entry->output() << daemon_->output();
  for (const char* key : {"space", "1", "Return"}) xdotool({"key", key});
  xdotool({"type", "a"});
  EXPECT_EQ(entry->saysOneOf({"preedit nihaoa", "preedit a"}, from), "preedit nihaoa")
      << entry->output() << daemon_->output();

  handshake->close();
  ASSERT_TRUE(settings.heard());
  from = entry->mark();
  xdotool({"key", "BackSpace"});
  EXPECT_TRUE(entry->says("preedit nihao", from)) << entry->output() << daemon_->output();
  xdotool({"key", "space"});
  EXPECT_TRUE(entry->says("text 你好", from)) << entry->output() << daemon_->output();
  EXPECT_THAT(entry->output(), ::testing::Not(HasSubstr("坐等")));
}

// 功能定制 shows what is in force: `;f` (the boot button #繁简切换) typed into
// a GTK entry switches traditional output, the next word comes as 學, and
// the settings program's 繁体输出 follows at once, also after another page
// was shown; `;f` again switches it back.
TEST_F(XvfbTypingTest, TheFunctionsPaneFollowsTheBootButtonsTraditionalSwitch) {
  ASSERT_NO_FATAL_FAILURE(startTyping("zanvo-traditional"));
  std::string text;
  // The keys in one go, as a quick typist: after a boot line the letters
  // may come before its commands had their turn on the input method's loop.
  const auto type = [&](const QStringList& keys, const std::string& word) {
    const size_t from = entry->mark();
    xdotool(QStringList{"key"} + keys);
    text += word;
    return entry->says("text " + text, from);
  };
  ASSERT_TRUE(type({"x", "u", "e", "space"}, "学")) << entry->output() << daemon_->output();

  // The settings program, opened at 功能定制 while the input method runs.
  SettingsProgram& settings = openSettings();
  ASSERT_TRUE(settings.bus.isConnected());
  setting::SettingApp app(settings.context, settings.bus, setting::defaultPages(), [] {});
  app.launch({});
  const auto traditional = [&]() -> QCheckBox* {
    QWidget* pane = app.window() ? app.window()->content()->currentShowingView() : nullptr;
    if (!pane) return nullptr;
    for (QCheckBox* box : pane->findChildren<QCheckBox*>()) {
      if (box->text() == "繁体输出") return box;
    }
    return nullptr;
  };
  app.window()->selectPage(1);  // 功能定制, as a click on the side list
  ASSERT_TRUE(runLoopUntil([&] { return traditional() != nullptr; }));
  ASSERT_FALSE(traditional()->isChecked());
  // Back to the entry, as a user clicks into it.
  const std::string window = run("xdotool", {"search", "--sync", "--onlyvisible", "--name", "zanvo-traditional"});
  xdotool({"windowfocus", "--sync", QString::fromStdString(window).trimmed()});

  ASSERT_TRUE(type({"semicolon", "f", "x", "u", "e", "space"}, "學")) << entry->output() << daemon_->output();
  EXPECT_TRUE(runLoopUntil([&] { return traditional() && traditional()->isChecked(); }))
      << "繁体输出 does not show what the input method put in force " << daemon_->output();
  EXPECT_TRUE(settings.config.s2t());
  fs::create_directories(fs::path(ZANVO_BUILD_DIR) / "screenshots");
  app.window()->grab().save(QString(ZANVO_BUILD_DIR) + "/screenshots/settings-functions-follow-s2t.png");

  app.window()->selectPage(0);
  ASSERT_TRUE(runLoopUntil([&] { return traditional() == nullptr; }));
  app.window()->selectPage(1);
  ASSERT_TRUE(runLoopUntil([&] { return traditional() != nullptr; }));
  EXPECT_TRUE(traditional()->isChecked()) << "the pane made again";

  xdotool({"windowfocus", "--sync", QString::fromStdString(window).trimmed()});
  ASSERT_TRUE(type({"semicolon", "f", "x", "u", "e", "space"}, "学")) << entry->output() << daemon_->output();
  EXPECT_TRUE(runLoopUntil([&] { return traditional() && !traditional()->isChecked(); }));
  EXPECT_TRUE(settings.dialogs.shown().empty()) << settings.said();
}

}  // namespace
}  // namespace zanvo
