// A Wubi 86 code table in the code-table text format, from Rime's
// wubi86.dict.yaml.
//
// Input: a YAML header ending with the line "...", then one entry a line:
// text TAB code [TAB weight [TAB stem]], weight a frequency (higher is more
// common); lines starting with "#" are comments. Output: UTF-8 without
// byte-order mark, one line "text TAB code TAB weight" per entry, sorted by
// code and within a code by falling frequency (file order among equals); the
// weight written is the entry's rank within its code, from 1, since a lower
// weight comes first. Entries without a code (phrases whose code Rime
// derives) and repeated text-code pairs are left out.
#ifndef ZANVO_TOOLS_DATA_WUBI_TABLE_H_
#define ZANVO_TOOLS_DATA_WUBI_TABLE_H_

#include <string>
#include <string_view>

namespace zanvo::data {

// Fails with MalformedSource (naming the line) on an entry whose weight is
// not a number or whose code holds characters other than a-z.
std::string convertRimeTable(std::string_view yaml);

}  // namespace zanvo::data

#endif  // ZANVO_TOOLS_DATA_WUBI_TABLE_H_
