// The exchange through zanvo-cloudd on a PostgreSQL cluster of this
// program's own: alice shares a file of each kind through the upload sheet;
// bob lists, downloads and imports each, and his edit and deletion of
// alice's record through the sheet are refused by the server; the moderator
// edits and deletes it.
#include <filesystem>
#include <functional>
#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>

#include "ZanvoMac3Setting/cloudui/cloud_problem.h"
#include "ZanvoMac3Setting/cloudui/cloud_status_line.h"
#include "ZanvoMac3Setting/editors/built_in_sheets.h"
#include "ZanvoMac3Setting/exchange/testing/exchange_test_support.h"
#include "ZanvoMac3Setting/exchange/upload_controller.h"
#include "ZanvoMac3Setting/exchange/upload_model.h"
#include "ZanvoMac3Setting/exchange/zv_cloud_controller_view.h"
#include "ZanvoMac3Setting/exchange/zv_cloud_model.h"
#include "cloud/server/pg_schema.h"
#include "cloud/testing/cloud_environment.h"
#include "cloud/testing/cloud_server_process.h"
#include "cloud/testing/counting_relay.h"
#include "cloud/testing/giving_up_proxy.h"
#include "cloud/testing/nginx_proxy.h"
#include "tables/extended_database_manager.h"
#include "tables/testing/scheme_files.h"

namespace zanvo::setting {
namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using zanvo::testing::cloudEnvironment;

const std::string kScheme = tables::testing::schemeFileText();

struct KindFile {
  CodeTableType type;
  const char* file;  // in the kind's folder
  std::string bytes;
  const char* title;
  int64_t rows;  // -1: none counted
};

const KindFile kFiles[] = {
    {CodeTableType::main, "主码.txt", "工\ta\n了\tb\n在\tc\n", "艾码", 3},
    {CodeTableType::assist, "辅码.txt", "工\ta\n了\tb\n", "艾辅", 2},
    {CodeTableType::rev, "键_rev.plist", kScheme, "艾键", -1},
    {CodeTableType::map, "艾双拼.plist", kScheme, "艾双", -1},
    {CodeTableType::bootButton, "引导.plist", "<plist>boot</plist>\n", "艾导", -1},
    {CodeTableType::extended, "成语.txt", "一帆风顺\tyi'fan'feng'shun\n你好\tni'hao\n", "艾词", 2},
};

// One user of the server, with a container of its own.
struct ServerUser {
  ServerUser(const CloudAccount& account, const std::string& cache)
      : container(CloudContainer::openRemote(account, cache)), database(container->publicDatabase()) {}
  ServerUser(const std::string& who, const std::string& cache) : ServerUser(cloudEnvironment().account(who), cache) {}
  // The container first: it waits for operations whose answers pass `database`.
  ~ServerUser() { container.reset(); }

  std::unique_ptr<CloudContainer> container;
  testing::CountingDatabase database;
};

class ExchangeServerTest : public ::testing::Test, public testing::ExchangeWorld {
 protected:
  void SetUp() override {
    // The server outlives the tests: start with no shared record.
    for (CodeTableType type : kCodeTableTypes) {
      CloudQuery query;
      query.recordType = std::string(rawValue(type));
      for (;;) {
        auto page = zanvo::testing::queryNow(moderatorUser.database, query);
        ASSERT_TRUE(page) << page.error().describe();
        if (page->records.empty()) break;
        for (const CloudRecord& r : page->records) zanvo::testing::removeNow(moderatorUser.database, r.recordName());
      }
    }
  }

  ExchangeServices servicesOf(ServerUser& user, ModeratorFlag& flag) {
    return ExchangeWorld::servicesOf(*user.container, user.database, flag);
  }
  std::unique_ptr<ZvCloudModel> browser(ServerUser& user, ModeratorFlag& flag) {
    auto model = std::make_unique<ZvCloudModel>(servicesOf(user, flag), sheetResolver());
    pumpUntil([&] { return !model->loading() && model->accountKnown(); });
    return model;
  }
  void showTab(ZvCloudModel& model, CodeTableType type) {
    model.setCurrentTab(tabName(type));
    pumpUntil([&] { return !model.loading(); });
  }
  std::unique_ptr<UploadModel> editSheet(ServerUser& user, ModeratorFlag& flag, const std::shared_ptr<ZvRecord>& r,
                                         CodeTableType type) {
    auto sheetModel = std::make_unique<UploadModel>(servicesOf(user, flag), sheetResolver());
    sheetModel->prepareEdit(r, type, [this] { ++callbacks; });
    sheetModel->viewDidLoad();
    pumpUntil([&] { return sheetModel->record().has_value(); });
    return sheetModel;
  }
  // The exchange page of `user` in `area`, once its list came and its first
  // table was opened.
  ZvCloudControllerView* showPage(QScrollArea& area, ServerUser& user) {
    area.resize(900, 600);
    auto* pane = new ZvCloudControllerView(context, servicesOf(user, aliceFlag));
    area.setWidgetResizable(true);
    area.setWidget(pane);
    area.show();
    ZvCloudModel& model = pane->model();
    pumpUntil([&] { return !model.loading() && model.accountKnown() && user.database.answered("fetchFields") == 1; });
    return pane;
  }
  CloudRecord onServer(const std::string& recordName) {
    auto fetched = zanvo::testing::fetchNow(moderatorUser.database, recordName);
    EXPECT_TRUE(fetched) << fetched.error().describe();
    return fetched ? fetched.value() : CloudRecord();
  }

