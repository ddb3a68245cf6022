#include "ZanvoMac3Setting/backup/back_up_controller_view.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ZanvoMac3Setting/backup/testing/backup_test_support.h"
#include "ZanvoMac3Setting/cloudui/cloud_cover.h"
#include "ZanvoMac3Setting/editors/built_in_sheets.h"
#include "ZanvoMac3Setting/exchange/zv_cloud_controller_view.h"
#include "ZanvoMac3Setting/shell/content_container.h"
#include "ZanvoMac3Setting/shell/setting_window.h"
#include "cloud/account_file.h"

namespace zanvo::setting {
namespace {

// Lets Qt lay out and show what changed.
void settle() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

class BackUpControllerViewTest : public ::testing::Test, public testing::BackupWorld {
 protected:
  BackUpControllerViewTest() {
    registerBuiltInSheets(editors);
    writeDict("config.plist", {{"AssistPlanName", "不使用辅码"}, {"CodeTableName", "不使用主码表"}});
  }
  BackUpControllerView* showPane() {
    area.resize(700, 500);
    auto* pane = new BackUpControllerView(context, services());
    area.setWidgetResizable(true);
    area.setWidget(pane);
    area.show();
    pumpUntil([&] { return !pane->model().loading(); });
    return pane;
  }
  QPushButton* button(BackUpControllerView* pane, const char* name) {
    return pane->findChild<QPushButton*>(QString::fromUtf8(name));
  }

