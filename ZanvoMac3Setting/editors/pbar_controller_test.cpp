#include "ZanvoMac3Setting/editors/pbar_controller.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/testing/window_wait.h"

namespace zanvo::setting {
namespace {

void deliver() { QCoreApplication::processEvents(); }

TEST(PbarControllerTest, FractionsOfATransfer) {
  QWidget window;
  PbarController sheet(&window);
  struct Case {
    PlistValue value;
    bool given;
    double shown;
  };
  const Case cases[] = {{PlistValue(0.5), true, 50},    {PlistValue(1.0), true, 100},
                        {PlistValue("0.7"), true, 100}, {PlistValue(int64_t{1}), true, 100},
                        {PlistValue(), false, 100},     {PlistValue(0.25), true, 25}};
  for (const Case& c : cases) {
    sheet.observeFractionCompleted(c.given ? &c.value : nullptr);
    deliver();
    EXPECT_DOUBLE_EQ(sheet.shown().value, c.shown);
  }
  EXPECT_EQ(sheet.bar()->value() * 100 / sheet.bar()->maximum(), 25);
  // Whatever the maximum is at that moment.
  sheet.progress().setMaximum(7);
  sheet.observeFractionCompleted(&cases[0].value);
  deliver();
  EXPECT_DOUBLE_EQ(sheet.shown().value, 50);
}

TEST(PbarControllerTest, HalfStepsAndTheStatusLine) {
  QWidget window;
  PbarController sheet(&window);
  sheet.progress().setMaximum(3);
  sheet.progress().incrementBy(1);
  sheet.progress().incrementBy(0.5);
  sheet.progress().setText("导入中...");
  deliver();
  EXPECT_EQ(sheet.shown(), (tables::ProgressState{1.5, 3, "导入中..."}));
  EXPECT_EQ(sheet.bar()->maximum(), 300);
  EXPECT_EQ(sheet.bar()->value(), 150);
  EXPECT_EQ(sheet.text()->text(), "导入中...");
}

TEST(PbarControllerTest, ALongReasonIsShownWhole) {
  QWidget window;
  window.resize(900, 640);
  window.show();
  PbarController sheet(&window);
  sheet.progress().setText("导入中...");
  deliver();
  sheet.present();
  ASSERT_TRUE(zanvo::testing::waitForExposed(&sheet));
  sheet.progress().setText("码表文件不是文本文件（含有二进制数据）；请选择 .txt 文本，UTF-16 文本须带 BOM。"
                           "无法识别码表文件的编码；请存为 UTF-8（可带 BOM）、带 BOM 的 UTF-16 或 GB18030");
  deliver();
  QLabel* label = sheet.text();
  ASSERT_GT(label->heightForWidth(label->width()), label->fontMetrics().height() * 2) << "the text takes lines";
  EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "no line cut off";
  EXPECT_TRUE(sheet.rect().contains(label->geometry()));
  EXPECT_TRUE(sheet.rect().contains(sheet.doneButton()->geometry()));
}

TEST(PbarControllerTest, DoneClosesOnlyAfterAFailure) {
  QWidget window;
  window.show();
  auto* sheet = new PbarController(&window);
  QPointer<PbarController> guard(sheet);
  sheet->present();
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
  EXPECT_TRUE(sheet->isBusy());
  EXPECT_FALSE(sheet->doneButton()->isEnabled());
  QTest::keyClick(sheet, Qt::Key_Escape);  // while the job runs
  EXPECT_TRUE(sheet->isVisible());

  // The pane goes while the job runs: the sheet stays until it ends.
  sheet->releaseWhenIdle();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(guard);
  sheet->enableDone();
  EXPECT_TRUE(sheet->doneButton()->isEnabled());
  EXPECT_FALSE(sheet->isBusy());
  sheet->doneButton()->click();
  EXPECT_FALSE(sheet->isVisible());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(guard);
}

TEST(PbarControllerTest, ASuccessDismisses) {
  QWidget window;
  window.show();
  PbarController sheet(&window);
  sheet.present();
  sheet.dismiss();
  EXPECT_FALSE(sheet.isVisible());
  EXPECT_FALSE(sheet.isBusy());
  // A later job starts with Done disabled, whatever the last one left.
  sheet.enableDone();
  sheet.present();
  EXPECT_FALSE(sheet.doneButton()->isEnabled());
}

}  // namespace
}  // namespace zanvo::setting

namespace zanvo::setting {
namespace {

TEST(PbarControllerTest, CancelAndEscapeStopAJobThatCanStop) {
  QWidget window;
  window.show();
  PbarController sheet(&window);
  sheet.present();
  EXPECT_FALSE(sheet.cancelButton()->isVisibleTo(&sheet)) << "a job that cannot stop offers no cancel";
  int cancels = 0;
  sheet.setCancel([&] { ++cancels; });
  EXPECT_TRUE(sheet.cancelButton()->isVisibleTo(&sheet));
  QTest::keyClick(&sheet, Qt::Key_Escape);
  EXPECT_EQ(cancels, 1);
  EXPECT_TRUE(sheet.isVisible()) << "the sheet waits for the job to end";
  EXPECT_FALSE(sheet.cancelButton()->isEnabled());
  sheet.cancelButton()->click();
  QTest::keyClick(&sheet, Qt::Key_Escape);
  EXPECT_EQ(cancels, 1) << "asked once";

  // The job ends: no cancel any more, Done closes.
  sheet.setCancel({});
  sheet.enableDone();
  EXPECT_FALSE(sheet.cancelButton()->isVisibleTo(&sheet));
  QTest::keyClick(&sheet, Qt::Key_Escape);
  EXPECT_FALSE(sheet.isVisible());

  // The next job that can stop gets a working button again.
  sheet.present();
  sheet.setCancel([&] { ++cancels; });
  sheet.cancelButton()->click();
  EXPECT_EQ(cancels, 2);
}

// Updates still queued when the sheet goes are dropped with it (run under
// ASan, this reads no freed sheet).
TEST(PbarControllerTest, UpdatesQueuedForAGoneSheetAreDropped) {
  QWidget window;
  auto* sheet = new PbarController(&window);
  sheet->progress().setText("导入中...");
  sheet->progress().setValue(3);
  delete sheet;
  deliver();
  SUCCEED();
}

}  // namespace
}  // namespace zanvo::setting
