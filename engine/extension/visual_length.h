// visualLength: the number of characters of a text as a reader counts them,
// that is its code points. Counted over the UTF-16 form: a surrogate pair
// counts one, an unpaired surrogate and every other unit count one each (a
// combining mark is a character of its own).
//
// Thread-safety: pure function.
#ifndef ZANVO_ENGINE_EXTENSION_VISUAL_LENGTH_H_
#define ZANVO_ENGINE_EXTENSION_VISUAL_LENGTH_H_

#include <cstdint>
#include <string_view>

namespace zanvo {

int32_t visualLength(std::string_view s);

}  // namespace zanvo

#endif  // ZANVO_ENGINE_EXTENSION_VISUAL_LENGTH_H_
