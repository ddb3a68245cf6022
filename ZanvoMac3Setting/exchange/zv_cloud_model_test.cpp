// The browser's list, search and details over the embedded public store.
#include "ZanvoMac3Setting/exchange/zv_cloud_model.h"

#include <map>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ZanvoMac3Setting/exchange/testing/exchange_test_support.h"

namespace zanvo::setting {
namespace {

using ::testing::ElementsAre;
using testing::kBob;
using testing::kModerator;

// Takes the records themselves rather than table rows, so a search text has no effect on what it
// returns.
std::vector<std::string> names(const ZvCloudModel::Records& records) {
  std::vector<std::string> out;
  for (const auto& r : records) out.push_back(r->name);
  return out;
}

// Bob browses what alice shares into the store. Each test shares its records first and calls
// browse() afterwards, because constructing the model already sends the query.
class ZvCloudModelTest : public ::testing::Test, public testing::ExchangeWorld {
 protected:
  // Two answers arrive independently, the list and the account, so the wait covers both. The
  // callback is installed after construction, so changes reported inside the constructor are
  // missing from `seen`.
  std::unique_ptr<ZvCloudModel> browse(testing::ExchangeUser& user) {
    auto model = std::make_unique<ZvCloudModel>(services(user), sheetResolver());
    model->setOnChange([this](unsigned changes) { seen.push_back(changes); });
    pumpUntil([&] { return !model->loading() && model->accountKnown(); });
    return model;
  }
  // Reads through rowCount() and recordAt(), and so sees the filtered table while a search text is
  // set.
  std::vector<std::string> rows(const ZvCloudModel& model) {
    std::vector<std::string> out;
    for (int i = 0; i < model.rowCount(); ++i) out.push_back(model.recordAt(i)->name);
    return out;
  }
  // Values are name, nickname, description, downloads and row count. Downloads of 1, 5 and 3
  // differ from the sharing order, so the list must come out as 郑码, 仓颉, wubi. "wubi" and "Wubi
  // fan" differ in case for the search test.
  void shareThree() {
    share(alice, "MainCodeTables", {"wubi", "小明", "拼音输入", 1, 100});
    share(alice, "MainCodeTables", {"郑码", "老郑", "最好用的", 5, 1200});
    share(alice, "MainCodeTables", {"仓颉", "Wubi fan", "仓颉五代", 3, 10});
  }

