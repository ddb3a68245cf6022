// The upload sheet's core over the embedded public store: the row count, the
// record it makes, the checks before it sends, edits and deletions.
#include "ZanvoMac3Setting/exchange/upload_model.h"

#include <regex>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ZanvoMac3Setting/exchange/testing/exchange_test_support.h"
#include "tables/testing/scheme_files.h"

namespace zanvo::setting {
namespace {

using ::testing::ElementsAre;
using testing::kBob;

// ExchangeWorld brings the users, the store, the queue and the recording dialogs and progress
// sheet; the fixture adds the sheets and counts how often they close. GoogleTest's own names need
// the leading :: here, because a plain testing:: means the project's helpers.
class UploadModelTest : public ::testing::Test, public testing::ExchangeWorld {
 protected:
  // A sheet in create mode, set up in the order a pane would use: kind, callback, dismissal, then
  // viewDidLoad. The handlers count into the fixture, so several sheets of one test add to the
  // same totals.
  std::unique_ptr<UploadModel> sheetFor(testing::ExchangeUser& user, CodeTableType type) {
    auto model = std::make_unique<UploadModel>(services(user), sheetResolver());
    model->setCodeTableType(type);
    model->setCallback([this] { ++callbacks; });
    model->setOnDismiss([this] { ++dismissed; });
    model->viewDidLoad();
    return model;
  }
  // Completes the form. The folder given here is made up on purpose: an upload that still works
  // shows that the model keeps just the file's name.
  void fill(UploadModel& model, const std::string& name, const std::string& file) {
    model.form().name = name;
    model.form().nickname = "小明";
    model.form().des = "好用";
    model.fileChosen("/somewhere/else/" + file);
  }
  // Saves and waits for the sheet to close or to show why not.
  void upload(UploadModel& model) {
    // A refusal leaves busy() false, so the wait ends at once; otherwise it ends when the store's
    // answer has been handled.
    model.doUpload();
    pumpUntil([&] { return !model.busy(); });
  }
  // A failed query is reported as a test failure and yields an empty list, so the caller's size
  // checks fail instead of crashing.
  std::vector<CloudRecord> all(const std::string& type) {
    CloudQuery query;
    query.recordType = type;
    auto page = zanvo::testing::queryNow(alice.database, query);
    EXPECT_TRUE(page);
    return page ? page->records : std::vector<CloudRecord>{};
  }
  // An edit sheet for `record` as `user` lists it, with the record fetched.
  std::unique_ptr<UploadModel> editSheetFor(testing::ExchangeUser& user, const CloudRecord& record,
                                            CodeTableType type) {
    // The model and the fixture share this object, which lets tests see what a save or deletion
    // writes into it. A later edit sheet replaces it.
    local = ZvRecord::make(record, false);
    auto model = std::make_unique<UploadModel>(services(user), sheetResolver());
    model->setOnDismiss([this] { ++dismissed; });
    model->prepareEdit(local, type, [this] { ++callbacks; });
    model->viewDidLoad();
    // Checked before the queue is pumped: the fetch has been sent, but its answer cannot have
    // reached the model yet.
    EXPECT_FALSE(model->formEnabled());
    EXPECT_TRUE(model->spinning());
    pumpUntil([&] { return model->record().has_value(); });
    return model;
  }

