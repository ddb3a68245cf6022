// Small text helpers of the database lookups: identifier quoting, splitting
// of joined values, key folding and weight rounding.
//
// Pure functions; any thread.
#ifndef ZANVO_ENGINE_DATABASE_DB_TEXT_H_
#define ZANVO_ENGINE_DATABASE_DB_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zanvo {

// `name` as an SQL identifier: in double quotes, each embedded double quote
// doubled. Table names that come from settings go through this, never into
// SQL as they are.
std::string quoteIdentifier(std::string_view name);

// The pieces of `text` between the occurrences of `delimiter`, empty pieces
// kept; an empty text gives one empty piece.
std::vector<std::string> splitKeepingEmpty(std::string_view text, char delimiter);

// ASCII letters lowered; everything else as it is (the same in every locale).
std::string asciiLower(std::string_view text);

// `value` + 0.5 rounded down, held to the 32-bit range; NaN gives 0.
int32_t roundHalfUp(double value);

// The whole of `text` read as a decimal number and rounded half up; 0 when
// the text is not a number.
int32_t roundedNumberOrZero(const std::string& text);

}  // namespace zanvo

#endif  // ZANVO_ENGINE_DATABASE_DB_TEXT_H_
