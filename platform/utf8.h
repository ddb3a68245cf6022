// Strict UTF-8: the test every text from outside passes before it is used as
// a name or decoded as a table.
//
// Thread-safety: stateless; any thread.
#ifndef ZANVO_PLATFORM_UTF8_H_
#define ZANVO_PLATFORM_UTF8_H_

#include <cstddef>
#include <string_view>

namespace zanvo {

// True when `text` is well-formed UTF-8: no overlong forms, no surrogates
// (U+D800..U+DFFF), nothing above U+10FFFF, no truncated sequence.
bool isStrictUtf8(std::string_view text);

// The number of code points of well-formed UTF-8 `text`.
size_t utf8Length(std::string_view text);

}  // namespace zanvo

#endif  // ZANVO_PLATFORM_UTF8_H_