  testing::TemplatesOnly resources;
  ServerUser aliceUser{"alice", dir.file("cache-alice")};
  ServerUser bobUser{"bob", dir.file("cache-bob")};
  ServerUser moderatorUser{"moderator", dir.file("cache-moderator")};
  ModeratorFlag aliceFlag, bobFlag, moderatorFlag;
  int callbacks = 0;
};

TEST_F(ExchangeServerTest, ShareBrowseDownloadImportAndTheRightsToChange) {
  // Alice shares one file of each kind through the sheet.
  for (const KindFile& k : kFiles) {
    SCOPED_TRACE(k.file);
    writeDocument(std::string(documentSubfolder(k.type)) + k.file, k.bytes);
    UploadModel sheetModel(servicesOf(aliceUser, aliceFlag), sheetResolver());
    sheetModel.setCodeTableType(k.type);
    sheetModel.setCallback([this] { ++callbacks; });
    sheetModel.viewDidLoad();
    sheetModel.form() = {k.title, "艾丽斯", "共享的" + std::string(k.title), k.file};
    sheetModel.doUpload();
    pumpUntil([&] { return !sheetModel.busy(); });
    EXPECT_EQ(callbacks, 1) << (dialogs.shown().empty() ? "" : dialogs.shown().back().alert.informative.toStdString());
    callbacks = 0;
  }

  // The server refuses a forbidden word at creation; the sheet refuses a
  // file above the server's cap before sending it.
  {
    CloudRecord direct("MainCodeTables", CloudRecord::newRecordName());
    direct.set(zv_fields::kName, std::string("我的备份"));
    auto refused = zanvo::testing::saveNow(aliceUser.database, direct);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, CloudErrorCode::ContentRefused);

    auto model = browser(aliceUser, aliceFlag);
    EXPECT_EQ(model->maxAssetBytes(), zanvo::testing::kTestMaxAssetBytes);
    writeDocument("大.txt", std::string(static_cast<size_t>(zanvo::testing::kTestMaxAssetBytes) + 1, 'x'));
    UploadModel sheetModel(servicesOf(aliceUser, aliceFlag), sheetResolver());
    sheetModel.setMaxAssetBytes(model->maxAssetBytes());
    sheetModel.form() = {"大", "艾丽斯", "太大", "大.txt"};
    const size_t saves = aliceUser.database.count("save");
    sheetModel.doUpload();
    EXPECT_EQ(aliceUser.database.count("save"), saves);
    EXPECT_EQ(dialogs.shown().back().alert.message, "上传失败。");
    dialogs.answer(0);
    EXPECT_EQ(dialogs.openSheets(), 0);
    EXPECT_FALSE(aliceFlag.isSet());
  }

  // Bob browses each kind, downloads and imports.
  auto bobBrowser = browser(bobUser, bobFlag);
  EXPECT_FALSE(bobFlag.isSet());
  for (const KindFile& k : kFiles) {
    SCOPED_TRACE(k.file);
    showTab(*bobBrowser, k.type);
    ASSERT_EQ(bobBrowser->rowCount(), 1);
    EXPECT_EQ(bobBrowser->codeTableName(), k.title);
    EXPECT_FALSE(bobBrowser->canEdit());
    EXPECT_EQ(bobBrowser->codeTableLineHint(), ZvCloudModel::lineHint(k.rows));
    const std::string recordName = bobBrowser->currentRecord()->recordId;
    const size_t saves = bobUser.database.answered("save");
    while (dialogs.openSheets() > 0) dialogs.answer(0);  // "已导入" of the kind before
    sheet.reset();
    bobBrowser->downloadTap();
    pumpUntil([&] { return dialogs.openSheets() == 1; });
    pumpUntil([&] { return bobUser.database.answered("save") > saves; });
    EXPECT_EQ(onServer(recordName).getInteger(zv_fields::kDownloadTimes), 1) << "DownloadTimes rises";
    const std::string base = std::string(k.title) + "-艾丽斯";
    EXPECT_EQ(zanvo::testing::readFile(documentFolder() / downloadedRelativePath(k.type, base)), k.bytes);
    EXPECT_EQ(dialogs.shown().back().alert.informative.toStdString(),
              "你刚刚下载了" + std::string(tabName(k.type)) + "：“" + base + "”，是否一键导入生效？");
    sheet.reset();
    dialogs.answer(0);
    if (k.type == CodeTableType::main || k.type == CodeTableType::assist || k.type == CodeTableType::extended) {
      pumpUntil([&] { return sheet.dismissed > 0 || sheet.doneEnabled; });
      EXPECT_FALSE(sheet.doneEnabled) << sheet.sink.state().text;
    }
  }
  EXPECT_EQ(config.codeTableName(), "艾码-艾丽斯");
  EXPECT_EQ(config.codeTableVersion(), 1);
  EXPECT_EQ(config.assistPlanName(), "艾辅-艾丽斯");
  EXPECT_EQ(config.inputPlanName(), "艾双-艾丽斯");
  EXPECT_EQ(zanvo::testing::readFile(dataFile("spScheme.plist")), kScheme);
  EXPECT_EQ(config.bootButtonName(), "艾导-艾丽斯.plist");
  EXPECT_EQ(tables::testing::codeTableRows(dataFile("mainCodeTable.database")).size(), 3u);
  {
    tables::ExtendedDatabaseManager manager(config, config.sender(), main);
    auto list = manager.findList("艾词-艾丽斯");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->rowCount, 2);
  }

  // Bob downloads the main table again from a fresh listing: he gets the
  // file, and the count stays, for one account's downloads count once.
  {
    showTab(*bobBrowser, CodeTableType::main);
    const std::string recordName = bobBrowser->currentRecord()->recordId;
    EXPECT_EQ(bobBrowser->currentRecord()->downLoadNumber, 1);
    const fs::path file = documentFolder() / downloadedRelativePath(CodeTableType::main, "艾码-艾丽斯");
    fs::remove(file);
    const size_t saves = bobUser.database.answered("save");
    while (dialogs.openSheets() > 0) dialogs.answer(0);
    bobBrowser->downloadTap();
    pumpUntil([&] { return dialogs.openSheets() == 1; });
    pumpUntil([&] { return bobUser.database.answered("save") > saves; });
    EXPECT_EQ(zanvo::testing::readFile(file), kFiles[0].bytes);
    EXPECT_THAT(dialogs.shown().back().alert.informative.toStdString(), HasSubstr("是否一键导入生效"));
    dialogs.answer(1);
    EXPECT_EQ(onServer(recordName).getInteger(zv_fields::kDownloadTimes), 1);
  }

  // Bob's edit and deletion of alice's record go to the server, which
  // refuses both; nothing changes.
  showTab(*bobBrowser, CodeTableType::main);
  const std::shared_ptr<ZvRecord> aliceMain = bobBrowser->currentRecord();
  ASSERT_NE(aliceMain, nullptr);
  const CloudRecord before = onServer(aliceMain->recordId);
  {
    auto edit = editSheet(bobUser, bobFlag, aliceMain, CodeTableType::main);
    edit->form().name = "鲍勃的";
    edit->doUpload();
    pumpUntil([&] { return !edit->busy(); });
    EXPECT_EQ(dialogs.shown().back().alert.message, "上传失败。");
    EXPECT_THAT(dialogs.shown().back().alert.informative.toStdString(), HasSubstr("只有分享者本人和管理员"));
    dialogs.script({0, {}});
    edit->doDelete();
    pumpUntil([&] { return !edit->busy(); });
    EXPECT_EQ(dialogs.shown().back().alert.message, "删除失败。");
    EXPECT_FALSE(aliceMain->isDeleted);
    EXPECT_EQ(aliceMain->name, "艾码");
    edit->dismissController();
  }
  const CloudRecord after = onServer(aliceMain->recordId);
  EXPECT_EQ(after.fields(), before.fields());
  EXPECT_EQ(after.changeTag(), before.changeTag());

  // The moderator (a record name the server lists) edits and deletes it.
  auto modBrowser = browser(moderatorUser, moderatorFlag);
  EXPECT_TRUE(moderatorFlag.isSet());
  showTab(*modBrowser, CodeTableType::main);
  ASSERT_EQ(modBrowser->rowCount(), 1);
  EXPECT_TRUE(modBrowser->canEdit());
  {
    auto edit = editSheet(moderatorUser, moderatorFlag, modBrowser->currentRecord(), CodeTableType::main);
    edit->form().des = "已审核";
    callbacks = 0;
    edit->doUpload();
    pumpUntil([&] { return callbacks == 1; });
  }
  EXPECT_EQ(onServer(aliceMain->recordId).getString(zv_fields::kDescription), "已审核");
  EXPECT_EQ(onServer(aliceMain->recordId).getInteger(zv_fields::kDownloadTimes), 1);
  {
    auto edit = editSheet(moderatorUser, moderatorFlag, modBrowser->currentRecord(), CodeTableType::main);
    dialogs.script({0, {}});
    callbacks = 0;
    edit->doDelete();
    pumpUntil([&] { return callbacks == 1; });
    EXPECT_TRUE(modBrowser->currentRecord()->isDeleted);
  }
  showTab(*modBrowser, CodeTableType::main);
  EXPECT_EQ(modBrowser->rowCount(), 0);
  auto gone = zanvo::testing::fetchNow(aliceUser.database, aliceMain->recordId);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().code, CloudErrorCode::NotFound);
}

