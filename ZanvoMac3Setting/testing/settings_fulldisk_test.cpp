// The settings program on a full disk, as a user meets one: its data and
// document folders, its cloud store and its temporary files all on a small
// file system of their own (CTest runs this program under
// scripts/with-small-fs, a tmpfs in a private mount namespace). The disk is
// filled with a file until the kernel answers ENOSPC, so every write the
// program makes fails as it would on a full disk; freeing space is removing
// that file.
//
// Cases: the embedded cloud store that cannot be opened, a backup, a
// code-table import, and the custom phrases (an import, an edited row, a new
// row). Each must say in Chinese that the disk is full and what to do, keep
// what was there, and work once space is free, without a restart.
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
#include <QLineEdit>
#include <QTableView>
#include <QTest>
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
#include "ZanvoMac3Setting/editors/custom_controller.h"
#include "ZanvoMac3Setting/editors/phrase_progress_sheet.h"
#include "ZanvoMac3Setting/editors/pbar_controller.h"
#include "ZanvoMac3Setting/shell/content_container.h"
#include "ZanvoMac3Setting/shell/setting_window.h"
#include "tables/code_table_importer.h"
#include "tables/model_manager.h"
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

// The custom-phrase sheet, opened as 功能定制's "编辑短语…" opens it, over a
// custom.db that holds one phrase.
class FullDiskPhrasesTest : public FullDiskTest {
 protected:
  using Words = std::vector<std::string>;

  FullDiskPhrasesTest() {
    tables::ModelManager manager(paths.dataFolder(), config.sender());
    manager.open();
    tables::CodeTable row;
    row.code = "nh";
    row.table = "你好";
    EXPECT_TRUE(manager.insertCode(row));
    window_.resize(700, 500);
    window_.show();
  }

  CustomController* openSheet() {
    auto* sheet = qobject_cast<CustomController*>(context.editors.present(kSheetCustomCodetable, context, &window_));
    EXPECT_NE(sheet, nullptr);
    return sheet;
  }
  static void settle(CustomController& sheet) {
    while (sheet.isBusy()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    settle();
  }
  static void settle() { ::zanvo::setting::settle(); }
  // Types `text` into a cell as a user does: the cell's editor, then Return
  // (the text comes as an input method commits it: whole).
  static void type(CustomController& sheet, int row, int column, const QString& text) {
    QTableView* view = sheet.tableView();
    const QModelIndex cell = view->model()->index(row, column);
    view->setCurrentIndex(cell);
    view->edit(cell);
    auto* editor = view->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr) << "no editor on the cell";
    editor->selectAll();
    editor->insert(text);
    QTest::keyClick(editor, Qt::Key_Return);
    settle();
  }
  static Words listed(CustomController& sheet) {
    Words out;
    const QAbstractItemModel* model = sheet.tableView()->model();
    for (int r = 0; r < model->rowCount(); ++r) {
      out.push_back(model->index(r, 0).data().toString().toStdString() + "|" +
                    model->index(r, 1).data().toString().toStdString());
    }
    return out;
  }
  Words stored() const {
    Words out;
    for (const auto& row : zanvo::testing::queryRows(dataFile("custom.db").string(),
                                                      "SELECT Code, \"Table\" FROM CodeTable ORDER BY rowid")) {
      out.push_back(row[0] + "|" + row[1]);
    }
    return out;
  }
  // The alert open now says `message`, that the disk is full and what to
  // do, in the user's words, with "重试" and "好".
  void expectDiskFullAlert(const char* message) {
    ASSERT_EQ(dialogs.openSheets(), 1) << dialogs.messages().join(" / ").toStdString();
    const ScriptedDialogs::Shown& alert = dialogs.shown().back();
    EXPECT_EQ(alert.alert.message.toStdString(), message);
    EXPECT_THAT(alert.alert.informative.toStdString(),
                AllOf(HasSubstr("磁盘空间已满"), HasSubstr("腾出磁盘空间"), HasSubstr("重试"),
                      Not(HasSubstr("database or disk is full"))));
    EXPECT_EQ(alert.alert.buttons, (QStringList{"重试", "好"}));
  }

  QWidget window_;
};

