// TestClient: an in-process front end and client for tests and benchmarks: a
// small text editor connected to an ImServer, and a keyboard that types into
// it through KeyMapper as an X keyboard with the US layout would.
//
//   ManualMainQueue queue;
//   ScopedMainQueue installed(queue);
//   ImServer server("test", "com.qerdo.inputmethod.ZanvoMac3", factory);
//   TestClient client(server, "org.example.Editor", &queue);
//   client.focusIn();
//   client.type("nihao ");        // each key down and up; Shift around "A"
//   client.press("Shift+Tab");    // modifiers down, key down and up, modifiers up
//   client.tap("Shift_L");        // one modifier alone, down and up
//   client.hold("Shift_L", 500ms);  // down, the manual clock moves, up
//
// Keys are X keysym names ("Return", "BackSpace", "Left", "KP_Enter",
// "Shift_L", "F5") or single characters; modifiers in a chord are "Shift",
// "Ctrl" or "Control", "Alt" or "Option", "Super", "Cmd" or "Command". A
// character no US key types is sent as its Unicode keysym on no key
// (KeyCode::kUnknown). An unknown name throws std::invalid_argument.
//
// The editor. The text (with the marked text in it), the selection and the
// marked range follow the ImClient rules (im_client.h). A key down the server
// does not consume is handled the way an editor would: a printable
// character without Control or Command is typed over the selection, Return
// and Tab type "\n" and "\t", BackSpace and Delete delete, Left, Right, Home
// and End move the caret. Keys the controller sends (sendKey) act the same.
//
// A client that queues the keys sent to it (setQueuesSentKeys, as GTK's IBus
// module does) applies them only at deliverSentKeys(), which then tells the
// controller they arrived; until then sentKeysPending() is true.
//
// After each key event (and focus change) the queue's due jobs run, when a
// ManualMainQueue was given; the clock moves only in hold() or by the test.
//
// log() records, in order: "focus in", "focus out", each key event with its
// result ("key down 0 0x0 \"a\" -> handled"), "marked \"nihao\" (0,5)",
// "insert \"你好\"", "typed \"a\"", "sendKey down 51 0x0 special",
// "delete 1 0".
//
// The server (and the queue) must outlive the client.
//
// Thread-safety: main thread only.
#ifndef ZANVO_PLATFORM_IMHOST_TEST_CLIENT_H_
#define ZANVO_PLATFORM_IMHOST_TEST_CLIENT_H_

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/imhost/im_client.h"
#include "platform/imhost/im_server.h"
#include "platform/imhost/key_mapper.h"
#include "platform/imhost/main_queue.h"

namespace zanvo {

class ManualMainQueue;

class TestClient : public ImClient {
 public:
  static constexpr const char* kDefaultProgramName = "org.zanvo.TestEditor";

  explicit TestClient(ImServer& server, std::string programName = kDefaultProgramName,
                      ManualMainQueue* queue = nullptr);
  // Disconnects from the server (focusing out first when focused).
  ~TestClient() override;
  TestClient(const TestClient&) = delete;
  TestClient& operator=(const TestClient&) = delete;

  // ---- Driving ----

  void focusIn();
  void focusOut();
  // Returns how many of the key downs were consumed.
  size_t type(std::string_view text);
  // Whether the key's down was consumed.
  bool press(std::string_view chord);
  void tap(std::string_view key);
  // Needs the ManualMainQueue (std::logic_error without one).
  void hold(std::string_view key, MainQueue::Duration duration);
  // One half of a key press, for sequences the helpers above do not make.
  bool keyDown(std::string_view key);
  bool keyUp(std::string_view key);
  // One native key through this client's KeyMapper and the server.
  bool send(const NativeKey& key);

  ImServer& server() const { return server_; }
  // This client's controller (made on first use).
  ImController& controller();

  // ---- The editor ----

  // The whole text, marked text included.
  std::string text() const;
  std::string markedText() const;
  std::string selectedText() const;
  // Replaces the text; the caret goes to the end, marked text is dropped.
  void setText(const std::string& text);
  void select(TextRange range);

  void setProgramName(std::string name) { programName_ = std::move(name); }
  void setPassword(bool password) { password_ = password; }
  void setCaretRect(std::optional<CaretRect> rect) { caretRect_ = rect; }
  void setTextOrientation(std::optional<int32_t> orientation) { orientation_ = orientation; }
  // Whether textInRange answers (a client that cannot read its text: false).
  void setTextReadable(bool readable) { textReadable_ = readable; }
  void setQueuesSentKeys(bool queues) { queuesSentKeys_ = queues; }
  // Applies the keys sent and queued, in order; then the controller hears
  // that they arrived (when there were any).
  void deliverSentKeys();

  const std::vector<std::string>& log() const { return log_; }
  void clearLog() { log_.clear(); }
  // Benchmarks turn the log off.
  void setLogging(bool on) { logging_ = on; }

  // ---- ImClient ----

  std::string programName() const override { return programName_; }
  bool isPassword() const override { return password_; }
  void setMarkedText(const std::string& text, TextRange selection, TextRange replacement) override;
  void insertText(const std::string& text, TextRange replacement) override;
  TextRange selectedRange() const override { return selection_; }
  TextRange markedRange() const override;
  std::optional<std::string> textInRange(TextRange range) const override;
  std::optional<CaretRect> caretRect() const override { return caretRect_; }
  std::optional<int32_t> textOrientation() const override { return orientation_; }
  void sendKey(const KeyEvent& event) override;
  void deleteAroundCaret(int64_t before, int64_t after) override;
  bool sentKeysPending() const override { return !sentKeys_.empty(); }

 private:
  struct Key {
    uint32_t keysym;  // at the base level
    uint32_t linuxCode;
    bool needsShift;
  };
  Key resolve(std::string_view name) const;
  bool sendKeyHalf(const Key& key, bool release);
  uint32_t xState() const;
  void afterEvent();
  void applyKey(const KeyEvent& event);
  void replace(TextRange range, const std::u16string& with);
  TextRange clip(TextRange range) const;
  void note(std::string line);

  ImServer& server_;
  ManualMainQueue* queue_;
  KeyMapper mapper_;
  std::string programName_;
  bool password_ = false;
  std::optional<CaretRect> caretRect_ = CaretRect{100, 600, 1, 18};
  std::optional<int32_t> orientation_;
  bool textReadable_ = true;
  bool queuesSentKeys_ = false;
  std::vector<KeyEvent> sentKeys_;

  std::u16string text_;
  TextRange selection_{0, 0};
  std::optional<TextRange> marked_;

  std::set<uint32_t> heldModifiers_;  // keysyms
  bool capsLock_ = false;

  std::vector<std::string> log_;
  bool logging_ = true;
};

}  // namespace zanvo

#endif  // ZANVO_PLATFORM_IMHOST_TEST_CLIENT_H_