// One account tries to take the exchange page from everyone: records with a
// description of a million characters and a DownloadTimes of a billion,
// then as many public records as it can make. The server refuses the large
// ones, counts downloads itself and stops the flood at the account's daily
// rate; the settings program follows the listing's cursor page after page
// (300 honest tables of long descriptions fill two pages) and shows every
// honest table, most downloaded first.
TEST_F(ExchangeServerTest, TheExchangePageListsTheHonestTablesUnderAttack) {
  constexpr int kHonest = 300;
  auto& admin = cloudEnvironment().admin();
  // Tables that many accounts shared and others downloaded, stored as they
  // stand (bob holds them all here, beyond his own quota).
  admin.exec("BEGIN");
  admin.exec("CREATE TEMPORARY TABLE kept_settings ON COMMIT DROP AS SELECT * FROM zanvo.settings "
             "WHERE key IN ('max_public_records_per_account', 'max_new_public_records_per_day')");
  admin.exec("UPDATE zanvo.settings SET value = '100000' "
             "WHERE key IN ('max_public_records_per_account', 'max_new_public_records_per_day')");
  admin.exec("SELECT set_config('app.uid', $1, true)", {PgParam(zanvo::testing::kBob)});
  admin.exec("INSERT INTO zanvo.records (scope, owner, zone, name, type, fields) "
             "SELECT 'public', $1, '_defaultZone', 'HONEST-' || lpad(n::text, 4, '0'), 'MainCodeTables', "
             "jsonb_build_object('Name', '诚实表' || n, 'Description', repeat('说', 2000), 'UploadUserName', '鲍勃', "
             "'DownloadTimes', 0, 'RowCount', n, 'VoteUpTimes', 0, 'VoteDownTimes', 0) "
             "FROM generate_series(1, $2::int) n",
             {PgParam(zanvo::testing::kBob), PgParam(std::to_string(kHonest))});
  admin.exec("SET LOCAL session_replication_role = replica");  // the downloads others counted
  admin.exec("UPDATE zanvo.records SET fields = jsonb_set(fields, '{DownloadTimes}', fields -> 'RowCount') "
             "WHERE scope = 'public' AND name LIKE 'HONEST-%'");
  admin.exec("UPDATE zanvo.settings s SET value = k.value FROM kept_settings k WHERE k.key = s.key");
  admin.exec("COMMIT");

  const zanvo::testing::DefaultPublicLimits limits;
  fs::create_directories(dir.file("mallory"));
  ServerUser mallory(zanvo::testing::addCloudUser(cloudEnvironment().cluster(), cloudEnvironment().server().url(),
                                                  "mallory", std::nullopt, dir.file("mallory")),
                     dir.file("cache-mallory"));
  auto attack = [&](const std::string& description) {
    CloudRecord record("MainCodeTables", CloudRecord::newRecordName());
    record.set(zv_fields::kName, std::string("置顶"));
    record.set(zv_fields::kUploadUserName, std::string("马洛里"));
    record.set(zv_fields::kDescription, description);
    record.set(zv_fields::kDownloadTimes, int64_t{1000000000});
    return zanvo::testing::saveNow(mallory.database, record);
  };
  for (int i = 0; i < 2; ++i) {
    auto huge = attack(std::string(1000000, 'x'));
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error().code, CloudErrorCode::LimitExceeded) << huge.error().describe();
  }
  int made = 0;
  for (int i = 0; i < 100; ++i) {
    auto saved = attack(std::string(10000, 'x'));
    if (!saved) {
      EXPECT_EQ(saved.error().code, CloudErrorCode::LimitExceeded) << saved.error().describe();
      break;
    }
    ++made;
    EXPECT_EQ(onServer(saved->recordName()).getInteger(zv_fields::kDownloadTimes), 0) << "the server counts";
  }
  EXPECT_EQ(made, kDefaultMaxNewPublicRecordsPerDay);

  auto aliceBrowser = browser(aliceUser, aliceFlag);
  EXPECT_FALSE(aliceBrowser->listProblem());
  // Scrolled to the end, page after page.
  for (int pages = 0; aliceBrowser->hasMore() && pages < 100; ++pages) {
    aliceBrowser->loadMore();
    pumpUntil([&] { return !aliceBrowser->loadingMore(); });
  }
  EXPECT_FALSE(aliceBrowser->listProblem());
  ASSERT_EQ(aliceBrowser->rowCount(), kHonest + made);
  EXPECT_EQ(aliceBrowser->codeTableName(), "诚实表" + std::to_string(kHonest)) << "the most downloaded first";
  std::set<std::string> honest;
  for (int row = 0; row < aliceBrowser->rowCount(); ++row) {
    const std::shared_ptr<ZvRecord> r = aliceBrowser->recordAt(row);
    if (r->nickName == "鲍勃") {
      EXPECT_EQ(r->downLoadNumber, kHonest - row) << r->name;
      // Its short text; the first one opened whole.
      EXPECT_EQ(r->des.size(), row == 0 ? 6000u : 3u * kShortTextCharacters) << r->name;
      honest.insert(r->name);
    }
  }
  EXPECT_EQ(honest.size(), static_cast<size_t>(kHonest));
  // The query's pages: more than one, each after the cursor of the one before.
  EXPECT_GE(aliceUser.database.count("query"), 2u);
  // An honest table opened: its whole description.
  const size_t fetched = aliceUser.database.answered("fetchFields");
  aliceBrowser->selectionChanged(1);
  pumpUntil([&] { return aliceUser.database.answered("fetchFields") > fetched; });
  EXPECT_EQ(aliceBrowser->description().size(), 6000u);
}

