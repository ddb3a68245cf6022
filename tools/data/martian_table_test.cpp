#include "tools/data/martian_table.h"

#include <bzlib.h>

#include <cstdio>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "engine/testing/test_env.h"
#include "tools/data/source_file.h"

namespace zanvo::data {
namespace {

using zanvo::testing::ScratchDir;
using zanvo::testing::writeFile;

// Lines in the shape of Unihan_Variants.txt.
constexpr const char* kVariants =
    "# Unihan_Variants.txt\n"
    "\n"
    "U+4E07\tkSemanticVariant\tU+534D<kFenn U+842C<kLau,kMatthews\n"
    "U+4E07\tkTraditionalVariant\tU+4E07 U+842C\n"
    "U+540E\tkSimplifiedVariant\tU+540E\n"
    "U+540E\tkTraditionalVariant\tU+540E U+5F8C\n"
    "U+4F60\tkSpecializedSemanticVariant\tU+59B3 U+60A8\n"
    "U+4F60\tkZVariant\tU+4F31\n"
    "U+4E0A\tkTraditionalVariant\tU+4E0A\n"
    "U+20000\tkSemanticVariant\tU+4E00\n";

TEST(MartianTableTest, SemanticThenTraditionalThenZVariant) {
  std::map<std::string, std::string> table = buildMartianTable(kVariants);
  EXPECT_EQ(table, (std::map<std::string, std::string>{
                       {"万", "卍"},      // the first semantic variant wins
                       {"后", "後"},      // the character itself is skipped
                       {"你", "伱"},      // only a Z-variant
                       {"𠀀", "一"},      // beyond the Basic Multilingual Plane
                   }));
}

TEST(MartianTableTest, MalformedLinesAreRefused) {
  for (const char* line : {"U+4E07 kSemanticVariant U+534D\n", "U+4E07\tkSemanticVariant\tX+534D\n",
                           "4E07\tkSemanticVariant\tU+534D\n", "U+D800\tkZVariant\tU+4E00\n"}) {
    EXPECT_THROW(buildMartianTable(line), MalformedSource) << line;
  }
}

TEST(MartianTableTest, ReadsPlainAndBzip2Files) {
  ScratchDir dir;
  writeFile(dir.path() / "Unihan_Variants.txt", kVariants);
  EXPECT_EQ(readUnihanFile(dir.file("Unihan_Variants.txt")), kVariants);

  const std::string packed = dir.file("Unihan_Variants.txt.bz2");
  FILE* file = std::fopen(packed.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  int status = BZ_OK;
  BZFILE* bz = BZ2_bzWriteOpen(&status, file, 9, 0, 0);
  std::string text = kVariants;
  BZ2_bzWrite(&status, bz, text.data(), static_cast<int>(text.size()));
  BZ2_bzWriteClose(&status, bz, 0, nullptr, nullptr);
  std::fclose(file);
  EXPECT_EQ(readUnihanFile(packed), kVariants);

  writeFile(dir.path() / "cut.bz2", zanvo::testing::readFile(packed).substr(0, 40));
  EXPECT_THROW(readUnihanFile(dir.file("cut.bz2")), MissingSource);
  EXPECT_THROW(readUnihanFile(dir.file("absent.bz2")), MissingSource);
}

}  // namespace
}  // namespace zanvo::data
