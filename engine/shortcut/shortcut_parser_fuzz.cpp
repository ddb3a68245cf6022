// libFuzzer target of the macro lines a user writes (boot-button lines and
// phrases): any text parses into commands, and its date and time macros
// expand, without a crash. The first byte sets the host's state (candidates,
// a pending composition, the caret's context, a prefix button).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/shortcut/datetime_macro.h"
#include "engine/shortcut/shortcut_context.h"
#include "engine/shortcut/shortcut_parser.h"

namespace {

class FuzzContext : public zanvo::ShortcutContext {
 public:
  explicit FuzzContext(uint8_t state) : state_(state) {}
  int32_t getCandidateCount() const override { return state_ & 0x0f; }
  bool hasBuffer() const override { return state_ & 0x10; }
  std::string getBufferContent() const override { return hasBuffer() ? "nihao" : ""; }
  std::optional<int32_t> getTextBeforeCursorLength() const override {
    return (state_ & 0x20) ? std::optional<int32_t>(state_ & 0x0f) : std::nullopt;
  }
  std::optional<int32_t> getTextAfterCursorLength() const override {
    return (state_ & 0x40) ? std::optional<int32_t>(state_ >> 4) : std::nullopt;
  }

 private:
  uint8_t state_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const FuzzContext context(data[0]);
  const std::string_view line(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto result = zanvo::ShortcutParser().parse(line, context, data[0] & 0x80);
  result.toString();
  // A fixed clock and zone: the same input always takes the same path.
  const zanvo::MacroClock clock{[] { return std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)); },
                                "Asia/Shanghai"};
  zanvo::withDatetimeMacro(line, clock);
  return 0;
}
