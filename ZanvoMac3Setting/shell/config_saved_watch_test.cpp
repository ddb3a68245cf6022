#include "ZanvoMac3Setting/shell/config_saved_watch.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>
#include <memory>

#include <gtest/gtest.h>

#include "ZanvoMac3Setting/panes/bindings.h"
#include "ZanvoMac3Setting/panes/function_setting_view.h"
#include "ZanvoMac3Setting/panes/input_mode_view.h"
#include "ZanvoMac3Setting/testing/setting_test_support.h"

namespace zanvo::setting {
namespace {

class ConfigSavedWatchTest : public ::testing::Test, public testing::SettingFixture {
 protected:
  ConfigSavedWatchTest() {
    // As the settings program leaves the files: every setting written.
    config.loadConfig();
    config.saveConfig();
    inputMethod.loadConfig();
    bus.clearPosted();
  }

  // The input method saves a change of its own and says so.
  void inputMethodSaves(const std::function<void(ConfigManager&)>& change) {
    change(inputMethod);
    inputMethod.saveConfig();
    bus.post(BusMessage{std::string(kSettingsReplyChannel), std::string(kConfigSavedReply), {}});
    queue.runPending();
  }
  static QAbstractButton* button(QWidget& pane, const QString& title) {
    for (QAbstractButton* b : pane.findChildren<QAbstractButton*>()) {
      if (b->text() == title) return b;
    }
    ADD_FAILURE() << "no button " << title.toStdString();
    return nullptr;
  }
  static QCheckBox* box(QWidget& pane, const QString& title) {
    for (QCheckBox* b : pane.findChildren<QCheckBox*>()) {
      if (b->text() == title) return b;
    }
    ADD_FAILURE() << "no check box " << title.toStdString();
    return nullptr;
  }

  // The input method's configuration object, over the same files.
  InProcessCommandBus inputMethodBus;
  ConfigManager inputMethod{paths, inputMethodBus};
  ConfigSavedWatch watch{bus, queue, config};
};

// 繁体输出 switched by the input method (#繁简切换) shows in 功能定制 at
// once, and in a pane made afresh; the reload sends nothing back.
TEST_F(ConfigSavedWatchTest, ThePaneShowsWhatTheInputMethodSaved) {
  auto pane = std::make_unique<FunctionSettingView>(context);
  pane->show();
  ASSERT_FALSE(box(*pane, "繁体输出")->isChecked());

  inputMethodSaves([](ConfigManager& c) { c.setS2t(true); });
  EXPECT_TRUE(box(*pane, "繁体输出")->isChecked());
  EXPECT_TRUE(config.s2t());
  EXPECT_EQ(watch.reloads(), 1);
  EXPECT_TRUE(commands().empty()) << "the reload is not echoed to the input method: " << commands().front();
  EXPECT_EQ(saved().at("S2T"), PlistValue(true));

  pane = std::make_unique<FunctionSettingView>(context);
  EXPECT_TRUE(box(*pane, "繁体输出")->isChecked()) << "a pane made afresh";

  // Several saves in a row: one reload.
  inputMethodSaves([](ConfigManager& c) { c.setS2t(false); });
  bus.post(BusMessage{std::string(kSettingsReplyChannel), std::string(kConfigSavedReply), {}});
  bus.post(BusMessage{std::string(kSettingsReplyChannel), std::string(kConfigSavedReply), {}});
  queue.runPending();
  EXPECT_FALSE(box(*pane, "繁体输出")->isChecked());
  EXPECT_EQ(watch.reloads(), 2);
  EXPECT_TRUE(commands().empty());
}

// The input mode the input method's own menu switched shows in 输入模式; a
// save of another setting leaves the mode chosen in the pane shown.
TEST_F(ConfigSavedWatchTest, TheModePaneShowsTheModeTheInputMethodSwitched) {
  testing::TemplatesOnly resources;
  config.setSuperSP(true);  // no offer on the way to 全拼
  config.saveConfig();
  auto pane = std::make_unique<InputModeView>(context);
  pane->show();
  auto mode = [&](const char* title) { return button(*pane, QString::fromUtf8(title))->isChecked(); };
  ASSERT_TRUE(mode("全拼"));

  // The input method works on what it loaded after the pane's last save.
  inputMethodSaves([](ConfigManager& c) {
    c.loadConfig();
    c.setQuanPin(false);
    c.setDisableDatabase(true);
  });
  EXPECT_TRUE(mode("五笔（码表）")) << "the pane kept the mode it had read";
  EXPECT_EQ(pane->model().inputModeIndex.get(), InputModeModel::mabiao);

  button(*pane, "全拼")->click();
  button(*pane, "专家")->click();
  ASSERT_EQ(pane->model().inputModeIndex.get(), InputModeModel::expert);
  inputMethodSaves([](ConfigManager& c) {
    c.loadConfig();
    c.setS2t(true);
  });
  EXPECT_TRUE(mode("专家")) << "a save of another setting changed the mode shown";

  bus.clearPosted();
  inputMethodSaves([](ConfigManager& c) {
    c.loadConfig();
    c.setQuanPin(false);
    c.setCodeTableVersion(-1);
  });
  EXPECT_TRUE(mode("双拼"));
  EXPECT_EQ(pane->model().inputModeIndex.get(), InputModeModel::shuangpin);
  EXPECT_TRUE(commands().empty()) << "showing the mode switched it again: " << commands().front();
}

// A field the user is typing in keeps the typing when the input method's
// change is heard; ending the edit stores the user's text.
TEST_F(ConfigSavedWatchTest, TheTypingInAFieldIsKept) {
  Bindable<std::string> maskKey(
      "maskKey", [this] { return config.maskKey(); },
      [this](const std::string& key) {
        config.setMaskKey(key);
        config.saveConfig();
      });
  QWidget window;  // goes first: its fields end their edit as they go
  auto* field = new QLineEdit(&window);
  auto* other = new QLineEdit(&window);
  bindLineEdit(field, maskKey);
  bindLineEdit(other, maskKey);
  window.show();
  QApplication::setActiveWindow(&window);
  field->setFocus();
  ASSERT_TRUE(field->hasFocus());
  field->selectAll();
  QTest::keyClicks(field, "q");

  inputMethodSaves([](ConfigManager& c) { c.setMaskKey("z"); });
  EXPECT_EQ(field->text(), "q") << "the typing stays";
  EXPECT_EQ(other->text(), "z") << "a field nobody types in follows";
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(config.maskKey(), "q");
  EXPECT_EQ(saved().at("MaskKey"), PlistValue("q"));
  EXPECT_EQ(other->text(), "q");
}

}  // namespace
}  // namespace zanvo::setting
