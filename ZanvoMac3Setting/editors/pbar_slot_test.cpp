// A view's progress sheet as jobs that outlive the view see it.
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <gtest/gtest.h>

#include "ZanvoMac3Setting/cloudui/sheet_ref.h"
#include "ZanvoMac3Setting/editors/built_in_sheets.h"
#include "ZanvoMac3Setting/editors/pbar_controller.h"
#include "ZanvoMac3Setting/testing/setting_test_support.h"

namespace zanvo::setting {
namespace {

class PbarSlotTest : public ::testing::Test, public testing::SettingFixture {
 protected:
  PbarSlotTest() { registerBuiltInSheets(editors); }

  static int sheetsAlive() {
    int count = 0;
    for (QWidget* widget : QApplication::allWidgets()) count += qobject_cast<PbarController*>(widget) ? 1 : 0;
    return count;
  }
};

// A transfer reports through its SheetRef while the view that owns the
// sheet closes: the reports still queued, and those sent later, reach
// nothing and make no new sheet.
TEST_F(PbarSlotTest, ReportsQueuedWhenTheViewClosesReachNothing) {
  auto* view = new QDialog;
  view->show();
  PbarSlot slot(context, view);
  auto ref = std::make_shared<SheetRef>(queue, slot.resolver());
  ref->present();
  QPointer<PbarController> sheet = slot.get();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->parentWidget(), view);
  ref->progress().setText("上传中...");
  ref->showFraction(0.5);
  queue.runPending();
  QCoreApplication::processEvents();
  EXPECT_EQ(sheet->shown().text, "上传中...");

  ref->showFraction(0.75);      // queued on the main queue
  sheet->progress().setValue(9);  // queued on the sheet's own
  delete view;
  EXPECT_FALSE(sheet);
  ref->showFraction(1);
  ref->dismiss();
  queue.runPending();
  QCoreApplication::processEvents();
  EXPECT_EQ(slot.get(), nullptr);
  EXPECT_EQ(slot.resolver()(), nullptr);
  EXPECT_EQ(sheetsAlive(), 0);
}

}  // namespace
}  // namespace zanvo::setting
