// The fixed colours of the candidate windows and the preview: the desktop
// toolkit's grey levels and the content's background in each look.
#ifndef ZANVO_ZANVOMAC3_CANDIDATES_WINDOW_COLORS_H_
#define ZANVO_ZANVOMAC3_CANDIDATES_WINDOW_COLORS_H_

#include <QColor>

namespace zanvo::candidates {

inline QColor lightGrayColor() { return QColor::fromRgbF(2.0 / 3, 2.0 / 3, 2.0 / 3); }
inline QColor grayColor() { return QColor::fromRgbF(0.5, 0.5, 0.5); }
inline QColor darkGrayColor() { return QColor::fromRgbF(1.0 / 3, 1.0 / 3, 1.0 / 3); }

// Separators and the buffer line's rule: dark grey in the dark look.
inline QColor separatorColor(bool dark) { return dark ? darkGrayColor() : lightGrayColor(); }
// The content's background (darkColor in the dark look).
inline QColor backgroundColor(bool dark) { return dark ? QColor(21, 24, 26) : QColor(Qt::white); }

}  // namespace zanvo::candidates

#endif  // ZANVO_ZANVOMAC3_CANDIDATES_WINDOW_COLORS_H_