// Tables that many accounts shared, stored as they stand (bob holds them
// all here, beyond his own quota): "表<n>", downloaded n times, each with a
// description of `characters` characters that ends in "完<n>".
void storeSharedTables(int count, int characters) {
  auto& admin = cloudEnvironment().admin();
  admin.exec("BEGIN");
  admin.exec("CREATE TEMPORARY TABLE kept_settings ON COMMIT DROP AS SELECT * FROM zanvo.settings "
             "WHERE key IN ('max_public_records_per_account', 'max_new_public_records_per_day')");
  admin.exec("UPDATE zanvo.settings SET value = '100000' "
             "WHERE key IN ('max_public_records_per_account', 'max_new_public_records_per_day')");
  admin.exec("SELECT set_config('app.uid', $1, true)", {PgParam(zanvo::testing::kBob)});
  admin.exec("INSERT INTO zanvo.records (scope, owner, zone, name, type, fields) "
             "SELECT 'public', $1, '_defaultZone', 'SHARED-' || lpad(n::text, 4, '0'), 'MainCodeTables', "
             "jsonb_build_object('Name', '表' || n, 'Description', repeat('说', $3::int - 1 - length(n::text)) || '完' || n, "
             "'UploadUserName', '鲍勃', 'DownloadTimes', 0, 'RowCount', n, 'VoteUpTimes', 0, 'VoteDownTimes', 0) "
             "FROM generate_series(1, $2::int) n",
             {PgParam(zanvo::testing::kBob), PgParam(std::to_string(count)), PgParam(std::to_string(characters))});
  admin.exec("SET LOCAL session_replication_role = replica");  // the downloads others counted
  admin.exec("UPDATE zanvo.records SET fields = jsonb_set(fields, '{DownloadTimes}', fields -> 'RowCount') "
             "WHERE scope = 'public' AND name LIKE 'SHARED-%'");
  admin.exec("UPDATE zanvo.settings s SET value = k.value FROM kept_settings k WHERE k.key = s.key");
  admin.exec("COMMIT");
}

std::string sharedDescription(int n, int characters) {
  std::string text;
  const std::string number = std::to_string(n);
  for (size_t i = 0; i + 1 + number.size() < static_cast<size_t>(characters); ++i) text += "说";
  return text + "完" + number;
}

// An exchange of many tables with long descriptions: the page lists a
// screen of rows with their short texts (well under 1 MiB on the wire for
// the first screen, the first table opened with its whole description),
// brings more rows as the list is scrolled near its end, opens a row the
// user selects whole, and a search looks through the rows not listed yet.
TEST_F(ExchangeServerTest, ALargeExchangeListsAScreenAtATimeAndOpensARecordWhole) {
  constexpr int kShared = 600, kCharacters = 5000;
  storeSharedTables(kShared, kCharacters);
  zanvo::testing::CountingRelay relay(cloudEnvironment().server().port());
  CloudAccount account = cloudEnvironment().account("alice");
  account.url = "http://127.0.0.1:" + std::to_string(relay.port());
  ServerUser alice(account, dir.file("relay-cache"));

  QScrollArea area;
  ZvCloudControllerView* pane = showPage(area, alice);
  ZvCloudModel& model = pane->model();
  ASSERT_FALSE(model.listProblem());
  EXPECT_EQ(model.rowCount(), ZvCloudModel::kPageRows);
  EXPECT_EQ(pane->tableView()->rowCount(), ZvCloudModel::kPageRows);
  EXPECT_EQ(model.codeTableName(), "表" + std::to_string(kShared)) << "the most downloaded first";
  EXPECT_EQ(model.description(), sharedDescription(kShared, kCharacters)) << "the first table opened whole";
  const int64_t firstScreen = relay.bytesFromServer();
  EXPECT_LT(firstScreen, 1 << 20) << "the first screen on the wire";
  const std::shared_ptr<ZvRecord> unopened = model.recordAt(1);
  EXPECT_TRUE(unopened->shortened);
  EXPECT_EQ(unopened->des, sharedDescription(kShared - 1, kCharacters).substr(0, 3 * kShortTextCharacters));

  // Scrolled to the end of the list: the next page comes, and follows.
  QScrollBar* bar = pane->tableView()->verticalScrollBar();
  bar->setValue(bar->maximum());
  pumpUntil([&] { return model.rowCount() == 2 * ZvCloudModel::kPageRows && !model.loadingMore(); });
  EXPECT_EQ(pane->tableView()->rowCount(), 2 * ZvCloudModel::kPageRows);
  for (int row = 0; row < model.rowCount(); ++row)
    ASSERT_EQ(model.recordAt(row)->downLoadNumber, kShared - row) << "row " << row;
  EXPECT_LT(relay.bytesFromServer() - firstScreen, 256 << 10) << "a page of rows";

  // Opening a row fetches its texts whole (not its file).
  const int opened = ZvCloudModel::kPageRows + 20;
  pane->tableView()->selectRow(opened);
  pumpUntil([&] { return alice.database.answered("fetchFields") == 2; });
  EXPECT_EQ(model.description(), sharedDescription(kShared - opened, kCharacters));
  EXPECT_FALSE(model.recordAt(opened)->shortened);
  EXPECT_EQ(alice.database.count("fetch"), 0u);

  // A search finds tables the user has not scrolled to: 表7 and 表70 to 表79.
  model.updateFilter("表7");
  pumpUntil([&] { return !model.hasMore() && !model.loadingMore(); });
  EXPECT_EQ(model.records().size(), static_cast<size_t>(kShared));
  std::set<std::string> found;
  for (const auto& r : model.searchResults()) found.insert(r->name);
  std::set<std::string> wanted{"表7"};
  for (int n = 70; n < 80; ++n) wanted.insert("表" + std::to_string(n));
  EXPECT_EQ(found, wanted);
  for (const CloudQuery& query : alice.database.queries()) {
    EXPECT_LE(query.limit, ZvCloudModel::kPageRows);
    EXPECT_TRUE(query.shortTexts);
  }
}

