// The settings program on a full disk, as a user meets one: its data and
// document folders, its cloud store and its temporary files all on a small
// file system of their own (CTest runs this program under
// scripts/with-small-fs, a tmpfs in a private mount namespace). The disk is
// filled with a file until the kernel answers ENOSPC, so every write the
// program makes fails as it would on a full disk; freeing space is removing
// that file.
//
// Cases: the embedded cloud store that cannot be opened, a backup, and a
// code-table import. Each must say in Chinese that the disk is full and what
// to do, keep what was there, and work once space is free, without a
// restart.
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ZanvoMac3Setting/backup/back_up_controller_view.h"
#include "ZanvoMac3Setting/backup/testing/backup_test_support.h"
#include "ZanvoMac3Setting/cloudui/cloud_cover.h"
#include "ZanvoMac3Setting/cloudui/cloud_status_line.h"
#include "ZanvoMac3Setting/editors/built_in_sheets.h"
#include "ZanvoMac3Setting/editors/pbar_controller.h"
#include "ZanvoMac3Setting/shell/content_container.h"
#include "ZanvoMac3Setting/shell/setting_window.h"
#include "tables/code_table_importer.h"
#include "engine/testing/sqlite_fixture.h"
#include "tables/tables_test_support.h"

namespace zanvo::setting {
namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

void settle() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

// The small file system, filled by one file until no byte more fits.
class FullDisk {
 public:
  explicit FullDisk(fs::path folder) : filler_(std::move(folder) / "filler") {}
  ~FullDisk() { free(); }

  // Fills every block; `leave` bytes are then given back.
  void fill(size_t leave = 0) {
    std::FILE* file = std::fopen(filler_.c_str(), "ab");
    ASSERT_NE(file, nullptr) << std::strerror(errno);
    std::setvbuf(file, nullptr, _IONBF, 0);
    const std::string chunk(1 << 20, 'x');
    for (size_t size = chunk.size(); size >= 512; size /= 2) {
      while (std::fwrite(chunk.data(), 1, size, file) == size) {
      }
      std::clearerr(file);
    }
    std::fclose(file);
    if (leave) fs::resize_file(filler_, fs::file_size(filler_) - leave);
    EXPECT_LE(available(), leave + 4096);
  }
  void free() {
    std::error_code ignored;
    fs::remove(filler_, ignored);
  }
  uint64_t available() const {
    struct statvfs info {};
    ::statvfs(filler_.parent_path().c_str(), &info);
    return static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
  }

 private:
  fs::path filler_;
};

class FullDiskTest : public ::testing::Test, public testing::BackupWorld {
 protected:
  FullDiskTest() : disk(std::getenv("ZANVO_SMALL_FS")) { registerBuiltInSheets(editors); }

  // The files of a folder and their sizes, to see what a failure left.
  static std::map<std::string, uintmax_t> filesIn(const fs::path& folder) {
    std::map<std::string, uintmax_t> out;
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.is_regular_file()) out[entry.path().filename().string()] = entry.file_size();
    }
    return out;
  }

  FullDisk disk;
  QScrollArea area_;
};

// The embedded store cannot be made on a full disk: the page says so in the
// user's words, leaves no empty store behind, and opens the store with
// "重试" once space is free.
TEST_F(FullDiskTest, TheStoreOpensOnceSpaceIsFreed) {
  disk.fill();
  SettingWindow window(context, bus,
                       {[](SettingContext& c) -> SettingUI* { return new BackUpControllerView(c); }}, [] {});
  window.resize(900, 600);
  window.show();
  window.showPage(0);
  settle();
  auto cover = [&] { return window.content()->currentShowingView()->findChild<CloudCover*>(); };
  ASSERT_NE(cover(), nullptr);
  const std::string text = cover()->text().toStdString();
  EXPECT_THAT(text, AllOf(HasSubstr("云端存储无法打开"), HasSubstr("磁盘空间已满"), HasSubstr("腾出磁盘空间"),
                          HasSubstr("重试")));
  EXPECT_THAT(text, AllOf(Not(HasSubstr(dir.path().string())), Not(HasSubstr("database or disk is full"))))
      << "no path, no English";
  EXPECT_FALSE(fs::exists(dir.path() / "cloud" / "cloud.db")) << "no empty store is left behind";
  ASSERT_NE(cover()->retryButton(), nullptr);

  // Still full: the page comes again, still covered.
  QPointer<QWidget> first(window.content()->currentShowingView());
  cover()->retryButton()->click();
  settle();
  queue.advance(std::chrono::milliseconds(500));
  settle();
  EXPECT_NE(window.content()->currentShowingView(), first.data()) << "a new page";
  ASSERT_NE(cover(), nullptr);

  disk.free();
  cover()->retryButton()->click();
  settle();
  queue.advance(std::chrono::milliseconds(500));
  settle();
  auto* pane = qobject_cast<BackUpControllerView*>(window.content()->currentShowingView());
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(cover(), nullptr);
  EXPECT_TRUE(cloud.container().isUsable());
  pumpUntil([&] { return !pane->model().loading(); });
  EXPECT_FALSE(pane->model().listProblem());
  EXPECT_FALSE(pane->statusLine()->isVisibleTo(pane));
}