  testing::ExchangeUser bob{storeFolder(), kBob};
  std::vector<unsigned> seen;
};

TEST_F(ZvCloudModelTest, AnEmptyResultShowsBlankDetails) {
  auto model = browse(bob);
  EXPECT_EQ(model->currentTab(), "主码表");
  EXPECT_EQ(model->searchPlaceholder(), std::string("搜索主码表") + exchange_texts::kSearchScope);
  EXPECT_EQ(model->rowCount(), 0);
  EXPECT_EQ(model->currentRecord(), nullptr);
  EXPECT_EQ(model->codeTableName(), "");
  EXPECT_EQ(model->uploaderName(), "");
  EXPECT_EQ(model->codeTableLineHint(), "");
  EXPECT_EQ(model->description(), "");
  EXPECT_FALSE(model->canDownload());
  EXPECT_FALSE(model->canEdit());
  // Each entry is a mask of Change bits. With no row 0 there is nothing to select, so the bit must
  // be absent from every one.
  for (unsigned changes : seen) EXPECT_FALSE(changes & ZvCloudModel::kSelectFirst);
}

TEST_F(ZvCloudModelTest, MostDownloadedFirstAndTheFirstSelected) {
  shareThree();
  // Its 50 downloads beat the main tables' 5, so it would head the list if the query ignored the
  // kind.
  share(alice, "KeyboardMaps", {"小鹤", "小明", "双拼", 50});
  auto model = browse(bob);
  EXPECT_EQ(names(model->records()), (std::vector<std::string>{"郑码", "仓颉", "wubi"}));
  EXPECT_EQ(bob.database.queriedTypes(), (std::vector<std::string>{"MainCodeTables"}));
  ASSERT_NE(model->currentRecord(), nullptr);
  EXPECT_EQ(model->currentRecord(), model->records()[0]);
  EXPECT_EQ(model->codeTableName(), "郑码");
  EXPECT_EQ(model->uploaderName(), "老郑");
  EXPECT_EQ(model->description(), "最好用的");
  EXPECT_EQ(model->codeTableLineHint(), "表大小 1200 行");
  EXPECT_TRUE(model->canDownload());
  EXPECT_FALSE(model->canEdit()) << "alice's record";
  EXPECT_TRUE(seen.back() & ZvCloudModel::kSelectFirst);

  // Rows count from 0, so 2 is the last of three and 3 is one past the end.
  model->selectionChanged(2);
  EXPECT_EQ(model->codeTableName(), "wubi");
  model->selectionChanged(3);
  EXPECT_EQ(model->codeTableName(), "wubi") << "no such row: nothing changes";
}

// Downloads of 3, 2 and 1 pin the row order to that of `hints`. A count of 0 is a real count and
// gets a line; an absent one becomes -1 in the record and gives an empty line.
TEST_F(ZvCloudModelTest, TheSizeLine) {
  share(alice, "MainCodeTables", {"大", "a", "d", 3, 1200});
  share(alice, "MainCodeTables", {"空", "a", "d", 2, 0});
  share(alice, "MainCodeTables", {"无", "a", "d", 1, std::nullopt});
  auto model = browse(bob);
  ASSERT_EQ(model->rowCount(), 3);
  const char* hints[] = {"表大小 1200 行", "表大小 0 行", ""};
  for (int row = 0; row < 3; ++row) {
    model->selectionChanged(row);
    EXPECT_EQ(model->codeTableLineHint(), hints[row]) << row;
  }
  EXPECT_EQ(ZvCloudModel::lineHint(-1), "");
}

TEST_F(ZvCloudModelTest, SearchFiltersWithoutAQuery) {
  shareThree();
  auto model = browse(bob);
  // Baseline taken once the list is in; the same count after all the filtering proves that no
  // search asked the store again.
  const size_t queries = bob.database.count("query");

  model->updateFilter("没有这个");
  EXPECT_EQ(model->rowCount(), 0) << "the table is empty";
  EXPECT_EQ(model->records().size(), 3u);
  model->updateFilter("");
  EXPECT_THAT(rows(*model), ElementsAre("郑码", "仓颉", "wubi"));

  model->updateFilter("Wubi");
  EXPECT_THAT(rows(*model), ElementsAre("仓颉")) << "case-sensitive: not wubi, but the nickname Wubi fan";
  model->updateFilter("wubi");
  EXPECT_THAT(rows(*model), ElementsAre("wubi"));
  model->updateFilter("好用");
  EXPECT_THAT(rows(*model), ElementsAre("郑码")) << "the description";
  model->updateFilter("五");
  EXPECT_THAT(rows(*model), ElementsAre("仓颉"));
  // Row 0 of the filtered table is 仓颉, while row 0 of the whole list is 郑码, so the name shows
  // which list the index refers to.
  model->selectionChanged(0);
  EXPECT_EQ(model->codeTableName(), "仓颉") << "rows of the filtered list";
  EXPECT_EQ(bob.database.count("query"), queries);

  // A new list is searched with the same text; its first row is selected.
  share(alice, "MainCodeTables", {"五笔新版", "x", "d", 9});
  model->queryRecords();
  pumpUntil([&] { return !model->loading(); });
  EXPECT_EQ(model->records().size(), 4u);
  // The text is still "五": it matches the new record's name and the description 仓颉五代, leaving two
  // rows of four records. Nine downloads put the new one first.
  EXPECT_THAT(rows(*model), ElementsAre("五笔新版", "仓颉"));
  EXPECT_EQ(model->currentRecord(), model->recordAt(0));
  EXPECT_EQ(model->codeTableName(), "五笔新版");
  model->updateFilter("没有这个");
  model->queryRecords();
  pumpUntil([&] { return !model->loading(); });
  EXPECT_EQ(model->rowCount(), 0);
  EXPECT_EQ(model->currentRecord(), nullptr) << "nothing shown, nothing selected";
  EXPECT_FALSE(model->canDownload());
}

TEST_F(ZvCloudModelTest, ChoosingATabClearsTheSearchAndQueriesItsKind) {
  shareThree();
  share(alice, "KeyboardMaps", {"小鹤", "小明", "双拼", 2});
  auto model = browse(bob);
  model->updateFilter("郑");
  // Drops the changes of the first load, so that seen.front() is the first one the tab switch
  // reports.
  seen.clear();
  model->setCurrentTab("双拼方案");
  EXPECT_EQ(model->codeTableType(), CodeTableType::map);
  EXPECT_EQ(model->searchPlaceholder(), std::string("搜索双拼方案") + exchange_texts::kSearchScope);
  EXPECT_EQ(model->searchText(), "");
  // Checked before pumping: answers reach the model through the main queue, so the new list cannot
  // have arrived yet.
  EXPECT_TRUE(model->loading());
  EXPECT_EQ(model->rowCount(), 0) << "empty while loading";
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(seen.front() & ZvCloudModel::kSearch);
  pumpUntil([&] { return !model->loading(); });
  EXPECT_EQ(bob.database.queriedTypes().back(), "KeyboardMaps");
  EXPECT_THAT(rows(*model), ElementsAre("小鹤"));
  EXPECT_EQ(model->codeTableLineHint(), "");

  model->setCurrentTab("没有的");
  EXPECT_EQ(model->codeTableType(), CodeTableType::map) << "an unknown tab keeps the kind";
  // The unknown tab started a query as well; this lets it finish.
  pumpUntil([&] { return !model->loading(); });
}

TEST_F(ZvCloudModelTest, OwnRecordsAndTheModeratorsMayBeEdited) {
  // Two downloads against one put bob's own record in row 0, which is selected first.
  share(bob, "MainCodeTables", {"我的", "bob", "d", 2});
  share(alice, "MainCodeTables", {"她的", "alice", "d", 1});
  {
    auto model = browse(bob);
    EXPECT_FALSE(moderator.isSet());
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_TRUE(model->canEdit()) << model->codeTableName();
    model->selectionChanged(1);
    EXPECT_FALSE(model->canEdit()) << model->codeTableName();
  }
  testing::ExchangeUser mod{storeFolder(), kModerator};
  auto model = browse(mod);
  EXPECT_TRUE(moderator.isSet());
  // Ownership is fixed when a record object is made, and the first list may have come in before
  // the account answer set the flag. A second query makes the objects anew with the flag set.
  model->queryRecords();
  pumpUntil([&] { return !model->loading(); });
  for (int row = 0; row < 2; ++row) {
    model->selectionChanged(row);
    EXPECT_TRUE(model->canEdit()) << row;
  }
}

// Answers queries only when the test says, by record type, in the order it
// says (the store may answer them in any order).
class HeldQueries : public testing::CountingDatabase {
 public:
  using CountingDatabase::CountingDatabase;
  // The real database answers, and only the delivery is held back. The type is copied first
  // because the query is moved away. emplace() keeps the first answer of a type, so a test should
  // ask for each type once.
  void query(CloudQuery query, QueryDone done) override {
    const std::string type = query.recordType;
    CountingDatabase::query(std::move(query), [this, type, done = std::move(done)](CloudResult<CloudQueryPage> page) {
      std::lock_guard lock(mu_);
      held_.emplace(type, Held{std::move(done), std::make_shared<CloudResult<CloudQueryPage>>(std::move(page))});
    });
  }
  // Counts the types answered so far; release() does not remove its entry.
  size_t held() {
    std::lock_guard lock(mu_);
    return held_.size();
  }
  // The type must already be held, or at() throws. The callback runs outside the lock, so it may
  // send another query without deadlocking. The page is moved out, so a type can be released only
  // once.
  void release(const std::string& type) {
    Held answer;
    {
      std::lock_guard lock(mu_);
      answer = held_.at(type);
    }
    answer.first(std::move(*answer.second));
  }