  // Running totals for the whole test. A test that checks several sheets one by one has to set
  // them back itself.
  int callbacks = 0;
  int dismissed = 0;
  std::shared_ptr<ZvRecord> local;
};

// A line end closes a line and does not open another, so a final line feed adds nothing, while a
// blank line between two others counts: "字\tzi\n\n词\tci" has 3. Each of the other line ends gives
// the same result as LF, and bytes that cannot be decoded give 0.
TEST(UploadRowCountTest, LinesAsTheTextEnumeratesThem) {
  zanvo::testing::ScratchDir dir;
  const struct {
    const char* what;
    std::string bytes;
    int64_t rows;
  } cases[] = {
      {"no final line feed", "字\tzi\n词\tci", 2},
      {"a final line feed", "字\tzi\n词\tci\n", 2},
      {"a blank line between", "字\tzi\n\n词\tci", 3},
      {"CR LF", "字\tzi\r\n词\tci\r\n", 2},
      {"CR", "字\tzi\r词\tci", 2},
      {"NEL", "字\tzi\xC2\x85词\tci", 2},
      {"LS and PS", "a\xE2\x80\xA8" "b\xE2\x80\xA9" "c", 3},
      {"empty", "", 0},
      {"GB18030", tables::testing::encode("字\tzi\n词\tci\n", "GB18030"), 2},
      {"UTF-16 with its mark", "\xFF\xFE" + tables::testing::encode("字\n词\n", "UTF-16LE"), 2},
      {"undecodable", "\x80\xFF\xFF", 0},
  };
  for (const auto& c : cases) {
    // One path serves all the cases; each overwrites the file of the one before.
    const std::string path = dir.file("rows.txt");
    zanvo::testing::writeFile(path, c.bytes);
    EXPECT_EQ(UploadModel::countRows(path), c.rows) << c.what;
  }
  // A missing file cannot be told from an empty one by the count alone.
  EXPECT_EQ(UploadModel::countRows(dir.file("missing.txt")), 0);
}

// Follows a share from the form to the stored record for each kind in kCodeTableTypes. The text
// has two lines ending in CR LF, so kinds that count rows must store 2 and the others must have no
// row count at all.
TEST_F(UploadModelTest, ANewRecordOfEachKind) {
  const std::string text = "字\tzi\r\n词\tci\r\n";
  for (CodeTableType type : kCodeTableTypes) {
    SCOPED_TRACE(std::string(rawValue(type)));
    const std::string file = std::string(documentSubfolder(type)) + "共享.txt";
    // A scheme is shared only when it is one.
    const std::string bytes = type == CodeTableType::map ? tables::testing::schemeFileText() : text;
    writeDocument(file, bytes);
    auto model = sheetFor(alice, type);
    EXPECT_EQ(model->hit(), shareTitle(type));
    EXPECT_EQ(model->uploadTitle(), "上传");
    EXPECT_FALSE(model->deleteVisible());
    fill(*model, "共享表", "共享.txt");
    EXPECT_EQ(model->form().path, "共享.txt");
    upload(*model);
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(callbacks, 1);
    // One save shows the progress sheet once and takes it away once; the text it carried can still
    // be read afterwards.
    EXPECT_EQ(sheet.presented, 1);
    EXPECT_EQ(sheet.dismissed, 1);
    EXPECT_EQ(sheet.sink.state().text, "正在上传...");

    // Each kind is stored under its own record type, so exactly one record is found although
    // earlier rounds left theirs in the store.
    const auto records = all(std::string(rawValue(type)));
    ASSERT_EQ(records.size(), 1u);
    const CloudRecord& r = records[0];
    // A new record's name is an upper-case UUID: groups of 8, 4, 4, 4 and 12 hexadecimal digits.
    EXPECT_TRUE(std::regex_match(r.recordName(), std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")));
    EXPECT_EQ(r.getString(zv_fields::kName), "共享表");
    EXPECT_EQ(r.getString(zv_fields::kUploadUserName), "小明");
    EXPECT_EQ(r.getString(zv_fields::kDescription), "好用");
    EXPECT_EQ(r.getInteger(zv_fields::kDownloadTimes), 0);
    EXPECT_EQ(r.getInteger(zv_fields::kVoteUpTimes), 0);
    EXPECT_EQ(r.getInteger(zv_fields::kVoteDownTimes), 0);
    EXPECT_EQ(r.getInteger(zv_fields::kRowCount), countsRows(type) ? std::optional<int64_t>(2) : std::nullopt);
    // Seven fields go with any share: the file, three texts and three counters. The row count
    // makes the eighth, so a field added to createRecord has to be counted here too.
    EXPECT_EQ(r.fields().size(), countsRows(type) ? 8u : 7u);
    // The file arrives byte for byte; its CR LF line ends are counted but not converted.
    EXPECT_EQ(zanvo::testing::readFile(stored(r.recordName()).getAsset(zv_fields::kData)->path), bytes);
    // The next kind expects exactly one closing and one progress sheet again.
    dismissed = callbacks = 0;
    sheet.reset();
  }
}

// Two files have the same name in different folders. The one in Extended has three lines and the
// other has one, so a row count of 3 proves which was read.
TEST_F(UploadModelTest, TheFileIsReadFromTheKindsFolder) {
  writeDocument("Extended/词库.txt", "甲\tjia\n乙\tyi\n丙\tbing\n");
  writeDocument("词库.txt", "elsewhere\n");
  auto model = sheetFor(alice, CodeTableType::extended);
  fill(*model, "词库", "词库.txt");
  upload(*model);
  const auto records = all("ExtendedTables");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].getInteger(zv_fields::kRowCount), 3);

  // Not in the kind's folder: nothing happens.
  auto missing = sheetFor(alice, CodeTableType::assist);
  // The assist folder has no file of this name, though two others do. The model does not search
  // elsewhere and shows no alert.
  fill(*missing, "词库", "词库.txt");
  const size_t alerts = dialogs.shown().size();
  missing->doUpload();
  EXPECT_FALSE(missing->busy());
  EXPECT_EQ(dialogs.shown().size(), alerts);
  // The one save is that of the first sheet, and so is the one callback checked below.
  EXPECT_EQ(alice.database.count("save"), 1u);
  EXPECT_EQ(callbacks, 1) << "the sheet stays";
}

// Covers both messages for an incomplete form. An empty text takes precedence over a missing file,
// so the first attempt, which lacks the description as well as the file, gets the general message.
TEST_F(UploadModelTest, AnIncompleteFormIsRefusedAndBlanksAreFilled) {
  writeDocument("x.txt", "a\tb\n");
  auto model = sheetFor(alice, CodeTableType::main);
  model->form().name = "名";
  model->form().nickname = "人";
  model->doUpload();  // no file yet
  model->fileChosen("x.txt");
  model->doUpload();  // no description
  ASSERT_EQ(dialogs.shown().size(), 2u);
  for (const auto& shown : dialogs.shown()) {
    // This refusal goes through runModal; those that come after the completeness check use
    // beginSheet.
    EXPECT_FALSE(shown.sheet) << "a modal alert";
    EXPECT_EQ(shown.alert.message, "不能留空");
    EXPECT_EQ(shown.alert.informative, "所有内容都要填满哦");
    EXPECT_EQ(shown.alert.buttons, QStringList{"好"});
  }
  EXPECT_EQ(alice.database.count("save"), 0u);

  // Every text typed but no file chosen: the alert asks for the file.
  auto noFile = sheetFor(alice, CodeTableType::main);
  noFile->form().name = "名";
  noFile->form().nickname = "人";
  noFile->form().des = "述";
  // All three texts are there, so the missing file is the single cause and gets its own message.
  noFile->doUpload();
  EXPECT_EQ(dialogs.shown().back().alert.message, "还没有选择文件");
  EXPECT_THAT(dialogs.shown().back().alert.informative.toStdString(), ::testing::HasSubstr("选择文件…"));
  EXPECT_EQ(alice.database.count("save"), 0u);

  // Two spaces are not an empty string, and the completeness check asks for no more than that.
  model->form().des = "  ";
  upload(*model);
  EXPECT_EQ(all("MainCodeTables").size(), 1u) << "blanks count as filled";
}

// Puts a forbidden word into each text in turn, with the others harmless, so each field is shown
// to be checked by itself. Both words occur: "自用" in the description and "备份" in the title and the
// nickname.
TEST_F(UploadModelTest, ForbiddenWordsAreRefusedAtCreationOnly) {
  writeDocument("KeyMaps/s.plist", tables::testing::schemeFileText());
  for (const char* field : {"name", "nickname", "des"}) {
    auto model = sheetFor(alice, CodeTableType::map);
    fill(*model, "方案", "s.plist");
    // A reference into the model's form, so the assignment below changes what doUpload reads.
    std::string& value = field == std::string("name") ? model->form().name
                         : field == std::string("nickname") ? model->form().nickname
                                                            : model->form().des;
    value = field == std::string("des") ? "仅供自用" : "我的备份";
    // No pumping is needed: the refusal comes before anything is sent, so the alert is there when
    // the call returns.
    model->doUpload();
    EXPECT_EQ(dialogs.shown().back().alert.message, "上传失败。") << field;
    EXPECT_FALSE(model->busy());
    EXPECT_EQ(dismissed, 0) << "the sheet stays for a change";
  }
  EXPECT_EQ(alice.database.count("save"), 0u);

  // The store refuses them too.
  CloudRecord direct("KeyboardMaps", CloudRecord::newRecordName());
  direct.set(zv_fields::kName, std::string("我的备份"));
  // Bypasses the model, which shows that the store itself answers with ContentRefused when a new
  // record has such a title.
  auto refused = zanvo::testing::saveNow(alice.database, direct);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, CloudErrorCode::ContentRefused);

