// The translations of a GNU gettext message catalog (.mo file).
//
// Format (all integers 32-bit, in the byte order the magic number shows):
//   0   magic 0x950412de
//   4   revision (major part 0 or 1)
//   8   N, the number of strings
//   12  O, offset of the table of original strings
//   16  T, offset of the table of translations
// Each table holds N (length, offset) pairs of 8 bytes; a string lies at its
// offset, `length` bytes long, and may hold several plural forms separated by
// NUL bytes. The translation of the empty original is the catalog's header,
// whose "Content-Type: ...; charset=X" line names the encoding.
#ifndef ZANVO_TOOLS_DATA_MO_CATALOG_H_
#define ZANVO_TOOLS_DATA_MO_CATALOG_H_

#include <string>
#include <string_view>
#include <vector>

namespace zanvo::data {

// Every translated text of the catalog `bytes`, plural forms apart, header
// and empty translations left out, in the catalog's order. Fails with
// MalformedSource (naming `name`) for a wrong magic number, an unknown
// revision, a table or string outside the file, or a charset other than
// UTF-8 (or none: gettext then assumes ASCII, a subset).
std::vector<std::string> readMoTranslations(std::string_view bytes, const std::string& name);

// The translations of every file ending in ".mo" under `dir` (recursively),
// files in byte order of their paths. A missing folder is a MissingSource
// naming `source`; a folder without catalogs is a MalformedSource.
std::vector<std::string> readMoFolder(const std::string& dir, const std::string& source);

}  // namespace zanvo::data

#endif  // ZANVO_TOOLS_DATA_MO_CATALOG_H_
