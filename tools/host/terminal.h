// The interactive host's terminal: raw mode (no echo, no line editing, no
// signals from keys) and the keys read from it.
//
// RawTerminal restores the saved settings when it is destroyed, at exit(),
// and on the signals that end the process (SIGHUP, SIGINT, SIGQUIT, SIGTERM,
// and the crash signals SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT), which are
// then delivered again with their default action. One RawTerminal may exist
// at a time.
#ifndef ZANVO_TOOLS_HOST_TERMINAL_H_
#define ZANVO_TOOLS_HOST_TERMINAL_H_

#include <memory>
#include <string>

namespace zanvo::host {

class RawTerminal {
 public:
  // Raw mode on `fd`, or none with the reason in `error` (not a terminal).
  static std::unique_ptr<RawTerminal> enter(int fd, std::string& error);
  ~RawTerminal();
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;

 private:
  RawTerminal() = default;
};

struct Key {
  enum class Kind { Text, Backspace, Escape, Enter, Tab, Quit, Other };
  Kind kind = Kind::Other;
  char ch = 0;  // for Text: one printable ASCII character
};

// The next key from `fd`: an ASCII character, or Backspace (DEL or ^H),
// Enter, Tab, Quit (^C, ^D or the end of input), Escape (a lone ESC: one
// that no further byte follows within 30 ms), Other for the rest (an escape
// sequence such as an arrow key is read whole).
Key readKey(int fd);

}  // namespace zanvo::host

#endif  // ZANVO_TOOLS_HOST_TERMINAL_H_
