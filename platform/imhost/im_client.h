// ImClient: one text field of some program, as a controller sees it. The
// front ends implement it: the IBus bridge for each input context, TestClient
// in process.
//
// Text model. The client holds its text, a selection (a caret is a selection
// of length 0) and, while the user composes, marked text (the preedit) in
// place of the selection. Ranges count UTF-16 code units from the start of
// the text; texts are UTF-8. TextRange::kNotFound as a location means "no
// range": a client without marked text reports markedRange() so, and a
// replacement range of kNotFound means "where the marked text is, else the
// selection".
//
// Coordinates. caretRect() is in screen points with y growing upwards (the
// origin at the bottom left of the primary screen); the front end flips its
// own coordinates once. A client that knows no caret reports the rectangle
// at (0, 0), which stays (0, 0).
//
// Thread-safety: main thread only.
#ifndef ZANVO_PLATFORM_IMHOST_IM_CLIENT_H_
#define ZANVO_PLATFORM_IMHOST_IM_CLIENT_H_

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "platform/imhost/key_event.h"

namespace zanvo {

struct TextRange {
  static constexpr int64_t kNotFound = std::numeric_limits<int64_t>::max();

  int64_t location = kNotFound;
  int64_t length = 0;

  static constexpr TextRange none() { return {kNotFound, kNotFound}; }
  bool found() const { return location != kNotFound; }
  bool operator==(const TextRange&) const = default;
};

struct CaretRect {
  double x = 0;
  double y = 0;  // the bottom of the line, y up
  double width = 0;
  double height = 0;

  bool atOrigin() const { return x == 0 && y == 0; }
  bool operator==(const CaretRect&) const = default;
};

class ImClient {
 public:
  virtual ~ImClient() = default;

  // The program's identifier (a bundle identifier on the Mac, the program's
  // name here); empty when the front end cannot tell.
  virtual std::string programName() const = 0;
  // A password or PIN field.
  virtual bool isPassword() const = 0;

  // Shows `text` as marked text in place of the current marked text (or of
  // `replacement` when it is found, else of the selection). `selection` is
  // the caret or selection within the marked text; kNotFound puts the caret
  // at its end. An empty text ends the composition without inserting.
  virtual void setMarkedText(const std::string& text, TextRange selection, TextRange replacement) = 0;
  // Marked text that is the composition as typed, what commitComposition()
  // inserts, with the caret at its end. A client that ends the composition
  // itself (its focus moves on) may keep it as its text; a front end whose
  // clients cannot shows it as any marked text.
  virtual void setTypedMarkedText(const std::string& text) {
    setMarkedText(text, TextRange::none(), TextRange::none());
  }
  // Inserts `text` in place of `replacement` when it is found, else of the
  // marked text, else of the selection; ends the composition and puts the
  // caret after the text.
  virtual void insertText(const std::string& text, TextRange replacement) = 0;

  virtual TextRange selectedRange() const = 0;
  virtual TextRange markedRange() const = 0;
  // The client's text of `range`, clipped to the text; none when the client
  // cannot tell (the IBus bridge knows only the surrounding text).
  virtual std::optional<std::string> textInRange(TextRange range) const = 0;
  // The rectangle of the caret line; none when the client gives no answer.
  virtual std::optional<CaretRect> caretRect() const = 0;
  // The text orientation the client reports for its first character (1 is
  // horizontal, the Mac's value); none when it reports none.
  virtual std::optional<int32_t> textOrientation() const { return std::nullopt; }

  // A key for the client to handle itself, as if typed: it does not pass
  // through the input method (synthesised Backspace and arrow keys).
  virtual void sendKey(const KeyEvent& event) = 0;
  // Whether a key down sent may still wait in the client's own queue, where
  // text inserted after it would overtake it (GTK's IBus module queues sent
  // keys behind the program's events but applies commits at once): from the
  // key down until the client reports having acted on it, when the front end
  // calls ImController::sentKeysArrived(). False where sent keys reach the
  // field at once.
  virtual bool sentKeysPending() const { return false; }
  // Deletes `before` characters before the caret and `after` after it, in
  // UTF-16 units, without touching the marked text.
  virtual void deleteAroundCaret(int64_t before, int64_t after) = 0;
};

}  // namespace zanvo

#endif  // ZANVO_PLATFORM_IMHOST_IM_CLIENT_H_
