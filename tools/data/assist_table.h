// Assist-code tables (辅码) made from the shipped main code tables.
//
// Output: the assist-table text format, UTF-8, one line "character TAB code",
// sorted by code and, within a code, in the order of the main table. Every
// character gets its one-key code and its two-key code, so that one assist
// key typed after the syllables already narrows the list and a second one
// narrows it further; the importer keeps the two-key code as the one it
// shows for the character. Only entries of one character count.
#ifndef ZANVO_TOOLS_DATA_ASSIST_TABLE_H_
#define ZANVO_TOOLS_DATA_ASSIST_TABLE_H_

#include <string>
#include <vector>

#include "tools/data/code_table_text.h"

namespace zanvo::data {

// Shape codes as Wubi has them: the first two keys of each code of two or
// more keys (one-key codes are short forms, not the start of the full code).
std::string wubiAssistTable(const std::vector<CodeTableEntry>& wubi);

// The shape keys of a double-pinyin table whose character codes are two
// syllable keys followed by one or two shape keys (自然码): the keys after
// the second of each code of three or four keys.
std::string shapeKeyAssistTable(const std::vector<CodeTableEntry>& table);

}  // namespace zanvo::data

#endif  // ZANVO_TOOLS_DATA_ASSIST_TABLE_H_