  // An edit is not checked.
  const CloudRecord shared = share(alice, "KeyboardMaps", {"方案", "小明", "d", 4, std::nullopt, "<plist/>"});
  // The same title passes in an edit, in the model and in the store, and refresh carries it into
  // the listed object.
  auto edit = editSheetFor(alice, shared, CodeTableType::map);
  edit->form().name = "我的备份";
  upload(*edit);
  EXPECT_EQ(stored(shared.recordName()).getString(zv_fields::kName), "我的备份");
  EXPECT_EQ(local->name, "我的备份") << "the list's object shows it";
  EXPECT_EQ(callbacks, 1);
}

// Eleven bytes against a cap of ten: one byte too many is enough. The refusal comes before the
// progress sheet is shown, hence the count of 0.
TEST_F(UploadModelTest, AFileAboveTheCapIsRefusedBeforeUpload) {
  writeDocument("big.txt", std::string(11, 'x'));
  auto model = sheetFor(alice, CodeTableType::main);
  model->setMaxAssetBytes(10);
  fill(*model, "大", "big.txt");
  model->doUpload();
  EXPECT_EQ(dialogs.shown().back().alert.message, "上传失败。");
  EXPECT_THAT(dialogs.shown().back().alert.informative.toStdString(), ::testing::HasSubstr("大小上限"));
  EXPECT_EQ(alice.database.count("save"), 0u);
  EXPECT_EQ(sheet.presented, 0);
}

// Texts longer than a shared record holds are refused before anything is
// sent, at creation and in an edit; the longest that fit go.
TEST_F(UploadModelTest, TextsLongerThanASharedRecordHoldsAreRefusedBeforeUpload) {
  writeDocument("KeyMaps/s.plist", tables::testing::schemeFileText());
  auto model = sheetFor(alice, CodeTableType::map);
  fill(*model, "方案", "s.plist");
  // With 512 of the 16384 bytes set aside, 15872 remain for the texts as JSON. 16000 letters
  // exceed that alone; 15000 leave room for the keys, title and nickname.
  model->form().des = std::string(16000, 'x');
  model->doUpload();
  ASSERT_FALSE(dialogs.shown().empty());
  EXPECT_EQ(dialogs.shown().back().alert.message, "上传失败。");
  EXPECT_THAT(dialogs.shown().back().alert.informative.toStdString(), ::testing::HasSubstr("16 KiB"));
  EXPECT_EQ(alice.database.count("save"), 0u);
  model->form().des = std::string(15000, 'x');
  upload(*model);
  EXPECT_EQ(alice.database.count("save"), 1u);

  const CloudRecord shared = share(alice, "KeyboardMaps", {"方案", "小明", "d", 0, std::nullopt, "<plist/>"});
  auto edit = editSheetFor(alice, shared, CodeTableType::map);
  edit->form().des = std::string(20000, 'x');
  // Counted after the setup, so that the comparison covers the refused attempt alone.
  const size_t saves = alice.database.count("save");
  const size_t shown = dialogs.shown().size();
  edit->doUpload();
  ASSERT_EQ(dialogs.shown().size(), shown + 1);
  EXPECT_THAT(dialogs.shown().back().alert.informative.toStdString(), ::testing::HasSubstr("16 KiB"));
  EXPECT_EQ(alice.database.count("save"), saves);
}

// Runs files through the same reading as the import and checks that each cause has its own
// explanation. GB18030 is included to show that an encoding other than UTF-8 is no reason to
// refuse.
TEST_F(UploadModelTest, AFileItsImportWouldRefuseIsNotShared) {
  std::string binary = "工\ta\n";
  // A proper first line is followed by each of the 256 byte values, NUL among them, so the file
  // starts like a table but is not text.
  for (int i = 0; i < 256; ++i) binary += static_cast<char>(i);
  const struct {
    CodeTableType type;
    const char* file;
    std::string bytes;
    const char* why;  // empty: shared
  } cases[] = {
      {CodeTableType::main, "乱码.txt", binary, "码表文件不是文本文件"},
      {CodeTableType::main, "空.txt", "", "码表文件是空的"},
      {CodeTableType::assist, "空白.txt", " \n\n", "辅码文件是空的"},
      {CodeTableType::extended, "乱码.txt", "\x80\x80\x80\xFF", "无法识别词库文件的编码"},
      {CodeTableType::main, "国标.txt", tables::testing::encode("工\ta\n了\tb\n", "GB18030"), ""},
  };
  // The case that is shared has to stay last: the progress and dismissal counts are not reset
  // between rounds, and the refused cases expect them to be 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const size_t before = dialogs.shown().size();
    writeDocument(std::string(documentSubfolder(c.type)) + c.file, c.bytes);
    auto model = sheetFor(alice, c.type);
    fill(*model, "表", c.file);
    upload(*model);
    if (*c.why) {
      ASSERT_EQ(dialogs.shown().size(), before + 1);
      EXPECT_EQ(dialogs.shown().back().alert.message, "上传失败。");
      EXPECT_THAT(dialogs.shown().back().alert.informative.toStdString(), ::testing::HasSubstr(c.why));
      EXPECT_EQ(sheet.presented, 0) << "nothing is sent";
      EXPECT_EQ(dismissed, 0) << "the sheet stays for another file";
    } else {
      EXPECT_EQ(dialogs.shown().size(), before);
      EXPECT_EQ(dismissed, 1);
    }
  }
  EXPECT_EQ(all("MainCodeTables").size(), 1u);
  EXPECT_EQ(all("ExtendedTables").size(), 0u);