  QScrollArea area;
};

TEST_F(BackUpControllerViewTest, ShowsTheBackupsInItsBox) {
  saveBackup("一");
  saveBackup("二");
  BackUpControllerView* pane = showPane();
  QTableWidget* table = pane->tableView();
  ASSERT_EQ(table->rowCount(), 2);
  EXPECT_EQ(table->horizontalHeaderItem(0)->text(), "日期");
  EXPECT_EQ(table->horizontalHeaderItem(1)->text(), "来源设备");
  EXPECT_EQ(table->horizontalHeaderItem(2)->text(), "备注");
  EXPECT_EQ(table->item(0, 1)->text(), "Linux");
  EXPECT_FALSE(table->isSortingEnabled());
  EXPECT_FALSE(pane->loadingLine()->isVisibleTo(pane));
  EXPECT_EQ(pane->cover(), nullptr);

  pane->model().listBackups();
  EXPECT_EQ(table->rowCount(), 0) << "empty while a query runs";
  EXPECT_TRUE(pane->loadingLine()->isVisibleTo(pane));
  pumpUntil([&] { return !pane->model().loading(); });
  EXPECT_EQ(table->rowCount(), 2);
}

TEST_F(BackUpControllerViewTest, TheLayoutPassFillsTheScrollAreaLessItsInset) {
  BackUpControllerView* pane = showPane();
  settle();
  const int viewport = area.viewport()->height();
  EXPECT_EQ(pane->height(), viewport - BackUpControllerView::kScrollInset);
  EXPECT_EQ(pane->backupBox()->geometry(), QRect(0, 10, pane->width(), pane->height() - 10));
  area.resize(700, 640);
  settle();
  EXPECT_EQ(pane->height(), area.viewport()->height() - BackUpControllerView::kScrollInset);
}

// 恢复 and 删除 can be clicked only while a backup is selected: not over an
// empty list, not before a row is chosen, not once a new listing dropped it.
TEST_F(BackUpControllerViewTest, ButtonsActOnTheSelectedRow) {
  const auto rowButtonsEnabled = [this](BackUpControllerView* pane) {
    const bool recover = button(pane, "recoverButton")->isEnabled();
    EXPECT_EQ(button(pane, "deleteButton")->isEnabled(), recover);
    return recover;
  };
  BackUpControllerView* empty = showPane();
  ASSERT_EQ(empty->tableView()->rowCount(), 0);
  EXPECT_FALSE(rowButtonsEnabled(empty)) << "an empty list";
  EXPECT_TRUE(button(empty, "backupButton")->isEnabled());

  saveBackup("一");
  BackUpControllerView* pane = showPane();
  ASSERT_EQ(pane->tableView()->rowCount(), 1);
  EXPECT_FALSE(rowButtonsEnabled(pane)) << "no row selected";
  button(pane, "deleteButton")->click();
  button(pane, "recoverButton")->click();
  EXPECT_TRUE(dialogs.shown().empty()) << "no row selected";
  pane->tableView()->selectRow(0);
  EXPECT_TRUE(rowButtonsEnabled(pane));
  pane->model().listBackups();
  pumpUntil([&] { return !pane->model().loading(); });
  EXPECT_FALSE(rowButtonsEnabled(pane)) << "the new listing selects nothing";
  pane->tableView()->selectRow(0);
  ASSERT_TRUE(rowButtonsEnabled(pane));
  dialogs.script({1, {}});
  button(pane, "deleteButton")->click();
  ASSERT_EQ(dialogs.shown().size(), 1u);
  EXPECT_EQ(dialogs.shown()[0].alert.message, "从云端中删除此备份");
  dialogs.script({1, {}});
  pane->tableViewDoubleClicked(0, 2);
  ASSERT_EQ(dialogs.shown().size(), 2u);
  EXPECT_EQ(dialogs.shown()[1].alert.message, "修改备份备注");
  EXPECT_EQ(dialogs.shown()[1].alert.fieldText, "一");
  dialogs.script({1, {}});
  button(pane, "backupButton")->click();
  EXPECT_EQ(dialogs.shown().back().alert.message, "现有配置将备份到云端 ");
}

// The texts say where the backups go: the embedded store keeps them on this
// computer, where no account shows them anywhere else.
TEST_F(BackUpControllerViewTest, TheTextsSayWhereTheBackupsAre) {
  zanvo::testing::ScratchDir home;
  // Nothing listens there: the list fails, the texts do not.
  const CloudAccount server{"http://127.0.0.1:1", std::string(64, 'a'), ""};
  const struct {
    const char* what;
    CloudAccess::Opener open;
    const char* where;
    const char* nowhere;
    const char* boxTitle;
  } cases[] = {
      {"the embedded store", [&] { return CloudContainer::openLocal(home.file("store")); }, "这台电脑上", "云端",
       "这台电脑上的备份"},
      {"a server", [&] { return CloudContainer::openRemote(server, home.file("cache")); }, "云端", "这台电脑",
       "云端备份"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    cloud = CloudAccess(c.open);
    dialogs.clear();
    auto* pane = new BackUpControllerView(context);
    area.setWidget(pane);
    area.show();
    pumpUntil([&] { return !pane->model().loading(); });
    EXPECT_EQ(pane->backupBox()->title().toStdString(), c.boxTitle);
    if (cloud.container().isLocal()) {
      saveBackup("一");
      pane->model().listBackups();
      pumpUntil([&] { return !pane->model().loading(); });
      ASSERT_EQ(pane->tableView()->rowCount(), 1);
      pane->tableView()->selectRow(0);
      dialogs.script({1, {}});
      button(pane, "deleteButton")->click();
      dialogs.script({1, {}});
      button(pane, "recoverButton")->click();
    }
    dialogs.script({1, {}});
    button(pane, "backupButton")->click();
    ASSERT_EQ(dialogs.shown().size(), cloud.container().isLocal() ? 3u : 1u);
    for (const auto& shown : dialogs.shown()) {
      const std::string text = (shown.alert.message + shown.alert.informative).toStdString();
      EXPECT_THAT(text, ::testing::HasSubstr(c.where));
      EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr(c.nowhere)));
    }
  }
}

TEST_F(BackUpControllerViewTest, AnUnusableAccountIsCoveredAndSaysWhy) {
  zanvo::testing::ScratchDir home;
  std::filesystem::create_directories(home.file("config/ZanvoMac3"));
  zanvo::testing::writeFile(home.file("config/ZanvoMac3/cloud-account.json"), "{not json");
  cloud = CloudAccess([&] {
    return CloudContainer::open(CloudPaths{home.file("data"), home.file("config"), home.file("cache")});
  });
  auto* pane = new BackUpControllerView(context);
  area.setWidget(pane);
  area.show();
  ASSERT_NE(pane->cover(), nullptr);
  EXPECT_THAT(pane->cover()->text().toStdString(), ::testing::HasSubstr("云端账户不可用"));
  settle();
  EXPECT_EQ(pane->cover()->geometry(), pane->rect()) << "the cover spans the pane";
  pumpUntil([&] { return !pane->model().loading(); });
  EXPECT_EQ(pane->tableView()->rowCount(), 0);
}

// Both cloud pages over a store whose database file is damaged: said in
// Chinese without the path, and the button puts the file aside and shows the
// page again on a fresh store.
TEST_F(BackUpControllerViewTest, ADamagedStoreIsSaidPlainlyAndAFreshOneCanStart) {
  struct Page {
    const char* what;
    SettingWindow::PaneFactory make;
  } pages[] = {
      {"backups", [](SettingContext& c) -> SettingUI* { return new BackUpControllerView(c); }},
      {"exchange", [](SettingContext& c) -> SettingUI* { return new ZvCloudControllerView(c); }},
  };
  for (const Page& page : pages) {
    SCOPED_TRACE(page.what);
    zanvo::testing::ScratchDir home;
    const std::string store = home.file("cloud");
    std::filesystem::create_directories(store);
    zanvo::testing::writeFile(store + "/cloud.db", std::string(8192, 'Z'));
    cloud = CloudAccess([store] { return CloudContainer::openLocal(store); });
    dialogs.clear();

    SettingWindow window(context, bus, {page.make}, [] {});
    window.resize(900, 600);
    window.show();
    window.showPage(0);
    settle();
    auto* pane = window.content()->currentShowingView();
    ASSERT_NE(pane, nullptr);
    auto* cover = pane->findChild<CloudCover*>();
    ASSERT_NE(cover, nullptr);
    EXPECT_TRUE(cover->isVisible());
    const std::string text = cover->text().toStdString();
    EXPECT_THAT(text, ::testing::HasSubstr("云端存储已损坏"));
    EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr(store))) << "no path";
    EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("cloud.db")));
    ASSERT_NE(cover->freshButton(), nullptr);
    EXPECT_EQ(cover->freshButton()->text(), "新建云端存储");

    QPointer<QWidget> oldPane(pane);
    cover->freshButton()->click();
    ASSERT_EQ(dialogs.messages(), QStringList{"已新建云端存储"});
    std::string kept;
    for (const auto& entry : std::filesystem::directory_iterator(store)) {
      if (entry.path().filename().string().starts_with("cloud.db.damaged-")) kept = entry.path().filename().string();
    }
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(zanvo::testing::readFile(store + "/" + kept), std::string(8192, 'Z')) << "kept as it was";
    EXPECT_THAT(dialogs.shown()[0].alert.informative.toStdString(), ::testing::HasSubstr(kept));

    // The page comes again, on the fresh store, without a cover.
    settle();
    queue.advance(std::chrono::milliseconds(500));
    settle();
    QWidget* fresh = window.content()->currentShowingView();
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, oldPane.data()) << "a new pane";
    EXPECT_EQ(fresh->findChild<CloudCover*>(), nullptr);
    EXPECT_TRUE(cloud.container().isUsable());
  }
}

}  // namespace
}  // namespace zanvo::setting
