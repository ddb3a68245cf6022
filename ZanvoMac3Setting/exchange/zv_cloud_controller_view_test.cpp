// The exchange pane and its upload sheet as widgets (offscreen).
#include "ZanvoMac3Setting/exchange/zv_cloud_controller_view.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTableWidget>
#include <QTextEdit>
#include <gtest/gtest.h>

#include "ZanvoMac3Setting/cloudui/cloud_cover.h"
#include "ZanvoMac3Setting/editors/built_in_sheets.h"
#include "ZanvoMac3Setting/editors/pbar_controller.h"
#include "ZanvoMac3Setting/exchange/testing/exchange_test_support.h"
#include "tables/testing/scheme_files.h"
#include "ZanvoMac3Setting/exchange/upload_controller.h"

namespace zanvo::setting {
namespace {

// Handling one event can post another, a layout request for instance, so a single pass could leave
// the widgets half laid out. Three passes let such follow-ups run before geometry or visibility is
// read.
void settle() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

// Joins the shared store world with a real scroll area, so the pane is driven through its widgets
// against a store that alice and bob both use. The built-in sheets are registered before the body
// of a test runs, as the upload tests open sheets from the pane.
class ZvCloudControllerViewTest : public ::testing::Test, public testing::ExchangeWorld {
 protected:
  ZvCloudControllerViewTest() { registerBuiltInSheets(editors); }

  // Returns once the first listing is over and the account answer has come, so a test starts with
  // filled rows. The scroll area takes ownership of the pane: the pointer stays good until another
  // widget is set or the fixture ends.
  ZvCloudControllerView* showPane(testing::ExchangeUser& user) {
    area.resize(800, 560);
    auto* pane = new ZvCloudControllerView(context, services(user));
    // Lets the area stretch the pane to its viewport; TheLayoutPass measures the pane's height
    // against that.
    area.setWidgetResizable(true);
    area.setWidget(pane);
    area.show();
    pumpUntil([&] { return !pane->model().loading() && pane->model().accountKnown(); });
    settle();
    return pane;
  }
  QString cellText(ZvCloudControllerView* pane, int row, const char* label) {
    QWidget* cell = pane->tableView()->cellWidget(row, 0);
    auto* text = cell ? cell->findChild<QLabel*>(label) : nullptr;
    return text ? text->text() : QString("<none>");
  }