 private:
  using Held = std::pair<QueryDone, std::shared_ptr<CloudResult<CloudQueryPage>>>;
  std::mutex mu_;
  std::map<std::string, Held> held_;
};

TEST_F(ZvCloudModelTest, TheAnswerOfATabLeftMeanwhileIsDropped) {
  shareThree();
  share(alice, "KeyboardMaps", {"小鹤", "小明", "双拼", 2});
  HeldQueries held(bob.container->publicDatabase());
  // Bob's services with only the database replaced, so the account is still answered as usual.
  ExchangeServices s{config, dialogs, queue, held, tables, moderator, services(bob).accountInfo};
  ZvCloudModel model(s, sheetResolver());
  model.setCurrentTab("双拼方案");
  // Both answers must be held before either is released, the main tables' from construction and
  // the second tab's.
  pumpUntil([&] { return held.held() == 2; });
  held.release("KeyboardMaps");
  pumpUntil([&] { return !model.loading(); });
  EXPECT_THAT(rows(model), ElementsAre("小鹤"));
  held.release("MainCodeTables");  // asked for first
  // Delivers whatever the late answer posted; without this the check below would pass merely
  // because the model had not been reached. Waiting on loading() would not help, as it is already
  // false.
  queue.runPending();
  EXPECT_THAT(rows(model), ElementsAre("小鹤"));
  EXPECT_EQ(model.codeTableType(), CodeTableType::map);
}

}  // namespace
}  // namespace zanvo::setting
