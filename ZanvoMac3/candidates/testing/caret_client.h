// A client that is only a caret: what the candidate windows ask of a client,
// for their tests, screenshots and benchmark. Everything else does nothing.
#ifndef ZANVO_ZANVOMAC3_CANDIDATES_TESTING_CARET_CLIENT_H_
#define ZANVO_ZANVOMAC3_CANDIDATES_TESTING_CARET_CLIENT_H_

#include "platform/imhost/im_client.h"

namespace zanvo::candidates::testing {

class CaretClient : public ImClient {
 public:
  explicit CaretClient(std::optional<CaretRect> caret) : caret_(caret) {}

  void setCaret(std::optional<CaretRect> caret) { caret_ = caret; }

  std::optional<CaretRect> caretRect() const override { return caret_; }
  std::string programName() const override { return "test"; }
  bool isPassword() const override { return false; }
  void setMarkedText(const std::string&, TextRange, TextRange) override {}
  void insertText(const std::string&, TextRange) override {}
  TextRange selectedRange() const override { return {0, 0}; }
  TextRange markedRange() const override { return TextRange::none(); }
  std::optional<std::string> textInRange(TextRange) const override { return std::nullopt; }
  void sendKey(const KeyEvent&) override {}
  void deleteAroundCaret(int64_t, int64_t) override {}

 private:
  std::optional<CaretRect> caret_;
};

}  // namespace zanvo::candidates::testing

#endif  // ZANVO_ZANVOMAC3_CANDIDATES_TESTING_CARET_CLIENT_H_