  // Nor does an edit take such a file.
  const CloudRecord shared = all("MainCodeTables").front();
  auto edit = editSheetFor(alice, shared, CodeTableType::main);
  // The binary file still lies in the main tables' folder; the extended file of the same name went
  // into a folder of its own.
  edit->fileChosen("乱码.txt");
  upload(*edit);
  EXPECT_THAT(dialogs.shown().back().alert.informative.toStdString(), ::testing::HasSubstr("不是文本文件"));
  // The same asset id means that the stored file was not replaced.
  EXPECT_EQ(stored(shared.recordName()).getAsset(zv_fields::kData)->id, shared.getAsset(zv_fields::kData)->id);
}

TEST_F(UploadModelTest, EditingKeepsTheFileUnlessANewOneIsChosen) {
  // The values are, in order, title, nickname, description, downloads, rows and the file's
  // content; the checks below rely on 12 downloads and 2 rows.
  const CloudRecord shared =
      share(alice, "MainCodeTables", {"五笔", "小明", "旧的", 12, 2, "工\ta\n了\tb\n"});
  auto edit = editSheetFor(alice, shared, CodeTableType::main);
  EXPECT_TRUE(edit->formEnabled());
  EXPECT_FALSE(edit->spinning());
  EXPECT_TRUE(edit->deleteVisible());
  EXPECT_EQ(edit->uploadTitle(), "保存");
  EXPECT_EQ(edit->hit(), "编辑你分享的主码表") << "an edit is titled as a new share";
  EXPECT_EQ(edit->form().name, "五笔");
  EXPECT_EQ(edit->form().nickname, "小明");
  EXPECT_EQ(edit->form().des, "旧的");
  EXPECT_EQ(edit->form().path, "不变更");
  edit->form().des = "新的";
  upload(*edit);
  // Read back from the store, not from the model. Just the description differs: the row count, the
  // asset id and the downloads are those of the first share.
  CloudRecord after = stored(shared.recordName());
  EXPECT_EQ(after.getString(zv_fields::kDescription), "新的");
  EXPECT_EQ(after.getInteger(zv_fields::kRowCount), 2);
  EXPECT_EQ(after.getAsset(zv_fields::kData)->id, shared.getAsset(zv_fields::kData)->id);
  EXPECT_EQ(after.getInteger(zv_fields::kDownloadTimes), 12);

  // A new file: Data and the row count follow it.
  writeDocument("新五笔.txt", "工\ta\n了\tb\n在\tc\n");
  // Starts from the record as stored after the first edit, and from here on the fixture's local
  // object belongs to this second sheet.
  auto again = editSheetFor(alice, after, CodeTableType::main);
  again->fileChosen("新五笔.txt");
  upload(*again);
  after = stored(shared.recordName());
  EXPECT_EQ(zanvo::testing::readFile(after.getAsset(zv_fields::kData)->path), "工\ta\n了\tb\n在\tc\n");
  // The new file has three lines, so the count moves from 2 to 3 in the store and, through
  // refresh, in the listed object.
  EXPECT_EQ(after.getInteger(zv_fields::kRowCount), 3);
  EXPECT_EQ(local->rowCount, 3);
}

