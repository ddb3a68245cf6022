// setWindowBackdrop: makes a picture the X background of a top-level window,
// so that the X server itself fills the window with it the moment the window
// maps or is uncovered. Without it the window shows what lay under it (black
// on a bare root) until the toolkit has handled the expose and painted, which
// waits while the program's main thread is busy, e.g. with keys typed
// faster than it answers them.
//
// Requests go over the application's own X connection (Qt's), so that they
// reach the server after the window's creation and before its map.
//
// Thread-safety: main thread only (the QGuiApplication's thread).
#ifndef ZANVO_PLATFORM_X11_WINDOW_BACKDROP_H_
#define ZANVO_PLATFORM_X11_WINDOW_BACKDROP_H_

#include <QImage>
#include <QWindow>

namespace zanvo::x11 {

// `picture` must have the window's size in device pixels. False, and nothing
// changed, when the application does not run on X11, the window has no
// native window, the sizes differ or the window's pixel format is not
// 32-bit true colour (the usual 24- and 32-bit depths).
bool setWindowBackdrop(QWindow& window, const QImage& picture);

}  // namespace zanvo::x11

#endif  // ZANVO_PLATFORM_X11_WINDOW_BACKDROP_H_
