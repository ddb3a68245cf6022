// CompositionHandOver: a composition the input method could not give its
// field as it ended, for the next instance to give it there. IBus's
// restart closes every context before it ends its engines, and the
// toolkits drop the preedit of a closed context; the restarted daemon
// starts us again and the same field focuses in again with the same text.
//
// The record is a file of the user's own (mode 0600, written whole under
// a temporary name, then renamed): the text a focus change would have
// committed, the program the field belongs to, the daemon's address file,
// a digest of the field's text before the composition as it last reported
// it (the text itself is not kept: a field may hold a whole letter), and
// the wall-clock time. The next instance takes it (reads and removes it) as it
// starts and gives the text only to the first field that focuses in, and
// only where accepts() says so; anything else discards it.
//
// Thread-safety: free functions on values; the file functions touch only
// the file named.
#ifndef ZANVO_PLATFORM_IBUS_COMPOSITION_HAND_OVER_H_
#define ZANVO_PLATFORM_IBUS_COMPOSITION_HAND_OVER_H_

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zanvo::ibus {

struct CompositionHandOver {
  std::string text;
  std::string program;
  std::string daemon;
  // textDigest() of the field's text before the composition.
  std::string before;
  // Milliseconds since the epoch.
  int64_t writtenAt = 0;
};

// How long a record stays good: the daemon and the input method start
// again within a second or two, a few more on a loaded machine, and a
// field that shows the same text later is less surely the one the typist
// left (they may have moved on to another field or retyped the text).
inline constexpr std::chrono::milliseconds kHandOverLimit{10000};

// SHA-256 of `text` in hex; empty for an empty text.
std::string textDigest(std::string_view text);

// Whether `record` belongs in the field that focused in first: same
// program (a known one; in any case of letters, as GTK's module names it
// in lower case and the X window class capitalized) and daemon, the same text before the caret
// (`before` is the field's text, never an empty one: too many fields have it), text to give, and written
// within kHandOverLimit before `now` (not after it).
bool accepts(const CompositionHandOver& record, const std::string& program, const std::string& daemon,
             const std::string& before, int64_t now);

std::string encode(const CompositionHandOver& record);
// None for anything but a whole record of this version.
std::optional<CompositionHandOver> decode(std::string_view bytes);

// Writes `record` to `file` (0600, atomically); false when it could not.
bool writeHandOver(const std::string& file, const CompositionHandOver& record);
// Reads and removes `file`: none when it is missing, not a regular file of
// this user's readable by the user alone, or not a record.
std::optional<CompositionHandOver> takeHandOver(const std::string& file);

int64_t wallClockMs();

}  // namespace zanvo::ibus

#endif  // ZANVO_PLATFORM_IBUS_COMPOSITION_HAND_OVER_H_