// 分享 refuses a scheme the program itself cannot read, for a new record
// and as an edit's new file: others would download a scheme that types
// nothing. The alert names the file and why; nothing is sent.
TEST_F(UploadModelTest, ABrokenSchemeIsNotShared) {
  // Shared with a working scheme, so that each broken file has something intact it must not
  // replace.
  const CloudRecord shared =
      share(alice, "KeyboardMaps", {"方案", "小明", "d", 1, std::nullopt, tables::testing::schemeFileText()});
  for (const auto& [what, bytes] : tables::testing::brokenSchemeFiles()) {
    SCOPED_TRACE(what);
    writeDocument("KeyMaps/坏.plist", bytes);
    // Taken before both attempts of the round; the check at its end covers the new share and the
    // edit together.
    const size_t saves = alice.database.count("save");
    auto model = sheetFor(alice, CodeTableType::map);
    fill(*model, "坏方案", "坏.plist");
    model->doUpload();
    ASSERT_FALSE(dialogs.shown().empty());
    EXPECT_EQ(dialogs.shown().back().alert.message, "上传失败。");
    EXPECT_THAT(dialogs.shown().back().alert.informative.toStdString(),
                ::testing::HasSubstr("双拼方案文件 “坏.plist” 不能用："));
    EXPECT_FALSE(model->busy());
    EXPECT_EQ(dismissed, 0) << "the sheet stays for another file";

    auto edit = editSheetFor(alice, shared, CodeTableType::map);
    // Choosing a file is what brings the scheme check into an edit; with the path left at "不变更"
    // the file is not looked at.
    edit->fileChosen("坏.plist");
    edit->doUpload();
    EXPECT_THAT(dialogs.shown().back().alert.informative.toStdString(), ::testing::HasSubstr("“坏.plist” 不能用："));
    EXPECT_EQ(alice.database.count("save"), saves) << "nothing sent";
    EXPECT_EQ(zanvo::testing::readFile(stored(shared.recordName()).getAsset(zv_fields::kData)->path),
              tables::testing::schemeFileText());
  }
}