  QScrollArea area;
  // Works on the same store folder the records are shared into, which is how bob's queries come to
  // list what alice uploads.
  testing::ExchangeUser bob{storeFolder(), testing::kBob};
};

TEST_F(ZvCloudControllerViewTest, TabsListAndDetails) {
  // The fourth value is the download count and the list runs from the highest down: 郑码 with 5
  // comes before 五笔 with 3, whatever the order of sharing.
  share(alice, "MainCodeTables", {"郑码", "老郑", "最好用的", 5, 1200});
  share(bob, "MainCodeTables", {"五笔", "bob", "我的", 3});
  ZvCloudControllerView* pane = showPane(bob);

  QTabBar* tabs = pane->tabs();
  ASSERT_EQ(tabs->count(), 6);
  const char* names[] = {"主码表", "词汇辅码", "按键映射", "双拼方案", "点划引导", "扩展词库"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(tabs->tabText(i), names[i]);
  EXPECT_EQ(tabs->currentIndex(), 0);
  EXPECT_EQ(pane->searchField()->placeholderText(), QString("搜索主码表") + exchange_texts::kSearchScope);

  QTableWidget* table = pane->tableView();
  ASSERT_EQ(table->rowCount(), 2);
  EXPECT_EQ(cellText(pane, 0, "name"), "郑码");
  EXPECT_EQ(cellText(pane, 0, "uploader"), "老郑");
  EXPECT_EQ(table->rowHeight(0), ZvCloudControllerView::kRowHeight);
  // No click was made: the end of a listing makes the first record current and has the table
  // select it.
  EXPECT_EQ(table->selectedRanges().size(), 1);
  EXPECT_EQ(table->selectedRanges().first().topRow(), 0);
  EXPECT_EQ(pane->nameLabel()->text(), "郑码");
  EXPECT_EQ(pane->uploaderLabel()->text(), "上传者：老郑");
  // The 1200 shared above, put between the hint's prefix and suffix. 五笔 was shared without a row
  // count, so its hint further down is empty.
  EXPECT_EQ(pane->lineHintLabel()->text(), "表大小 1200 行");
  EXPECT_EQ(pane->codeTableDes()->toPlainText(), "最好用的");
  EXPECT_TRUE(pane->codeTableDes()->isReadOnly());
  EXPECT_TRUE(pane->downloadButton()->isEnabled());
  // The button follows whose record is selected; 郑码 is alice's, so bob may download it but not
  // edit it.
  EXPECT_FALSE(pane->editButton()->isEnabled());

  table->selectRow(1);
  EXPECT_EQ(pane->nameLabel()->text(), "五笔");
  EXPECT_EQ(pane->lineHintLabel()->text(), "");
  EXPECT_TRUE(pane->editButton()->isEnabled()) << "bob's own";

  // 郑 occurs in 郑码 and 老郑 but in none of 五笔, bob and 我的, so one row is left. The model drops the
  // hidden 五笔 as its current record, hence no selected range.
  pane->searchField()->setText("郑");
  EXPECT_EQ(table->rowCount(), 1);
  EXPECT_EQ(cellText(pane, 0, "name"), "郑码");
  EXPECT_TRUE(table->selectedRanges().isEmpty()) << "五笔 is still shown, but not listed";
  // Makes 郑码 current in the one-row list. When the search is emptied and both rows return, the
  // selection has to follow that record and not a remembered row number.
  table->selectRow(0);
  pane->searchField()->setText("");
  ASSERT_EQ(table->rowCount(), 2);
  ASSERT_EQ(table->selectedRanges().size(), 1);
  EXPECT_EQ(table->selectedRanges().first().topRow(), 0) << "the record the details show";

  // Switching the tab empties the search and starts a new query at once, so the loading line is
  // checked before events are pumped. Nothing was shared under KeyboardMaps, which leaves the
  // details blank and both buttons off.
  tabs->setCurrentIndex(3);
  EXPECT_EQ(pane->searchField()->text(), "");
  EXPECT_EQ(pane->searchField()->placeholderText(), QString("搜索双拼方案") + exchange_texts::kSearchScope);
  EXPECT_TRUE(pane->loadingLine()->isVisibleTo(pane));
  pumpUntil([&] { return !pane->model().loading(); });
  EXPECT_FALSE(pane->loadingLine()->isVisibleTo(pane));
  EXPECT_EQ(bob.database.queriedTypes().back(), "KeyboardMaps");
  EXPECT_EQ(table->rowCount(), 0);
  EXPECT_EQ(pane->nameLabel()->text(), "");
  EXPECT_FALSE(pane->downloadButton()->isEnabled());
  EXPECT_FALSE(pane->editButton()->isEnabled());
  EXPECT_EQ(pane->blockBox(), nullptr);
}

// A screen reader reads each control of the 澜星云 box by its own name: the
// search field by what it searches, an empty label as nothing, never by the
// box's title.
TEST_F(ZvCloudControllerViewTest, AScreenReaderReadsEachControlByItsOwnName) {
  share(alice, "MainCodeTables", {"郑码", "老郑"});
  ZvCloudControllerView* pane = showPane(bob);
  // A row reads as what its cell shows.
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(pane->tableView());
  ASSERT_TRUE(list && list->tableInterface());
  QAccessibleInterface* row = list->tableInterface()->cellAt(0, 0);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->text(QAccessible::Name), "郑码，老郑");
  auto read = [](QWidget* widget) {
    QAccessibleInterface* it = QAccessible::queryAccessibleInterface(widget);
    return it ? it->text(QAccessible::Name) : QString("<none>");
  };
  // One tab with a record and one without, so the labels are read both filled and empty.
  for (int tab : {0, 3}) {
    pane->tabs()->setCurrentIndex(tab);
    // 双拼方案 has nothing shared: its details are empty.
    pumpUntil([&] { return !pane->model().loading(); });
    settle();
    SCOPED_TRACE(pane->tabs()->tabText(tab).toStdString());
    EXPECT_EQ(read(pane->searchField()), QString("搜索") + pane->tabs()->tabText(tab));
    // A label reads as its text; an empty one (an empty tab's) as nothing.
    if (tab == 3) ASSERT_EQ(pane->nameLabel()->text(), "");
    EXPECT_EQ(read(pane->nameLabel()), pane->nameLabel()->text());
    EXPECT_EQ(read(pane->uploaderLabel()), pane->uploaderLabel()->text());
    EXPECT_EQ(read(pane->codeTableDes()), "描述");
    // The search for children is recursive, so controls nested deeper are checked too; direct
    // children of the box are passed over.
    for (QWidget* control : pane->contentBox()->findChildren<QWidget*>()) {
      // The panel that holds them is the box's own.
      if (control->parentWidget() == pane->contentBox()) continue;
      EXPECT_NE(read(control), "澜星云") << control->metaObject()->className() << " "
                                          << control->objectName().toStdString();
    }
  }
}

TEST_F(ZvCloudControllerViewTest, TheLayoutPass) {
  ZvCloudControllerView* pane = showPane(bob);
  settle();
  EXPECT_EQ(pane->height(), area.viewport()->height() - ZvCloudControllerView::kScrollInset);
  // The switch box takes y 10 to 60, another 10 stay free, and the content box starts at 70 and
  // fills the rest: 70 + (height - 70) reaches the pane's bottom edge.
  EXPECT_EQ(pane->switchBox()->geometry(), QRect(0, 10, pane->width(), 50));
  EXPECT_EQ(pane->contentBox()->geometry(), QRect(0, 70, pane->width(), pane->height() - 70));
}

TEST_F(ZvCloudControllerViewTest, TheUploadSheetInBothModes) {
  share(bob, "KeyboardMaps", {"小鹤", "bob", "说明", 3, std::nullopt, "<plist/>"});
  ZvCloudControllerView* pane = showPane(bob);
  pane->tabs()->setCurrentIndex(3);
  pumpUntil([&] { return !pane->model().loading(); });
  // Taken after the tab's own listing has ended, so later checks count just the listings that
  // closing a sheet sets off.
  const size_t queries = bob.database.count("query");

  UploadController* create = pane->uploadTap();
  ASSERT_NE(create, nullptr);
  settle();
  EXPECT_EQ(create->hit()->text(), "分享一份输入方案表");
  EXPECT_EQ(create->pathIndicator()->text(), "...");
  EXPECT_EQ(create->uploadButton()->text(), "上传");
  EXPECT_FALSE(create->deleteButton()->isVisibleTo(create));
  EXPECT_FALSE(create->loading()->isVisibleTo(create));
  // A screen reader or a dictation tool sets a field's text whole, with no
  // key edits: choosing a file afterwards keeps it.
  create->name()->setText("我的方案");
  create->nickname()->setText("bob");
  create->chooseButton()->click();
  ASSERT_EQ(dialogs.pathChooserStarts().size(), 1u);
  // The chooser opens in the folder of the current tab's kind, KeyMaps for 双拼方案.
  EXPECT_EQ(dialogs.pathChooserStarts()[0].toStdString(), (documentFolder() / "KeyMaps/").string());
  // A path outside that folder; the indicator shows the file name alone.
  dialogs.answerPathChooser(QString("/tmp/其他/方案.plist"));
  EXPECT_EQ(create->pathIndicator()->text(), "方案.plist");
  EXPECT_EQ(create->name()->text(), "我的方案");
  EXPECT_EQ(create->nickname()->text(), "bob");
  EXPECT_EQ(create->model().form().name, "我的方案");
  create->cancelButton()->click();
  EXPECT_EQ(bob.database.count("query"), queries + 1) << "closing lists again";
  pumpUntil([&] { return !pane->model().loading(); });

  // The sheet opens before its record has been fetched. Until then the fields are locked and the
  // loading sign shows, so nothing typed can be overwritten by the arriving values.
  UploadController* edit = pane->editTap();
  ASSERT_NE(edit, nullptr);
  settle();
  EXPECT_FALSE(edit->name()->isEnabled());
  EXPECT_TRUE(edit->des()->isReadOnly());
  EXPECT_TRUE(edit->loading()->isVisibleTo(edit));
  EXPECT_EQ(edit->uploadButton()->text(), "保存");
  EXPECT_EQ(edit->hit()->text(), "编辑你分享的双拼方案");
  pumpUntil([&] { return edit->model().record().has_value(); });
  EXPECT_TRUE(edit->name()->isEnabled());
  EXPECT_EQ(edit->name()->text(), "小鹤");
  EXPECT_EQ(edit->nickname()->text(), "bob");
  EXPECT_EQ(edit->des()->toPlainText(), "说明");
  // Editing starts with the stored file kept; a new one is sent only if chosen.
  EXPECT_EQ(edit->pathIndicator()->text(), "不变更");
  EXPECT_TRUE(edit->deleteButton()->isVisibleTo(edit));
  EXPECT_FALSE(edit->loading()->isVisibleTo(edit));
  edit->des()->setPlainText("新的说明");
  edit->uploadButton()->click();
  // One listing came from cancelling the first sheet, the second from this save. The new list
  // selects its first record again, which brings the saved description into the details.
  pumpUntil([&] { return bob.database.count("query") == queries + 2; });
  pumpUntil([&] { return !pane->model().loading(); });
  EXPECT_EQ(pane->codeTableDes()->toPlainText(), "新的说明");
}

// The upload ends by closing its sheet (and the progress sheet over it)
// while the transfer's last reports are still on their way; under ASan this
// shows that none of them reaches a sheet that is gone.
TEST_F(ZvCloudControllerViewTest, AnUploadClosesItsSheetsSafely) {
  writeDocument("KeyMaps/方案.plist", tables::testing::schemeFileText());
  ZvCloudControllerView* pane = showPane(bob);
  pane->tabs()->setCurrentIndex(3);
  pumpUntil([&] { return !pane->model().loading(); });
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // A QPointer turns null when its object is destroyed, which is how the loop below notices that
    // the sheet is really gone.
    QPointer<UploadController> upload = pane->uploadTap();
    ASSERT_TRUE(upload);
    settle();
    // Fills the model directly instead of the fields. The round number gives each upload its own
    // name, "方案 0" and then "方案 1".
    upload->model().form() = {"方案 " + std::to_string(round), "bob", "说明"};
    upload->chooseButton()->click();
    dialogs.answerPathChooser(QString::fromStdString((documentFolder() / "KeyMaps/方案.plist").string()));
    const size_t saves = bob.database.count("save");
    upload->uploadButton()->click();
    ASSERT_NE(upload->pbar(), nullptr);
    QPointer<PbarController> progress = upload->pbar();
    pumpUntil([&] {
      // Deferred deletions have to be asked for by type: without a running event loop, the plain
      // call leaves them queued and the wait would not end.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      return !upload;
    });
    EXPECT_FALSE(progress) << "the progress sheet went with its sheet";
    EXPECT_EQ(bob.database.count("save"), saves + 1);
    // Runs whatever the transfer still had queued, now that both sheets are destroyed.
    queue.runPending();
    settle();
    pumpUntil([&] { return !pane->model().loading(); });
  }
}

TEST_F(ZvCloudControllerViewTest, ACoverWithoutAUsableAccount) {
  ExchangeServices blocked = services(bob);
  // Changes just this copy of the services, so the pane finds the account unusable while bob's
  // store still answers.
  blocked.accountUsable = [] { return false; };
  auto* pane = new ZvCloudControllerView(context, blocked);
  area.setWidget(pane);
  area.show();
  settle();
  EXPECT_TRUE(pane->model().blockCloud());
  ASSERT_NE(pane->blockBox(), nullptr);
  EXPECT_EQ(pane->blockBox()->geometry(), pane->rect());
  // The list is queried behind the cover as well; waiting lets that query finish before the
  // fixture is taken down.
  pumpUntil([&] { return !pane->model().loading(); });
}

}  // namespace
}  // namespace zanvo::setting
