// How a screen reader reads a scroll area (a pane's, an editor's list): its
// viewport, the scroll bars that show and the corner widget, as Qt reads it,
// except that a child asked for by an index past the end is no child.
//
// A screen reader asks for a child by its index (AT-SPI's GetChildAtIndex)
// from a count it read a moment before; a scroll bar that hid meanwhile (a
// pane fading in, content that now fits) leaves fewer children than that.
// Qt's own reading of a scroll area (Qt 6.4) then reads past the end of its
// list and hands the bridge a pointer to no object, which ends the program.
//
// Thread-safety: main thread only, as all of Qt's accessibility.
#ifndef ZANVO_ZANVOMAC3SETTING_SHELL_SCROLL_AREA_ACCESSIBLE_H_
#define ZANVO_ZANVOMAC3SETTING_SHELL_SCROLL_AREA_ACCESSIBLE_H_

#include <QAccessibleWidget>
#include <QList>

class QAbstractScrollArea;

namespace zanvo::setting {

class ScrollAreaAccessible : public QAccessibleWidget {
 public:
  explicit ScrollAreaAccessible(QAbstractScrollArea* area);

  int childCount() const override;
  QAccessibleInterface* child(int index) const override;  // none past the end
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* childAt(int x, int y) const override;

 private:
  // The viewport, the scroll bars' containers while they show, the corner
  // widget while it shows: the same children as Qt's.
  QList<QWidget*> accessibleChildren() const;
  QAbstractScrollArea* area() const;
};

// Makes every scroll area without a reading of its own in Qt (QScrollArea,
// QAbstractScrollArea itself; not the item views or text editors, which Qt
// reads otherwise) read as ScrollAreaAccessible. Once per application, before
// its windows are read; again does nothing.
void installScrollAreaAccessible();

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_SHELL_SCROLL_AREA_ACCESSIBLE_H_