// The search field says what a search looks through (the list holds the
// first 128 characters of a description); a search that hides the selected
// table leaves none selected, so 下载 cannot fetch one the user no longer
// sees; selecting a row the search shows makes it downloadable again.
TEST_F(ExchangeServerTest, ASearchSaysWhatItSearchesAndHidesNoSelectedTable) {
  storeSharedTables(3, 300);
  QScrollArea area;
  ZvCloudControllerView* pane = showPage(area, aliceUser);
  ZvCloudModel& model = pane->model();
  ASSERT_EQ(model.rowCount(), 3);
  EXPECT_THAT(pane->searchField()->toolTip().toStdString(), HasSubstr("说明的前 128 字"));

  pane->tableView()->selectRow(1);
  ASSERT_EQ(model.currentRecord()->name, "表2");
  pane->searchField()->setText(QStringLiteral("表1"));
  pumpUntil([&] { return !model.loadingMore(); });
  ASSERT_EQ(model.rowCount(), 1);
  EXPECT_EQ(model.currentRecord(), nullptr);
  EXPECT_FALSE(pane->downloadButton()->isEnabled());
  EXPECT_EQ(model.codeTableName(), "");
  const size_t alerts = dialogs.shown().size();
  model.downloadTap();
  EXPECT_EQ(dialogs.shown().size(), alerts) << "nothing to download";
  EXPECT_EQ(aliceUser.database.count("fetch"), 0u);

  pane->tableView()->selectRow(0);
  ASSERT_NE(model.currentRecord(), nullptr);
  EXPECT_EQ(model.currentRecord()->name, "表1");
  EXPECT_TRUE(pane->downloadButton()->isEnabled());
}

// A search typed while the list could not be read, then 重试, 分享… and
// 编辑… (each lists anew): the list shows what the text in the field finds,
// the first record shown is the one selected, and 下载 takes it; a
// selection the user clears leaves nothing to download.
TEST_F(ExchangeServerTest, EveryNewListIsSearchedWithTheTextInTheField) {
  registerBuiltInSheets(editors);
  // Bob shares 表1, 表2 and 表3, each with its file; 表n was downloaded n
  // times, so a list not searched shows 表3 first.
  for (int n = 1; n <= 3; ++n) {
    CloudRecord shared(std::string(rawValue(CodeTableType::main)), CloudRecord::newRecordName());
    shared.set(zv_fields::kName, "表" + std::to_string(n));
    shared.set(zv_fields::kDescription, std::string("共享的"));
    shared.set(zv_fields::kUploadUserName, std::string("鲍勃"));
    shared.set(zv_fields::kDownloadTimes, int64_t{0});
    shared.set(zv_fields::kRowCount, int64_t{1});
    const std::string file = dir.file("shared" + std::to_string(n) + ".txt");
    zanvo::testing::writeFile(file, "工\ta" + std::to_string(n) + "\n");
    shared.set(zv_fields::kData, CloudAsset::fromFile(file));
    ASSERT_TRUE(zanvo::testing::saveNow(bobUser.database, shared));
  }
  auto& admin = cloudEnvironment().admin();
  admin.exec("BEGIN");
  admin.exec("SET LOCAL session_replication_role = replica");  // the downloads others counted
  admin.exec("UPDATE zanvo.records SET fields = jsonb_set(fields, '{DownloadTimes}', "
             "to_jsonb(substr(fields ->> 'Name', 2)::int)) "
             "WHERE scope = 'public' AND owner = $1 AND fields ->> 'Name' IN ('表1', '表2', '表3')",
             {PgParam(zanvo::testing::kBob)});
  admin.exec("COMMIT");
  zanvo::testing::PostgresCluster& cluster = cloudEnvironment().cluster();
  auto own = std::make_unique<zanvo::testing::CloudServerProcess>(cluster, dir.file("own.log"));
  const std::string address = "127.0.0.1:" + std::to_string(own->port());
  CloudAccount account = cloudEnvironment().account("alice");
  account.url = own->url();
  ServerUser alice(account, dir.file("own-cache"));
  own->stop();

  QScrollArea area;
  area.resize(900, 600);
  auto* pane = new ZvCloudControllerView(context, servicesOf(alice, aliceFlag));
  area.setWidgetResizable(true);
  area.setWidget(pane);
  area.show();
  ZvCloudModel& model = pane->model();
  pumpUntil([&] { return !model.loading(); });
  ASSERT_TRUE(model.listProblem());
  pane->searchField()->setText(QStringLiteral("表1"));

  // What the pane shows: the rows' names, the selected row's name, the
  // details' name and whether 下载 is offered.
  auto shown = [&] {
    std::string text;
    for (int row = 0; row < pane->tableView()->rowCount(); ++row) {
      auto* name = pane->tableView()->cellWidget(row, 0)->findChild<QLabel*>(QStringLiteral("name"));
      text += (name ? name->text().toStdString() : "?") + " ";
    }
    const QList<QTableWidgetSelectionRange> ranges = pane->tableView()->selectedRanges();
    text += "| selected " + (ranges.isEmpty() ? std::string("none") : std::to_string(ranges.first().topRow()));
    text += " | details " + pane->nameLabel()->text().toStdString();
    text += pane->downloadButton()->isEnabled() ? " | 下载" : " | no 下载";
    return text;
  };
  auto listedAnew = [&](const std::function<void()>& action) {
    const size_t queries = alice.database.count("query");
    action();
    pumpUntil([&] { return alice.database.count("query") > queries && !model.loading() && !model.loadingMore(); });
  };

  own = std::make_unique<zanvo::testing::CloudServerProcess>(cluster, dir.file("own.log"),
                                                            std::vector<std::string>{"--listen", address});
  listedAnew([&] { pane->statusLine()->retryButton()->click(); });
  ASSERT_FALSE(model.listProblem());
  EXPECT_EQ(shown(), "表1 | selected 0 | details 表1 | 下载") << "重试";
  ASSERT_NE(model.currentRecord(), nullptr);
  EXPECT_EQ(model.currentRecord(), model.recordAt(0));
  pane->downloadButton()->click();
  pumpUntil([&] { return dialogs.openSheets() == 1; });
  EXPECT_THAT(dialogs.shown().back().alert.informative.toStdString(), HasSubstr("“表1-鲍勃”"));
  dialogs.answer(1);
  EXPECT_TRUE(fs::exists(documentFolder() / downloadedRelativePath(CodeTableType::main, "表1-鲍勃")));
  EXPECT_FALSE(fs::exists(documentFolder() / downloadedRelativePath(CodeTableType::main, "表3-鲍勃")));

  // 分享… of a table the search finds, and one it does not.
  writeDocument("表10.txt", "工\ta\n");
  writeDocument("别的.txt", "了\tb\n");
  for (const char* title : {"表10", "别的"}) {
    SCOPED_TRACE(title);
    listedAnew([&] {
      UploadController* share = pane->uploadTap();
      ASSERT_NE(share, nullptr);
      share->chooseButton()->click();
      dialogs.answerPathChooser(QString::fromStdString((documentFolder() / (std::string(title) + ".txt")).string()));
      UploadModel::Form& form = share->model().form();
      form.name = title;
      form.nickname = "艾丽斯";
      form.des = "新的";
      share->uploadButton()->click();
    });
    EXPECT_EQ(shown(), "表1 表10 | selected 0 | details 表1 | 下载") << "分享…";
  }

  // 编辑… of her own table, chosen in the list.
  pane->tableView()->selectRow(1);
  ASSERT_EQ(shown(), "表1 表10 | selected 1 | details 表10 | 下载");
  listedAnew([&] {
    UploadController* edit = pane->editTap();
    ASSERT_NE(edit, nullptr);
    pumpUntil([&] { return edit->model().record().has_value(); });
    edit->des()->setPlainText(QStringLiteral("改过的"));
    edit->uploadButton()->click();
  });
  EXPECT_EQ(shown(), "表1 表10 | selected 0 | details 表1 | 下载") << "编辑…";

  // A selection cleared by the user (Ctrl and a click on the selected row).
  pane->tableView()->clearSelection();
  EXPECT_EQ(shown(), "表1 表10 | selected none | details  | no 下载");
  const size_t fetches = alice.database.count("fetch");
  model.downloadTap();
  EXPECT_EQ(alice.database.count("fetch"), fetches) << "nothing to download";
}

