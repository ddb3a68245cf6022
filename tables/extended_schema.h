// extended.db, the extended word lists the settings program imports and the
// engine reads (read-only, while ExtendedDict is on).
//
//   CellsInfo   one row per imported list:
//               "CellName" VARCHAR   the list's name (file name less ".txt")
//               "CellID" integer     the list's id, 0 ... 99 999 999, unique
//               "CellRowCount" INTEGER DEFAULT 0
//                                    the file's lines less its rejected ones
//   w2 ... w10  the words, one table per syllable count N:
//               "p1" ... "pN" int    the syllables as TEXT ("ni", "hao"); the
//                                    declared type is kept for the readers,
//                                    letters never convert to numbers
//               "Word" VARCHAR       the word
//               "Weight" double      REAL where the text reads as a number,
//                                    else the TEXT as given; lower first
//               "CellID" integer     the list the row belongs to
//   wN_index    over "p1" ... "pN", "Weight" desc; dropped during a bulk
//               write and rebuilt after it.
//
// Every column is NOT NULL. There are no keys: the importer keeps names and
// ids unique.
//
// Thread-safety: constants; any thread.
#ifndef ZANVO_TABLES_EXTENDED_SCHEMA_H_
#define ZANVO_TABLES_EXTENDED_SCHEMA_H_

#include <string>
#include <vector>

namespace zanvo::tables::extended_schema {

inline constexpr int kFirstWordTable = 2;
inline constexpr int kLastWordTable = 10;

// "w" + n.
std::string wordTable(int syllables);

// CellsInfo, then w2 ... w10, each CREATE TABLE IF NOT EXISTS.
const std::vector<std::string>& creationBatch();
// CREATE INDEX IF NOT EXISTS wN_index for N = 2 ... 10.
const std::vector<std::string>& indexBatch();
// "DROP INDEX wN_index;" for N = 2 ... 10.
const std::vector<std::string>& dropBatch();

// "insert into wN values (?,...,?)": the N syllables, word, weight, id.
std::string insertWord(int syllables);

}  // namespace zanvo::tables::extended_schema

#endif  // ZANVO_TABLES_EXTENDED_SCHEMA_H_
