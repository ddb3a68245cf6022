// jt2hx.plist: the Martian-script table of the input method's output
// conversion (kind 4), built from the Unihan database's variant file.
//
// Unihan_Variants.txt lines: "U+XXXX<TAB>field<TAB>value value ...", each
// value a code point "U+YYYY" with an optional "<source,..." annotation;
// "#" starts a comment line. A character's replacement is, among the values
// that differ from the character itself, the first kSemanticVariant, else the
// first kTraditionalVariant, else the first kZVariant. Characters without
// one are not listed.
//
// The plist is a dictionary from one character (UTF-8) to its replacement.
#ifndef ZANVO_TOOLS_DATA_MARTIAN_TABLE_H_
#define ZANVO_TOOLS_DATA_MARTIAN_TABLE_H_

#include <map>
#include <string>
#include <string_view>

namespace zanvo::data {

// Character -> replacement, both UTF-8. Throws MalformedSource for a line
// that is neither a comment, empty, nor three tab-separated fields with code
// points where they belong.
std::map<std::string, std::string> buildMartianTable(std::string_view unihanVariants);

// The text of a Unihan file, decompressed when its name ends in ".bz2".
// Throws MissingSource when it cannot be read.
std::string readUnihanFile(const std::string& path);

}  // namespace zanvo::data

#endif  // ZANVO_TOOLS_DATA_MARTIAN_TABLE_H_
