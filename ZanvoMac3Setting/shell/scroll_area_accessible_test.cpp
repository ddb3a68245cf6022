#include "ZanvoMac3Setting/shell/scroll_area_accessible.h"

#include <limits>

#include <QAccessible>
#include <QApplication>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace zanvo::setting {
namespace {

// A pane's scroll area whose content is `width` x `height` in a 200 x 200
// window: its viewport, and the scroll bars the content needs, are its
// children; an index past them, however far, names none.
TEST(ScrollAreaAccessible, ReadsTheViewportAndTheBarsThatShowAndNothingPastThem) {
  installScrollAreaAccessible();
  const struct {
    int width, height;
    bool horizontal, vertical;
  } cases[] = {{100, 100, false, false}, {600, 100, true, false}, {100, 600, false, true}, {600, 600, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    QScrollArea area;
    auto* content = new QWidget;
    content->setFixedSize(c.width, c.height);
    area.setWidget(content);
    area.resize(200, 200);
    area.show();
    QApplication::processEvents();
    ASSERT_EQ(area.horizontalScrollBar()->isVisible(), c.horizontal);
    ASSERT_EQ(area.verticalScrollBar()->isVisible(), c.vertical);

    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(&area);
    ASSERT_NE(dynamic_cast<ScrollAreaAccessible*>(read), nullptr);
    const int count = 1 + int(c.horizontal) + int(c.vertical);
    ASSERT_EQ(read->childCount(), count);
    EXPECT_EQ(read->child(0)->object(), area.viewport());
    for (int i = 0; i < count; ++i) EXPECT_EQ(read->indexOfChild(read->child(i)), i);
    if (c.vertical) EXPECT_EQ(read->child(count - 1)->object(), area.verticalScrollBar()->parentWidget());
    for (int past : {-1, count, count + 1, 1 << 16, std::numeric_limits<int>::max()}) {
      EXPECT_EQ(read->child(past), nullptr) << past;
    }
    // A scroll bar that hides leaves one child fewer, and its index none.
    if (c.vertical) {
      content->setFixedHeight(50);
      QApplication::processEvents();
      EXPECT_EQ(read->childCount(), count - 1);
      EXPECT_EQ(read->child(count - 1), nullptr);
    }
  }
}

// The item views keep the reading Qt gives them (a list, a table).
TEST(ScrollAreaAccessible, LeavesTheItemViewsToQt) {
  installScrollAreaAccessible();
  QListView list;
  QAccessibleInterface* read = QAccessible::queryAccessibleInterface(&list);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(dynamic_cast<ScrollAreaAccessible*>(read), nullptr);
  EXPECT_EQ(read->role(), QAccessible::List);
}

}  // namespace
}  // namespace zanvo::setting
