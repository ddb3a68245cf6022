// Characters of UTF-8 texts for the strategies: a character is one code
// point, so a character outside the basic multilingual plane (four UTF-8
// bytes, a surrogate pair in UTF-16) is never cut in two. A byte that starts
// no well-formed sequence counts as a character of its own.
//
// Pure functions; any thread.
#ifndef ZANVO_ENGINE_INPUTSTRATEGY_TEXT_CHARACTERS_H_
#define ZANVO_ENGINE_INPUTSTRATEGY_TEXT_CHARACTERS_H_

#include <string>
#include <string_view>
#include <vector>

namespace zanvo {

// The characters of `text`, in order; views into `text`.
std::vector<std::string_view> splitCharacters(std::string_view text);

// The first `n` characters (all of `text` when it has fewer).
std::string_view firstCharacters(std::string_view text, size_t n);

// The first and the last character; empty for an empty text.
std::string_view firstCharacter(std::string_view text);
std::string_view lastCharacter(std::string_view text);

// `text` with its first character upper-cased when it is an ASCII letter.
std::string capitalizeFirst(std::string_view text);

// Whether `text` holds a Han character of the large character set only: CJK
// Extension A (U+3400 to U+4DBF) or the supplementary ideographic planes
// (U+20000 to U+3FFFF: Extensions B and later, the compatibility
// supplement). Common fonts draw none of them; 大字符集 off hides them.
bool holdsLargeSetHan(std::string_view text);

// Whether `text` holds a letter "A" to "Z" anywhere / how many.
bool hasCapital(std::string_view text);
int countCapitals(std::string_view text);

}  // namespace zanvo

#endif  // ZANVO_ENGINE_INPUTSTRATEGY_TEXT_CHARACTERS_H_
