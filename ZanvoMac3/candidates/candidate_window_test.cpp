// The candidate windows offscreen: pages, highlight, clicks, the menu, the
// buffer line, placement and focus.
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

#include "ZanvoMac3/candidates/candidate_bar_holder.h"
#include "ZanvoMac3/candidates/candidates_h_controller.h"
#include "ZanvoMac3/candidates/candidates_v_controller.h"
#include "ZanvoMac3/candidates/dark_mode.h"
#include "ZanvoMac3/candidates/testing/printers.h"
#include "ZanvoMac3/candidates/testing/window_fixture.h"
#include "platform/testing/window_wait.h"

namespace zanvo::candidates {
namespace {

using testing::CaretAt;
using testing::makeCandidates;
using std::chrono::milliseconds;

class CandidateWindowTest : public ::testing::Test {
 protected:
  // Narrow text, so that ten one-character candidates fit in a row.
  testing::WindowEnvironment env{0.25};
  CaretAt caret{{400, 600, 2, 18}};  // y-up

  template <typename Window>
  std::unique_ptr<Window> makeWindow(FontSize size = FontSize::s16) {
    auto window = std::make_unique<Window>(env.context);
    window->setFontSize(size);
    return window;
  }
  void show(CandidateController& window, int count, const QString& buffer = "abc") {
    env.delegate.list = makeCandidates(count);
    window.showCandidates(&caret, buffer, false);
  }
  QString text(const CandidateController& window, int cell) {
    return window.visibleCells().at(cell)->candidateContent();
  }
};

TEST_F(CandidateWindowTest, TheEleventhCandidateStartsPageTwo) {
  for (bool vertical : {true, false}) {
    std::unique_ptr<CandidateController> window;
    if (vertical) {
      window = makeWindow<CandidatesVController>();
    } else {
      window = makeWindow<CandidatesHController>();
    }
    show(*window, 12);
    ASSERT_EQ(window->visibleCells().size(), 10u) << vertical;
    EXPECT_EQ(window->pageRanges().at(0), (PageRange{0, 10}));
    ASSERT_TRUE(window->nextPage());
    EXPECT_EQ(window->currentPageStart(), 10);
    EXPECT_EQ(window->visibleCells().size(), 2u);
    EXPECT_EQ(text(*window, 0), "a");
    EXPECT_FALSE(window->nextPage());
    EXPECT_EQ(window->currentPage(), 1);
  }
}

TEST_F(CandidateWindowTest, PagingReusesStoredRanges) {
  auto window = makeWindow<CandidatesVController>();
  show(*window, 25);
  ASSERT_TRUE(window->nextPage());
  ASSERT_TRUE(window->nextPage());
  EXPECT_EQ(window->pageRanges().count(), 3);
  const PageRange second = window->pageRanges().at(1);
  ASSERT_TRUE(window->previousPage());
  EXPECT_EQ(window->currentPage(), 1);
  EXPECT_EQ(window->currentPageStart(), second.location);
  EXPECT_EQ(static_cast<int>(window->visibleCells().size()), second.length);
  // Forward again over a computed page: no new range.
  ASSERT_TRUE(window->nextPage());
  EXPECT_EQ(window->pageRanges().count(), 3);
  EXPECT_EQ(window->currentPageStart(), 20);
  ASSERT_TRUE(window->previousPage());
  ASSERT_TRUE(window->previousPage());
  EXPECT_FALSE(window->previousPage());
  EXPECT_EQ(window->currentPage(), 0);
}

TEST_F(CandidateWindowTest, VerticalHighlightKeepsItsPlaceOrGoesToTheFirst) {
  auto window = makeWindow<CandidatesVController>();
  show(*window, 25);
  window->selectCandidate(5);
  ASSERT_TRUE(window->nextPage());
  EXPECT_EQ(window->selectedIndex(), 5);
  EXPECT_FALSE(window->highlightHidden());
  EXPECT_TRUE(window->visibleCells()[5]->isSelected());
  EXPECT_EQ(env.delegate.selections.back(), "f");  // candidate 15
  EXPECT_EQ(window->highlightFrame(), CandidateLayout::highlightFrame(BarOrientation::kVertical,
                                                                      window->visibleCells()[5]->upFrame(),
                                                                      window->size(), 0));
  // The last page holds five: the highlight goes to its first candidate,
  // which becomes the text to commit.
  ASSERT_TRUE(window->nextPage());
  EXPECT_EQ(window->selectedIndex(), 0);
  EXPECT_FALSE(window->highlightHidden());
  EXPECT_EQ(env.delegate.selections.back(), "k");  // candidate 20
}

TEST_F(CandidateWindowTest, HorizontalPagesHighlightTheFirstCell) {
  env.measurer = FixedTextMeasurer(1.0);
  auto window = makeWindow<CandidatesHController>();
  show(*window, 25);
  const int perPage = static_cast<int>(window->visibleCells().size());
  ASSERT_LT(perPage, 10);
  window->selectCandidate(3);
  ASSERT_TRUE(window->nextPage());
  EXPECT_EQ(window->selectedIndex(), 0);
  EXPECT_EQ(env.delegate.selections.back(), QString::fromStdString(env.delegate.list->at(perPage)->table));
  EXPECT_TRUE(window->buttonsShown());
}

TEST_F(CandidateWindowTest, OutOfPageSelectionHidesTheHighlightAndReportsNothing) {
  auto window = makeWindow<CandidatesVController>();
  show(*window, 3);
  const size_t reported = env.delegate.selections.size();
  window->selectCandidate(7);
  EXPECT_EQ(window->selectedIndex(), 0);
  EXPECT_TRUE(window->highlightHidden());
  EXPECT_EQ(env.delegate.selections.size(), reported);
}

TEST_F(CandidateWindowTest, OneClickSelectsASecondCommits) {
  auto window = makeWindow<CandidatesHController>();
  show(*window, 5);
  ASSERT_TRUE(window->window()->isVisible());
  CandidateCell* third = window->visibleCells()[2];
  QTest::mouseClick(third, Qt::LeftButton);
  EXPECT_EQ(window->selectedIndex(), 2);
  EXPECT_TRUE(env.delegate.commits.empty());
  EXPECT_TRUE(window->window()->isVisible());
  QTest::mouseClick(third, Qt::LeftButton);
  ASSERT_EQ(env.delegate.commits.size(), 1u);
  EXPECT_EQ(env.delegate.commits[0], "2");
  EXPECT_FALSE(window->window()->isVisible());
  EXPECT_TRUE(window->candidates().empty());
}

TEST_F(CandidateWindowTest, AClickGoesToItsOwnWindowOnly) {
  auto first = makeWindow<CandidatesHController>();
  auto second = makeWindow<CandidatesVController>();
  show(*first, 5);
  show(*second, 5);
  QTest::mouseClick(first->visibleCells()[3], Qt::LeftButton);
  EXPECT_EQ(first->selectedIndex(), 3);
  EXPECT_EQ(second->selectedIndex(), 0);
}

TEST_F(CandidateWindowTest, CommitWithoutAControllerOnlyHides) {
  auto window = makeWindow<CandidatesHController>();
  show(*window, 5);
  env.context.activeDelegate = nullptr;
  window->commitSelected();
  EXPECT_TRUE(env.delegate.commits.empty());
  EXPECT_FALSE(window->window()->isVisible());
}

QStringList menuItems(QMenu* menu, std::vector<bool>* enabled) {
  QStringList titles;
  for (QAction* action : menu->actions()) {
    titles << action->text();
    enabled->push_back(action->isEnabled());
  }
  return titles;
}

TEST_F(CandidateWindowTest, ContextMenuStates) {
  auto window = makeWindow<CandidatesVController>();
  show(*window, 5);
  window->selectCandidate(1);
  env.engine.userIndex = 1;
  struct Case {
    const char* what;
    bool userDict;
    int codeTableVersion;
    bool codetableInUserDict;
    QStringList titles;
    std::vector<bool> enabled;
  } cases[] = {
      {"on", true, -1, false, {"固定到首位", "删除该候选"}, {true, true}},
      {"off", false, -1, false, {"用户词库未启用", "固定到首位", "删除该候选"}, {false, false, false}},
      {"code table", true, 1, false, {"用户词库未启用", "固定到首位", "删除该候选"}, {false, false, false}},
      {"code table learns", true, 1, true, {"固定到首位", "删除该候选"}, {true, true}},
  };
  for (const Case& c : cases) {
    env.config.setUserDict(c.userDict);
    env.config.setCodeTableVersion(c.codeTableVersion);
    env.config.setCodetableInUserDict(c.codetableInUserDict);
    std::unique_ptr<QMenu> menu(window->makeContextMenu());
    std::vector<bool> enabled;
    EXPECT_EQ(menuItems(menu.get(), &enabled), c.titles) << c.what;
    EXPECT_EQ(enabled, c.enabled) << c.what;
  }
  // Deleting is offered only for a word of the user dictionary.
  env.config.setUserDict(true);
  env.config.setCodeTableVersion(-1);
  env.engine.userIndex = 4;
  std::unique_ptr<QMenu> menu(window->makeContextMenu());
  EXPECT_TRUE(menu->actions()[0]->isEnabled());
  EXPECT_FALSE(menu->actions()[1]->isEnabled());
}

TEST_F(CandidateWindowTest, RightClickSelectsBeforeTheMenuShows) {
  auto window = makeWindow<CandidatesHController>();
  show(*window, 5);
  int selectedWhenShown = -1;
  QObject::connect(window.get(), &CandidateController::contextMenuAboutToShow, [&](QMenu* menu) {
    selectedWhenShown = window->selectedIndex();
    menu->close();
  });
  QTest::mouseClick(window->visibleCells()[4], Qt::RightButton);
  EXPECT_EQ(selectedWhenShown, 4);
  EXPECT_EQ(env.delegate.selections.back(), "4");
}

TEST_F(CandidateWindowTest, DeleteOnPageTwoTakesThePagesLocationPlusTheSelection) {
  auto window = makeWindow<CandidatesVController>();
  show(*window, 15);
  ASSERT_TRUE(window->nextPage());
  window->selectCandidate(3);
  env.delegate.list = makeCandidates(14);
  window->deleteCandidate();
  EXPECT_EQ(env.engine.deleted, std::vector<int>{13});
  EXPECT_EQ(env.engine.queries, 1);
  // The window stays and shows page 0 of the new list, its first candidate
  // highlighted.
  EXPECT_TRUE(window->window()->isVisible());
  EXPECT_EQ(window->currentPage(), 0);
  EXPECT_EQ(window->selectedIndex(), 0);
  EXPECT_EQ(env.delegate.selections.back(), "0");

  ASSERT_TRUE(window->nextPage());
  window->selectCandidate(1);
  window->toFirst();
  EXPECT_EQ(env.engine.pinned, std::vector<int>{11});
}

TEST_F(CandidateWindowTest, MinimumBufferLengthKeepsTheWindowOut) {
  env.config.setBufferDisplayPosition(1);
  env.config.setMinBufferLengthForCandidateBar(3);
  auto window = makeWindow<CandidatesVController>();
  EXPECT_GT(window->bufferHeight(), 0);
  show(*window, 4, "ab");
  EXPECT_FALSE(window->window()->isVisible());
  show(*window, 4, ";a");
  EXPECT_TRUE(window->window()->isVisible());
  show(*window, 4, "abc");
  EXPECT_FALSE(window->window()->isVisible());
  show(*window, 4, "abcd");
  EXPECT_TRUE(window->window()->isVisible());
  EXPECT_EQ(window->bufferField()->text(), "abcd");
  // The buffer line shows above the cells, inside the window.
  EXPECT_DOUBLE_EQ(window->bufferFieldFrame().maxY(), window->frame().height);
  EXPECT_LT(window->visibleCells()[0]->upFrame().maxY(), window->bufferFieldFrame().y);
}

TEST_F(CandidateWindowTest, WithoutTheBufferLineAnEmptyListHides) {
  auto window = makeWindow<CandidatesVController>();
  show(*window, 3);
  ASSERT_TRUE(window->window()->isVisible());
  show(*window, 0);
  EXPECT_FALSE(window->window()->isVisible());
  EXPECT_FALSE(window->isVisible());
  // A list holding a null record is not usable either.
  env.delegate.list = makeCandidates(2);
  env.delegate.list->push_back(nullptr);
  window->showCandidates(&caret, "abc", false);
  EXPECT_FALSE(window->window()->isVisible());
  // Nothing at all: nothing shows.
  env.delegate.list.reset();
  window->showCandidates(&caret, "", false);
  EXPECT_FALSE(window->window()->isVisible());
}

TEST_F(CandidateWindowTest, PlacedBelowTheCaretOrAtTheMouse) {
  auto window = makeWindow<CandidatesHController>();
  show(*window, 3);
  // y-up: 15 left of the caret, the table's height + 5 below it.
  EXPECT_EQ(window->frame().x, 385);
  EXPECT_EQ(window->frame().y, 600 - 33);
  // Qt's top-left on a 1024-high screen.
  EXPECT_EQ(window->window()->geometry().topLeft(), QPoint(385, 1024 - (600 - 33) - 28));
  EXPECT_EQ(window->window()->geometry().height(), 28);

  // A caret at (0, 0), no answer, or no client: the mouse pointer.
  CaretAt unknown{{0, 0, 0, 0}};
  testing::CaretClient silent(std::nullopt);
  for (const ImClient* client : {static_cast<const ImClient*>(&unknown), static_cast<const ImClient*>(&silent),
                                 static_cast<const ImClient*>(nullptr)}) {
    env.delegate.list = makeCandidates(3);
    window->showCandidates(client, "abc", false);
    EXPECT_EQ(window->frame().x, 640 - 15);
    EXPECT_EQ(window->frame().y, 512 - 33);
    window->hide();
  }
}

TEST_F(CandidateWindowTest, TheWindowNeverTakesTheFocus) {
  auto window = makeWindow<CandidatesVController>();
  QWidget* top = window->window();
  EXPECT_TRUE(top->windowFlags().testFlag(Qt::ToolTip));
  EXPECT_TRUE(top->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(top->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
  EXPECT_TRUE(top->testAttribute(Qt::WA_ShowWithoutActivating));

  QLineEdit edit;
  edit.show();
  edit.activateWindow();
  edit.setFocus();
  ASSERT_TRUE(zanvo::testing::waitForActive(&edit));
  ASSERT_TRUE(edit.hasFocus());
  show(*window, 5);
  QApplication::processEvents();
  EXPECT_TRUE(top->isVisible());
  EXPECT_TRUE(edit.hasFocus());
  EXPECT_EQ(QApplication::focusWidget(), &edit);
  EXPECT_EQ(QApplication::activeWindow(), &edit);
  QTest::mouseClick(window->visibleCells()[2], Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), &edit);
  // Round corners: a mask smaller than the window.
  EXPECT_FALSE(top->mask().isEmpty());
  EXPECT_FALSE(top->mask().contains(QPoint(0, 0)));
  EXPECT_TRUE(top->mask().contains(QPoint(top->width() / 2, top->height() / 2)));
}

TEST_F(CandidateWindowTest, ScreenReaderAnnouncementsFollowAfterFiftyMilliseconds) {
  env.reader.setEnabled(true);
  auto window = makeWindow<CandidatesVController>();
  std::vector<std::pair<CandidateCell*, bool>> events;
  QObject::connect(window.get(), &CandidateController::announced,
                   [&](CandidateCell* cell, bool focus) { events.push_back({cell, focus}); });
  show(*window, 5);
  env.queue.advance(milliseconds(49));
  EXPECT_TRUE(events.empty());
  env.queue.advance(milliseconds(1));
  // The focus on the highlighted first cell, the new page led by it.
  using Event = std::pair<CandidateCell*, bool>;
  EXPECT_EQ(events, (std::vector<Event>{{window->visibleCells()[0], true}, {window->visibleCells()[0], false}}));

  // The cells are buttons named by their reading, pressed by the reader.
  QAccessibleInterface* cell = QAccessible::queryAccessibleInterface(window->visibleCells()[2]);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->role(), QAccessible::Button);
  EXPECT_EQ(cell->text(QAccessible::Name), "2");
  cell->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(window->selectedIndex(), 2);

  // Hidden before its time: nothing is announced.
  events.clear();
  window->selectCandidate(3);
  window->hide();
  env.queue.advance(milliseconds(100));
  EXPECT_TRUE(events.empty());
  // Without a screen reader nothing is scheduled.
  env.reader.setEnabled(false);
  show(*window, 5);
  window->nextPage();
  EXPECT_EQ(env.queue.queuedCount(), 0u);
}

TEST_F(CandidateWindowTest, IsVisibleFollowsTheCellsOrWithAReaderTheWindow) {
  auto window = makeWindow<CandidatesVController>();
  env.config.setBufferDisplayPosition(1);
  window->setFontSize(FontSize::s16);
  show(*window, 0, "abcd");
  // The buffer line shows in the window without cells.
  EXPECT_TRUE(window->window()->isVisible());
  EXPECT_FALSE(window->isVisible());
  env.reader.setEnabled(true);
  EXPECT_TRUE(window->isVisible());
}

TEST_F(CandidateWindowTest, VerticalNearTheBottomSitsAboveWithTheBufferLineBelow) {
  env.config.setBufferDisplayPosition(1);
  auto window = makeWindow<CandidatesVController>();
  CaretAt low{{400, 30, 2, 18}};
  env.delegate.list = makeCandidates(3);
  window->showCandidates(&low, "abc", false);
  EXPECT_TRUE(window->bufferAtBottom());
  EXPECT_EQ(window->frame().y, 30 + 35);
  EXPECT_EQ(window->bufferFieldFrame().y, 0);
  // The cells keep their place above the line.
  EXPECT_GT(window->visibleCells().back()->upFrame().y, window->bufferFieldFrame().maxY());
}

// The client reports its caret after the key that changed the text: the
// shown window moves beside it, its page and highlight as they were.
TEST_F(CandidateWindowTest, AShownWindowFollowsTheCaretKeepingPageAndHighlight) {
  auto horizontal = makeWindow<CandidatesHController>();
  show(*horizontal, 25);
  ASSERT_TRUE(horizontal->nextPage());
  horizontal->selectCandidate(3);
  const QString third = text(*horizontal, 3);
  caret.setCaret(CaretRect{520, 600, 2, 18});
  horizontal->followCaret(&caret);
  EXPECT_EQ(horizontal->frame().x, 505);
  EXPECT_EQ(horizontal->frame().y, 600 - 33);
  EXPECT_EQ(horizontal->window()->geometry().left(), 505);
  EXPECT_EQ(horizontal->currentPage(), 1);
  EXPECT_EQ(horizontal->selectedIndex(), 3);
  EXPECT_EQ(text(*horizontal, 3), third);
  // A hidden window stays where it was.
  horizontal->hide();
  caret.setCaret(CaretRect{300, 600, 2, 18});
  horizontal->followCaret(&caret);
  EXPECT_EQ(horizontal->frame().x, 505);
  EXPECT_FALSE(horizontal->window()->isVisible());

  // Near the bottom the vertical window turns above the caret, its buffer
  // line below the cells; the highlight goes with its cell.
  env.config.setBufferDisplayPosition(1);
  auto vertical = makeWindow<CandidatesVController>();
  caret.setCaret(CaretRect{400, 600, 2, 18});
  show(*vertical, 3);
  ASSERT_FALSE(vertical->bufferAtBottom());
  vertical->selectCandidate(2);
  caret.setCaret(CaretRect{400, 30, 2, 18});
  vertical->followCaret(&caret);
  EXPECT_TRUE(vertical->bufferAtBottom());
  EXPECT_EQ(vertical->frame().y, 30 + 35);
  EXPECT_EQ(vertical->bufferFieldFrame().y, 0);
  EXPECT_EQ(vertical->selectedIndex(), 2);
  EXPECT_EQ(vertical->highlightFrame(),
            CandidateLayout::highlightFrame(BarOrientation::kVertical, vertical->visibleCells()[2]->upFrame(),
                                            vertical->size(), vertical->bufferHeight()));
}

TEST_F(CandidateWindowTest, HorizontalButtonsFollowTheAppearance) {
  env.measurer = FixedTextMeasurer(1.0);
  auto window = makeWindow<CandidatesHController>();
  ASSERT_NE(window->upButton(), nullptr);
  show(*window, 25);
  EXPECT_TRUE(window->upButton()->isVisible());
  EXPECT_EQ(window->upButton()->image(), window->buttonImages().upLight);
  env.config.setSkinColor(2);
  desk::FixedAppearance light(false);
  refreshIsDark(env.config, light);
  show(*window, 25);
  EXPECT_EQ(window->upButton()->image(), window->buttonImages().upDark);
  EXPECT_EQ(window->downButton()->accessibleName(), "下一页");
  QTest::mouseClick(window->downButton(), Qt::LeftButton);
  EXPECT_EQ(window->currentPage(), 1);
  env.config.setSkinColor(1);
  refreshIsDark(env.config, light);

  // Without the setting at construction there are no buttons.
  env.config.setPageButton(false);
  auto plain = makeWindow<CandidatesHController>();
  EXPECT_EQ(plain->upButton(), nullptr);
}

TEST_F(CandidateWindowTest, HolderKeepsATemporaryVerticalWindowForLetterLabels) {
  env.config.setVerticalCandidates(false);
  env.config.setFontSize(20);
  CandidateBarHolder holder(env.context);
  auto* horizontal = dynamic_cast<CandidatesHController*>(&holder.currentBar());
  ASSERT_NE(horizontal, nullptr);
  // A stored size outside the six gives s16.
  EXPECT_EQ(holder.currentBar().fontSize(), FontSize::s16);

  holder.setAlphaIndex(true);
  holder.setTemporaryVerticalBar();
  auto* temporary = dynamic_cast<CandidatesVController*>(&holder.activeBar());
  ASSERT_NE(temporary, nullptr);
  env.delegate.list = makeCandidates(4);
  holder.showCandidates(&caret, ";", true);
  EXPECT_EQ(holder.visibleCandidateCells().at(1).label, "b");
  EXPECT_TRUE(temporary->window()->isVisible());

  // reload replaces only the settings' window.
  env.config.setVerticalCandidates(true);
  holder.reload();
  EXPECT_EQ(&holder.activeBar(), temporary);
  EXPECT_NE(dynamic_cast<CandidatesVController*>(&holder.currentBar()), nullptr);

  // The next ordinary buffer change hides and drops it.
  holder.setAlphaIndex(false);
  holder.setTemporaryVerticalBar();
  EXPECT_EQ(holder.temporaryBar(), nullptr);
  EXPECT_EQ(&holder.activeBar(), &holder.currentBar());
}

TEST_F(CandidateWindowTest, HolderFollowsTheOrientationOnlyOnReload) {
  env.config.setFontSize(32);
  std::vector<BarOrientation> made;
  CandidateBarHolder holder(env.context, [&](BarOrientation orientation) {
    made.push_back(orientation);
    return CandidateBarHolder::windowFactory(env.context)(orientation);
  });
  EXPECT_EQ(made, std::vector<BarOrientation>{BarOrientation::kHorizontal});
  EXPECT_EQ(holder.currentBar().fontSize(), FontSize::s32);
  env.config.setVerticalCandidates(true);
  env.delegate.list = makeCandidates(3);
  holder.showCandidates(&caret, "abc", false);
  EXPECT_NE(dynamic_cast<CandidatesHController*>(&holder.activeBar()), nullptr);
  holder.reload();
  EXPECT_EQ(made.back(), BarOrientation::kVertical);
  // The forwarders reach the window in use.
  env.delegate.list = makeCandidates(15);
  holder.showCandidates(&caret, "abc", false);
  EXPECT_TRUE(holder.isVisible());
  EXPECT_TRUE(holder.nextPage());
  EXPECT_EQ(holder.currentPage(), 1);
  EXPECT_EQ(holder.currentPageStart(), 10);
  holder.selectCandidate(2);
  EXPECT_EQ(holder.selectedIndex(), 2);
  holder.commitSelected();
  EXPECT_EQ(env.delegate.commits.back(), "c");
  EXPECT_FALSE(holder.isVisible());
}

}  // namespace
}  // namespace zanvo::candidates
