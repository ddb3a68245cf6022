/*
 * Copies a picture into a pixmap on the X server and makes that pixmap the window's background.
 * Everything that can lead to a refusal (platform, native window, size, pixel layout) is checked
 * before the first request that changes anything, so false leaves the window as it was. From then
 * on requests are only queued and flushed without waiting for answers, so true means that they
 * were sent.
 */
#include "platform/x11/window_backdrop.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <QGuiApplication>

namespace zanvo::x11 {
namespace {

// xcb hands out replies as malloc'ed memory that the caller must release with free.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// The visual's masks are those of QImage::Format_RGB32 in the server's order.
bool plainTrueColour(const xcb_setup_t* setup, xcb_visualid_t visual, uint8_t depth) {
  if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
  bool thirtyTwoBits = false;
  for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
    // Depth and storage size differ: a depth of 24 may be stored in 24 or 32 bits per pixel, and
    // only 32 matches the four bytes per pixel sent later.
    if (f.data->depth == depth) thirtyTwoBits = f.data->bits_per_pixel == 32;
  }
  if (!thirtyTwoBits) return false;
  // Only the visual's id is known, not its screen, so all screens are searched at the window's
  // depth. A visual that is not found counts as unsuitable.
  for (auto s = xcb_setup_roots_iterator(setup); s.rem; xcb_screen_next(&s)) {
    for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem; xcb_depth_next(&d)) {
      if (d.data->depth != depth) continue;
      for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
        if (v.data->visual_id != visual) continue;
        return v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && v.data->red_mask == 0xff0000 &&
               v.data->green_mask == 0xff00 && v.data->blue_mask == 0xff;
      }
    }
  }
  return false;
}

}  // namespace

bool setWindowBackdrop(QWindow& window, const QImage& picture) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  // handle() is asked before winId(), because winId() would create a native window where there is
  // none.
  if (!x11 || !window.handle()) return false;
  xcb_connection_t* c = x11->connection();
  const auto id = static_cast<xcb_window_t>(window.winId());

  Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr), &std::free);
  Reply<xcb_get_window_attributes_reply_t> attributes(
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr), &std::free);
  if (!geometry || !attributes) return false;
  if (picture.width() != geometry->width || picture.height() != geometry->height) return false;
  if (!plainTrueColour(xcb_get_setup(c), attributes->visual, geometry->depth)) return false;

  // Opaque pixels in the server's layout (B, G, R, X in memory).
  const QImage pixels = picture.convertToFormat(QImage::Format_RGB32);
  const xcb_pixmap_t pixmap = xcb_generate_id(c);
  xcb_create_pixmap(c, geometry->depth, pixmap, id, geometry->width, geometry->height);
  const xcb_gcontext_t gc = xcb_generate_id(c);
  xcb_create_gc(c, gc, pixmap, 0, nullptr);
  // In strips of rows that fit one request.
  const uint32_t line = static_cast<uint32_t>(pixels.width()) * 4;
  // The limit is counted in units of four bytes, and 64 bytes are kept back for the request's
  // header. With a limit of 65535 units, room is 262076 bytes; a picture 800 pixels wide has lines
  // of 3200 bytes, so 81 rows go into one strip.
  const uint32_t room = xcb_get_maximum_request_length(c) * 4 - 64;
  // At least one row, so that the loop below advances.
  const int rows = std::max<int>(1, static_cast<int>(room / line));
  for (int y = 0; y < pixels.height(); y += rows) {
    const int n = std::min(rows, pixels.height() - y);
    xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, static_cast<uint16_t>(pixels.width()),
                  static_cast<uint16_t>(n), 0, static_cast<int16_t>(y), 0, geometry->depth, line * n,
                  pixels.constScanLine(y));
  }
  xcb_change_window_attributes(c, id, XCB_CW_BACK_PIXMAP, &pixmap);
  // Shown now, also on a window that is already mapped.
  xcb_clear_area(c, 0, id, 0, 0, 0, 0);
  // The window keeps the picture; the names can go.
  xcb_free_gc(c, gc);
  xcb_free_pixmap(c, pixmap);
  // Nothing after the checks waits for a reply, so without the flush the requests could stay in
  // xcb's buffer.
  xcb_flush(c);
  return true;
}

}  // namespace zanvo::x11