// An import of a phrase file on a full disk says that nothing was imported
// and why; the list and custom.db keep the phrase they had; "重试" once
// space is free imports the file.
TEST_F(FullDiskPhrasesTest, AnImportSaysTheDiskIsFullAndGoesOnceSpaceIsFreed) {
  writeDocument("短语.txt", "早上好\tzsh\n晚安\twa\t3\n谢谢\txx\n");
  const std::string file = (documentFolder() / "短语.txt").string();
  CustomController* sheet = openSheet();
  ASSERT_EQ(listed(*sheet), (Words{"nh|你好"}));

  disk.fill();
  sheet->input();
  ASSERT_TRUE(dialogs.answer(0));  // 编码表
  ASSERT_TRUE(dialogs.answerPathChooser(QString::fromStdString(file)));
  settle(*sheet);
  ASSERT_NO_FATAL_FAILURE(expectDiskFullAlert("短语没有导入"));
  EXPECT_THAT(dialogs.shown().back().alert.informative.toStdString(), HasSubstr("原有的短语没有改变"));
  EXPECT_FALSE(sheet->progressSheet()->isVisible());
  EXPECT_EQ(listed(*sheet), (Words{"nh|你好"}));
  EXPECT_EQ(stored(), (Words{"nh|你好"}));

  disk.free();
  ASSERT_TRUE(dialogs.answer(0));  // 重试
  settle(*sheet);
  EXPECT_EQ(dialogs.openSheets(), 0) << dialogs.messages().join(" / ").toStdString();
  const Words all{"nh|你好", "zsh|早上好", "wa|晚安", "xx|谢谢"};
  EXPECT_EQ(listed(*sheet), all);
  EXPECT_EQ(stored(), all);
}

// An edited row on a full disk shows what custom.db holds, not the edit,
// and says why; a new row ("+") filled in is not stored, is drawn as not
// saved and says why; "重试" once space is free stores it.
TEST_F(FullDiskPhrasesTest, AnEditAndANewRowAreNotShownAsStoredOnAFullDisk) {
  CustomController* sheet = openSheet();
  disk.fill();

  ASSERT_NO_FATAL_FAILURE(type(*sheet, 0, 1, QStringLiteral("您好")));
  ASSERT_NO_FATAL_FAILURE(expectDiskFullAlert("改动没有保存"));
  EXPECT_EQ(listed(*sheet), (Words{"nh|你好"})) << "the edit is not shown as done";
  ASSERT_TRUE(dialogs.answer(1));  // 好
  sheet->findChild<QPushButton*>(QStringLiteral("done"))->click();
  settle();
  sheet = openSheet();
  EXPECT_EQ(listed(*sheet), (Words{"nh|你好"}));

  sheet->findChild<QPushButton*>(QStringLiteral("addRow"))->click();
  ASSERT_NO_FATAL_FAILURE(type(*sheet, 1, 0, QStringLiteral("zsh")));
  EXPECT_EQ(dialogs.openSheets(), 0) << "a draft with its placeholder is not written";
  ASSERT_NO_FATAL_FAILURE(type(*sheet, 1, 1, QStringLiteral("早上好")));
  ASSERT_NO_FATAL_FAILURE(expectDiskFullAlert("新短语没有保存"));
  EXPECT_EQ(listed(*sheet), (Words{"nh|你好", "zsh|早上好"})) << "the typing stays";
  const QModelIndex added = sheet->tableView()->model()->index(1, 1);
  EXPECT_TRUE(added.data(tables::CustomPhraseModel::kUnsavedRole).toBool());
  EXPECT_THAT(added.data(Qt::ToolTipRole).toString().toStdString(), HasSubstr("没有保存"));
  EXPECT_EQ(stored(), (Words{"nh|你好"}));

  disk.free();
  ASSERT_TRUE(dialogs.answer(0));  // 重试
  settle();
  EXPECT_EQ(dialogs.openSheets(), 0) << dialogs.messages().join(" / ").toStdString();
  EXPECT_EQ(stored(), (Words{"nh|你好", "zsh|早上好"}));
  EXPECT_FALSE(added.data(tables::CustomPhraseModel::kUnsavedRole).toBool());
  EXPECT_FALSE(sheet->model().isDraft(1));
  // With room the edit goes through.
  ASSERT_NO_FATAL_FAILURE(type(*sheet, 0, 1, QStringLiteral("您好")));
  EXPECT_EQ(stored(), (Words{"nh|您好", "zsh|早上好"}));
  EXPECT_EQ(dialogs.openSheets(), 0);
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