// Behind nginx as PROTOCOL.md sets it up a table of 3 MiB is shared; behind
// one that kept nginx's own body size (1 MiB) the sheet says that the
// server or a proxy in front refused a request of that size, not that the
// account is full.
TEST_F(ExchangeServerTest, AProxysSizeLimitIsNotShownAsAFullAccount) {
  std::string big;
  for (int i = 0; big.size() < (3u << 20); ++i) big += "工\t" + std::to_string(i) + "\n";
  writeDocument("大表.txt", big);
  struct Case {
    const char* maxBodySize;  // empty: the document's
    bool shared;
  } cases[] = {{"", true}, {"1m", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(*c.maxBodySize ? c.maxBodySize : "as documented");
    const std::string folder = dir.file(std::string("nginx-") + c.maxBodySize);
    zanvo::testing::NginxProxy nginx(folder, cloudEnvironment().server().port(), "127.0.0.52", c.maxBodySize);
    CloudAccount account = cloudEnvironment().account("alice");
    account.url = "http://127.0.0.1:" + std::to_string(nginx.port());
    ServerUser alice(account, folder + "/cache");
    ModeratorFlag flag;
    UploadModel sheetModel(servicesOf(alice, flag), sheetResolver());
    sheetModel.setCodeTableType(CodeTableType::main);
    sheetModel.viewDidLoad();
    const size_t alerts = dialogs.shown().size();
    sheetModel.form() = {std::string("大表") + c.maxBodySize, "艾丽斯", "三兆字节", "大表.txt"};
    sheetModel.doUpload();
    pumpUntil([&] { return !sheetModel.busy(); });
    if (c.shared) {
      EXPECT_EQ(dialogs.shown().size(), alerts) << dialogs.shown().back().alert.informative.toStdString();
      CloudQuery query;
      query.recordType = std::string(rawValue(CodeTableType::main));
      auto page = zanvo::testing::queryNow(moderatorUser.database, query);
      ASSERT_TRUE(page) << page.error().describe();
      ASSERT_EQ(page->records.size(), 1u);
      EXPECT_EQ(page->records[0].getString("Name").value_or(""), "大表");
      continue;
    }
    ASSERT_GT(dialogs.shown().size(), alerts);
    EXPECT_EQ(dialogs.shown().back().alert.message, "上传失败。");
    const std::string why = dialogs.shown().back().alert.informative.toStdString();
    EXPECT_THAT(why, HasSubstr(cloud_texts::kRequestTooLarge));
    EXPECT_THAT(why, Not(HasSubstr(upload_texts::kQuota)));
  }
}

// An account whose records name all the asset bytes its quota allows is
// told so when it shares one more file; nothing is stored.
// Many accounts download one table at once, each from the listing it holds
// (the count 0), as the download button does: the server counts each
// account once, whatever count the program sends, and a second download
// of the same accounts changes nothing.
TEST_F(ExchangeServerTest, ManyAccountsDownloadingAtOnceAreEachCounted) {
  constexpr int kAccounts = 12;
  static const std::vector<CloudAccount> accounts = [] {
    std::vector<CloudAccount> made;
    for (int i = 0; i < kAccounts; ++i)
      made.push_back(zanvo::testing::addCloudUser(cloudEnvironment().cluster(), cloudEnvironment().server().url(),
                                                  "exchange-downloader" + std::to_string(i), std::nullopt,
                                                  cloudEnvironment().folder()));
    return made;
  }();
  CloudRecord shared(std::string(rawValue(CodeTableType::main)), CloudRecord::newRecordName());
  shared.set(zv_fields::kName, std::string("郑码"));
  shared.set(zv_fields::kDescription, std::string("同时下载"));
  shared.set(zv_fields::kUploadUserName, std::string("艾丽斯"));
  shared.set(zv_fields::kDownloadTimes, int64_t{0});
  shared.set(zv_fields::kRowCount, int64_t{1});
  const std::string file = dir.file("zheng.txt");
  zanvo::testing::writeFile(file, "郑\tzz\n");
  shared.set(zv_fields::kData, CloudAsset::fromFile(file));
  ASSERT_TRUE(zanvo::testing::saveNow(aliceUser.database, shared));

  std::vector<std::unique_ptr<ServerUser>> users;
  std::vector<std::shared_ptr<ZvRecord>> listed;
  for (int i = 0; i < kAccounts; ++i) {
    CloudAccount account = accounts[static_cast<size_t>(i)];
    account.url = cloudEnvironment().server().url();
    users.push_back(std::make_unique<ServerUser>(account, dir.file("cache-downloader" + std::to_string(i))));
    auto fetched = zanvo::testing::fetchFieldsNow(users.back()->database, shared.recordName(),
                                                  {zv_fields::kName, zv_fields::kDescription,
                                                   zv_fields::kUploadUserName, zv_fields::kDownloadTimes});
    ASSERT_TRUE(fetched) << fetched.error().describe();
    listed.push_back(ZvRecord::make(*fetched, false));
    ASSERT_NE(listed.back(), nullptr);
    ASSERT_EQ(listed.back()->downLoadNumber, 0);
  }
  for (int round = 0; round < 2; ++round) {
    std::atomic<int> files{0}, done{0};
    for (int i = 0; i < kAccounts; ++i)
      listed[static_cast<size_t>(i)]->download(users[static_cast<size_t>(i)]->database, {},
                                               [&](const ZvRecord::Download& result) {
                                                 if (result.outcome == ZvRecord::Download::Outcome::file) ++files;
                                                 ++done;
                                               });
    pumpUntil([&] { return done == kAccounts; });
    EXPECT_EQ(files, kAccounts) << "round " << round;
    // Each account's count goes out after its file came: wait for them all.
    for (int i = 0; i < kAccounts; ++i)
      pumpUntil([&] { return users[static_cast<size_t>(i)]->database.answered("save") == static_cast<size_t>(round + 1); });
    EXPECT_EQ(onServer(shared.recordName()).getInteger(zv_fields::kDownloadTimes), kAccounts) << "round " << round;
  }
}

TEST_F(ExchangeServerTest, AFullStorageQuotaIsShownAsSuch) {
  auto& cluster = cloudEnvironment().cluster();
  struct Restore {
    const zanvo::testing::PostgresCluster& cluster;
    ~Restore() {
      zanvo::testing::initCloudDatabase(cluster, {"--max-stored-bytes", std::to_string(kDefaultMaxStoredBytes)});
    }
  } restore{cluster};
  zanvo::testing::initCloudDatabase(cluster, {"--max-stored-bytes", "16"});
  zanvo::testing::CloudServerProcess server(cluster, dir.file("quota.log"));
  fs::create_directories(dir.file("carol"));
  const CloudAccount account =
      zanvo::testing::addCloudUser(cluster, server.url(), "carol", std::nullopt, dir.file("carol"));
  ServerUser carol(account, dir.file("cache-carol"));
  ModeratorFlag flag;
  writeDocument("大码.txt", "工\taaaa\n了\tbbbb\n在\tcccc\n");
  UploadModel sheetModel(servicesOf(carol, flag), sheetResolver());
  sheetModel.setCodeTableType(CodeTableType::main);
  sheetModel.viewDidLoad();
  sheetModel.form() = {"满额", "卡萝", "放不下", "大码.txt"};
  sheetModel.doUpload();
  pumpUntil([&] { return !sheetModel.busy(); });
  ASSERT_FALSE(dialogs.shown().empty());
  EXPECT_EQ(dialogs.shown().back().alert.message, "上传失败。");
  EXPECT_EQ(dialogs.shown().back().alert.informative.toStdString(), upload_texts::kQuota);
  CloudQuery query;
  query.recordType = std::string(rawValue(CodeTableType::main));
  auto page = zanvo::testing::queryNow(carol.database, query);
  ASSERT_TRUE(page) << page.error().describe();
  EXPECT_TRUE(page->records.empty());
}

// A share the server stored whose answer a proxy replaced with 504: it may
// have been shared, and is said so (not "上传失败"); sent again, by "重试"
// or by "上传", however often, the exchange holds one record of it.
TEST_F(ExchangeServerTest, AShareWhoseAnswerNeverCameIsSaidAndStoredOnce) {
  zanvo::testing::GivingUpProxy proxy(cloudEnvironment().server().port());
  CloudAccount account = cloudEnvironment().account("alice");
  account.url = proxy.url();
  ServerUser alice(account, dir.file("proxied-cache"));
  const KindFile& k = kFiles[0];
  writeDocument(std::string(documentSubfolder(k.type)) + k.file, k.bytes);
  auto shared = [&] {
    CloudQuery query;
    query.recordType = std::string(rawValue(k.type));
    auto page = zanvo::testing::queryNow(moderatorUser.database, query);
    EXPECT_TRUE(page) << page.error().describe();
    return page ? page->records : std::vector<CloudRecord>{};
  };

  UploadModel sheetModel(servicesOf(alice, aliceFlag), sheetResolver());
  sheetModel.setCodeTableType(k.type);
  sheetModel.setCallback([this] { ++callbacks; });
  sheetModel.viewDidLoad();
  sheetModel.form() = {k.title, "艾丽斯", "代理之后", k.file};
  sheetModel.doUpload();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    pumpUntil([&] { return !sheetModel.busy() && dialogs.openSheets() == 1; });
    const AlertSpec& alert = dialogs.shown().back().alert;
    EXPECT_EQ(alert.message, "可能已经分享");
    EXPECT_THAT(alert.informative.toStdString(),
                AllOf(HasSubstr("不知道这次分享是否已经保存到澜星云"), HasSubstr("代理等得太久"),
                      HasSubstr("只会留下一份"), Not(HasSubstr("没有保存"))));
    EXPECT_EQ(alert.buttons, (QStringList{"重试", "好"}));
    EXPECT_EQ(callbacks, 0) << "the sheet stays";
    ASSERT_EQ(shared().size(), 1u) << "the server stored it";
    if (round == 0) {
      ASSERT_TRUE(dialogs.answer(0));  // 重试
    } else if (round == 1) {
      ASSERT_TRUE(dialogs.answer(1));  // 好, then 上传 again
      sheetModel.doUpload();
    }
  }
  // The proxy answers again: the share is saved, and is the same record.
  proxy.givesUp = false;
  ASSERT_TRUE(dialogs.answer(0));
  pumpUntil([&] { return !sheetModel.busy() && (callbacks == 1 || dialogs.openSheets() == 1); });
  EXPECT_EQ(callbacks, 1) << dialogs.shown().back().alert.informative.toStdString();
  EXPECT_EQ(dialogs.openSheets(), 0);
  EXPECT_EQ(proxy.saves(), 4);
  const auto records = shared();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].getString(zv_fields::kDescription), "代理之后");
  EXPECT_EQ(records[0].getInteger(zv_fields::kRowCount), k.rows);
  EXPECT_EQ(records[0].getInteger(zv_fields::kDownloadTimes), 0);
}