// Another user's download is counted between the edit's fetch and its save. The model still holds
// 1 while the store has 2, so sending the whole record would set the counter back.
TEST_F(UploadModelTest, AnEditDownloadsCountedMeanwhileSurvive) {
  const CloudRecord shared = share(alice, "KeyboardMaps", {"方案", "小明", "d", 1, std::nullopt, "<plist/>"});
  auto edit = editSheetFor(alice, shared, CodeTableType::map);
  CloudRecord counter = stored(shared.recordName());
  // Leaves the counter as the single changed key, so this save does not touch the texts.
  counter.clearChangedKeys();
  counter.set(zv_fields::kDownloadTimes, int64_t{2});
  testing::ExchangeUser bob(storeFolder(), kBob);
  ASSERT_TRUE(zanvo::testing::saveNow(bob.database, counter, SavePolicy::ChangedKeys));
  edit->form().name = "新方案";
  upload(*edit);
  EXPECT_EQ(callbacks, 1);
  const CloudRecord after = stored(shared.recordName());
  EXPECT_EQ(after.getString(zv_fields::kName), "新方案");
  EXPECT_EQ(after.getInteger(zv_fields::kDownloadTimes), 2);
}

TEST_F(UploadModelTest, SavingBeforeTheRecordIsLoadedDoesNothing) {
  const CloudRecord shared = share(alice, "KeyboardMaps", {"方案", "小明", "d", 1, std::nullopt, "<plist/>"});
  auto model = std::make_unique<UploadModel>(services(alice), sheetResolver());
  model->prepareEdit(ZvRecord::make(shared, false), CodeTableType::map, [this] { ++callbacks; });
  model->viewDidLoad();
  // The form is complete, so an incomplete-form alert cannot be what stops the upload; the record
  // not yet fetched is the one cause left.
  model->form() = {"x", "y", "z", "s.plist"};
  const size_t saves = alice.database.count("save");
  model->doUpload();
  model->doDelete();
  EXPECT_EQ(alice.database.count("save"), saves);
  EXPECT_EQ(alice.database.count("remove"), 0u);
  // Lets the outstanding fetch reach the model before the test ends.
  pumpUntil([&] { return model->record().has_value(); });
}