// A backup on a full disk says why it failed and offers to try again; the
// backups there stay; once space is free "重试" makes the backup.
TEST_F(FullDiskTest, ABackupSaysTheDiskIsFullAndGoesOnceSpaceIsFreed) {
  writeDict("config.plist", {{"AssistPlanName", "不使用辅码"}, {"CodeTableName", "不使用主码表"}});
  writeData("custom.db", std::string(64 << 10, 'c'));
  saveBackup("一");
  area_.resize(700, 500);
  auto* pane = new BackUpControllerView(context, services());
  area_.setWidget(pane);
  area_.show();
  pumpUntil([&] { return !pane->model().loading(); });
  ASSERT_EQ(pane->model().rowCount(), 1);

  disk.fill();
  dialogs.script({0, QStringLiteral("二")});
  pane->findChild<QPushButton*>(QStringLiteral("backupButton"))->click();
  pumpUntil([&] { return dialogs.openSheets() == 1; });
  const ScriptedDialogs::Shown& failed = dialogs.shown().back();
  EXPECT_EQ(failed.alert.message, "备份失败");
  EXPECT_THAT(failed.alert.informative.toStdString(),
              AllOf(HasSubstr("没有保存"), HasSubstr("磁盘空间已满"), HasSubstr("腾出磁盘空间")));
  EXPECT_EQ(failed.alert.buttons, (QStringList{"重试", "好"}));
  settle();
  EXPECT_FALSE(pane->pbar()->isVisible()) << "the progress sheet closed";
  // The list as it was.
  queue.advance(BackupModel::kRefreshDelay);
  pumpUntil([&] { return !pane->model().loading(); });
  EXPECT_EQ(pane->model().rowCount(), 1);

  disk.free();
  ASSERT_TRUE(dialogs.answer(0));  // 重试
  pumpUntil([&] { return pane->model().loading(); });
  queue.advance(BackupModel::kRefreshDelay);
  pumpUntil([&] { return !pane->model().loading(); });
  ASSERT_EQ(pane->model().rowCount(), 2);
  EXPECT_EQ(pane->model().cellText(0, QStringLiteral("备注")), "二");
  EXPECT_EQ(dialogs.openSheets(), 0) << "no second failure";
}

// A code-table import that finds the disk full says so, keeps the table in
// use byte for byte, leaves no half-written copy, and shows an empty bar;
// once space is free the same import goes through.
TEST_F(FullDiskTest, ACodeTableImportSaysTheDiskIsFullAndKeepsTheOldTable) {
  testing::TemplatesOnly templates;
  writeDocument("小表.txt", "工\ta\n了\tb\n");
  std::string big;
  for (int i = 0; i < 30000; ++i) big += "词条" + std::to_string(i) + "\tc" + std::to_string(i) + "\n";
  writeDocument("大表.txt", big);
  QWidget window;
  window.show();
  auto* pbar = new PbarController(&window);
  bool ok = false;
  context.tables.reloadMainCodeTable("小表", *pbar, true, [&](bool success) { ok = success; });
  settle();
  ASSERT_TRUE(ok);
  const std::string table = dataFile("mainCodeTable.database").string();
  const std::string before = zanvo::testing::readFile(table);
  const auto filesBefore = filesIn(dataFile(""));

  // Room for the template's copy, not for the rows.
  disk.fill(256 << 10);
  bool answered = false;
  context.tables.reloadMainCodeTable("大表", *pbar, true, [&](bool success) {
    answered = true;
    ok = success;
  });
  settle();
  ASSERT_TRUE(answered);
  EXPECT_FALSE(ok);
  EXPECT_EQ(pbar->text()->text().toStdString(), std::string(tables::CodeTableImporter::kDiskFull));
  EXPECT_EQ(pbar->bar()->value(), 0) << "nothing of the import is in effect";
  EXPECT_TRUE(pbar->doneButton()->isEnabled());
  EXPECT_EQ(zanvo::testing::readFile(table), before) << "the old table stays";
  EXPECT_EQ(filesIn(dataFile("")), filesBefore) << "no copy of the new table is left";
  EXPECT_EQ(config.codeTableName(), "小表");

  disk.free();
  context.tables.reloadMainCodeTable("大表", *pbar, true, [&](bool success) { ok = success; });
  settle();
  EXPECT_TRUE(ok);
  EXPECT_EQ(config.codeTableName(), "大表");
  EXPECT_EQ(pbar->bar()->value(), pbar->bar()->maximum());
  EXPECT_EQ(zanvo::testing::queryRows(table, "SELECT count(*) FROM CodeTable"), (zanvo::testing::Rows{{"30000"}}));
}

}  // namespace
}  // namespace zanvo::setting

int main(int argc, char** argv) {
  // Everything the program writes goes to the small file system: its
  // scratch homes and its temporary files (the backup's snapshots, SQLite's).
  const char* small = std::getenv("ZANVO_SMALL_FS");
  if (!small || !*small) {
    std::fprintf(stderr, "settings_fulldisk_test runs under scripts/with-small-fs\n");
    return 2;
  }
  ::setenv("ZANVO_TEST_TMPDIR", small, 1);
  ::setenv("TMPDIR", small, 1);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