// A scheme the input method could not type with, through the server: the
// sheet does not share it, and one that reached the server some other way
// (an older program, cut off on the way) is not kept on download: not in
// KeyMaps, no 一键导入, the scheme in use stays.
TEST_F(ExchangeServerTest, ABrokenSchemeIsNeitherSharedNorKept) {
  const std::string cut = tables::testing::brokenSchemeFiles()[1].second;
  writeDocument("KeyMaps/坏.plist", cut);
  {
    UploadModel sheetModel(servicesOf(aliceUser, aliceFlag), sheetResolver());
    sheetModel.setCodeTableType(CodeTableType::map);
    sheetModel.viewDidLoad();
    sheetModel.form() = {"坏双", "艾丽斯", "切断的方案", "坏.plist"};
    const size_t saves = aliceUser.database.count("save");
    sheetModel.doUpload();
    EXPECT_EQ(aliceUser.database.count("save"), saves) << "nothing sent";
    EXPECT_EQ(dialogs.shown().back().alert.message, "上传失败。");
    EXPECT_THAT(dialogs.shown().back().alert.informative.toStdString(), HasSubstr("“坏.plist” 不能用："));
    dialogs.answer(0);
  }

  const std::string file = dir.file("cut.plist");
  zanvo::testing::writeFile(file, cut);
  CloudRecord shared("KeyboardMaps", CloudRecord::newRecordName());
  shared.set(zv_fields::kName, std::string("坏双"));
  shared.set(zv_fields::kUploadUserName, std::string("艾丽斯"));
  shared.set(zv_fields::kDescription, std::string("切断的方案"));
  shared.set(zv_fields::kDownloadTimes, int64_t{0});
  shared.set(zv_fields::kData, CloudAsset::fromFile(file));
  ASSERT_TRUE(zanvo::testing::saveNow(aliceUser.database, shared));

  const std::string planBefore = config.inputPlanName();
  auto bobBrowser = browser(bobUser, bobFlag);
  showTab(*bobBrowser, CodeTableType::map);
  ASSERT_EQ(bobBrowser->rowCount(), 1);
  while (dialogs.openSheets() > 0) dialogs.answer(0);
  dialogs.clear();
  bobBrowser->downloadTap();
  pumpUntil([&] { return dialogs.openSheets() == 1; });
  EXPECT_EQ(dialogs.messages(), QStringList{"下载失败"});
  EXPECT_THAT(dialogs.shown().back().alert.informative.toStdString(),
              AllOf(HasSubstr("“坏双-艾丽斯.plist”（下载的） 不能用："), HasSubstr("什么都没有改动")));
  EXPECT_FALSE(fs::exists(documentFolder() / "KeyMaps/坏双-艾丽斯.plist"));
  dialogs.answer(0);
  EXPECT_EQ(dialogs.openSheets(), 0) << "no 一键导入 offered";
  EXPECT_EQ(config.inputPlanName(), planBefore);
  EXPECT_FALSE(fs::exists(dataFile("spScheme.plist")));
}