TEST_F(UploadModelTest, ARecordThatCannotBeFetchedLeavesTheFormDisabled) {
  const CloudRecord shared = share(alice, "KeyboardMaps", {"方案", "小明", "d", 1, std::nullopt, "<plist/>"});
  // The record disappears after it was listed, so the sheet opens for something the store no
  // longer has.
  ASSERT_TRUE(zanvo::testing::removeNow(alice.database, shared.recordName()));
  auto model = std::make_unique<UploadModel>(services(alice), sheetResolver());
  model->prepareEdit(ZvRecord::make(shared, false), CodeTableType::map, [this] { ++callbacks; });
  model->viewDidLoad();
  // The record will never arrive, so the test waits for the store to have answered and then runs
  // the queue to deliver that answer.
  pumpUntil([&] { return alice.database.answered("fetch") == 1; });
  queue.runPending();
  EXPECT_FALSE(model->formEnabled());
  EXPECT_TRUE(model->spinning());
  // Closing is allowed because a pending fetch does not raise busy_. The second call finds the
  // callback already run and does not repeat it.
  model->dismissController();
  model->dismissController();
  EXPECT_EQ(callbacks, 1) << "the close action still works, once";
}

// Asks twice on the same sheet: a cancelled confirmation must leave it usable, and the second
// answer then deletes.
TEST_F(UploadModelTest, DeletionAfterConfirmation) {
  const CloudRecord shared = share(alice, "BootButtons", {"引导", "小明", "d", 1, std::nullopt, "<plist/>"});
  auto edit = editSheetFor(alice, shared, CodeTableType::bootButton);
  dialogs.script({1, {}});  // 取消
  edit->doDelete();
  const auto& confirm = dialogs.shown().back().alert;
  EXPECT_EQ(confirm.style, AlertStyle::warning);
  EXPECT_EQ(confirm.message, "从澜星云中删除此条目");
  EXPECT_EQ(confirm.informative, "如果你这么做，那么其他用户就不能够再下载你分享的这条配置了。");
  EXPECT_EQ(confirm.buttons, (QStringList{"删除", "取消"}));
  EXPECT_EQ(alice.database.count("remove"), 0u);
  EXPECT_EQ(callbacks, 0);

  // Button 0 confirms. The script has to be set before doDelete, which waits for the answer inside
  // the call.
  dialogs.script({0, {}});
  edit->doDelete();
  // The callback is the last step after a deletion, so once it has run the mark and the dismissal
  // are in place too.
  pumpUntil([&] { return callbacks == 1; });
  EXPECT_TRUE(local->isDeleted);
  EXPECT_EQ(dismissed, 1);
  EXPECT_TRUE(all("BootButtons").empty()) << "gone before the pane lists again";
}

// Reading is open to another user, so the edit sheet fills as usual; the store refuses when the
// change is sent. Both refusals must leave the sheet open and the listed object untouched.
TEST_F(UploadModelTest, TheStoreRefusesAnotherUsersEditAndDeletion) {
  const CloudRecord shared = share(alice, "ExtendedTables", {"成语", "小明", "d", 1, 2, "a\tb\nc\td\n"});
  testing::ExchangeUser bob(storeFolder(), kBob);
  auto edit = editSheetFor(bob, shared, CodeTableType::extended);
  edit->form().name = "抢来的";
  upload(*edit);
  EXPECT_EQ(dialogs.shown().back().alert.message, "上传失败。");
  EXPECT_THAT(dialogs.shown().back().alert.informative.toStdString(), ::testing::HasSubstr("只有分享者本人和管理员"));
  EXPECT_EQ(dismissed, 0);
  // refresh runs after a successful save only, so the list keeps showing the old title.
  EXPECT_EQ(local->name, "成语");

  dialogs.script({0, {}});
  edit->doDelete();
  // A refused deletion runs no callback, so the test waits for busy() to fall instead.
  pumpUntil([&] { return !edit->busy(); });
  EXPECT_EQ(dialogs.shown().back().alert.message, "删除失败。");
  EXPECT_FALSE(local->isDeleted);
  EXPECT_EQ(stored(shared.recordName()).getString(zv_fields::kName), "成语");

  // Neither refusal closed the sheet, so this closing accounts for the single callback and the
  // single dismissal.
  edit->dismissController();
  EXPECT_EQ(callbacks, 1);
  EXPECT_EQ(dismissed, 1);
}

}  // namespace
}  // namespace zanvo::setting