// The server stops: the page says that it cannot reach the server, not an
// empty exchange, and lists the shared tables with "重试" once the server is
// back on its address. Behind nginx (which answers 502 for it) the page says
// the same of the server behind its proxy, not an unexpected error.
TEST_F(ExchangeServerTest, AStoppedServerIsSaidAndRetried) {
  registerBuiltInSheets(editors);
  CloudRecord shared("MainCodeTables", CloudRecord::newRecordName());
  shared.set(zv_fields::kName, std::string("艾码"));
  shared.set(zv_fields::kUploadUserName, std::string("艾丽斯"));
  shared.set(zv_fields::kDescription, std::string("共享的艾码"));
  shared.set(zv_fields::kDownloadTimes, int64_t{0});
  ASSERT_TRUE(zanvo::testing::saveNow(aliceUser.database, shared));

  for (const bool behindProxy : {false, true}) {
    SCOPED_TRACE(behindProxy ? "behind nginx" : "on its own");
    const std::string name = behindProxy ? "proxied" : "own";
    zanvo::testing::PostgresCluster& cluster = cloudEnvironment().cluster();
    auto own = std::make_unique<zanvo::testing::CloudServerProcess>(cluster, dir.file(name + ".log"));
    const std::string address = "127.0.0.1:" + std::to_string(own->port());
    std::unique_ptr<zanvo::testing::NginxProxy> nginx;
    CloudAccount account = cloudEnvironment().account("bob");
    account.url = own->url();
    if (behindProxy) {
      nginx = std::make_unique<zanvo::testing::NginxProxy>(dir.file("nginx-" + name), own->port(), "127.0.0.53");
      account.url = "http://127.0.0.1:" + std::to_string(nginx->port());
    }
    ServerUser bob(account, dir.file(name + "-cache"));
    own->stop();

    QScrollArea area;
    area.resize(900, 600);
    auto* pane = new ZvCloudControllerView(context, servicesOf(bob, bobFlag));
    area.setWidgetResizable(true);
    area.setWidget(pane);
    area.show();
    pumpUntil([&] { return !pane->model().loading(); });
    EXPECT_EQ(pane->model().rowCount(), 0);
    ASSERT_TRUE(pane->model().listProblem());
    EXPECT_EQ(pane->model().listProblem()->code, CloudErrorCode::NetworkFailure)
        << pane->model().listProblem()->describe();
    CloudStatusLine* status = pane->statusLine();
    EXPECT_TRUE(status->showsProblem());
    const std::string said = status->text()->text().toStdString();
    EXPECT_THAT(said, AllOf(HasSubstr("无法连接云端服务器"), HasSubstr("检查网络和服务器"), Not(HasSubstr("cannot talk")),
                            Not(HasSubstr("意外")), Not(HasSubstr("502"))));
    EXPECT_EQ(said.find("代理") != std::string::npos, behindProxy) << said;
    ASSERT_TRUE(status->retryButton()->isVisibleTo(pane));

    own = std::make_unique<zanvo::testing::CloudServerProcess>(cluster, dir.file(name + ".log"),
                                                              std::vector<std::string>{"--listen", address});
    status->retryButton()->click();
    pumpUntil([&] { return !pane->model().loading(); });
    EXPECT_FALSE(pane->model().listProblem());
    EXPECT_FALSE(status->isVisibleTo(pane));
    ASSERT_EQ(pane->model().rowCount(), 1);
    EXPECT_EQ(pane->model().codeTableName(), "艾码");
  }
}

}  // namespace
}  // namespace zanvo::setting
