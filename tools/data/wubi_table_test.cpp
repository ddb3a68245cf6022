#include "tools/data/wubi_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tools/data/source_file.h"

namespace zanvo::data {
namespace {

TEST(WubiTableTest, SortsByCodeThenFrequency) {
  std::string yaml =
      "# Rime dictionary\n"
      "---\n"
      "name: wubi86\n"
      "columns:\n  - text\n  - code\n  - weight\n"
      "...\n"
      "\n"
      "工\ta\t99454797\taa\n"
      "#子\tb\t1477224451\n"
      "了\tb\t1477224452\tbn\n"
      "子\tbb\t450.5\n"
      "孑\tbb\t1000\n"
      "了\tb\t5\n"        // the same pair again
      "天下\n"            // a phrase whose code Rime derives
      "戋\tgggt\n";       // no weight
  EXPECT_EQ(convertRimeTable(yaml),
            "工\ta\t1\n"
            "了\tb\t1\n"
            "孑\tbb\t1\n"
            "子\tbb\t2\n"
            "戋\tgggt\t1\n");
}

TEST(WubiTableTest, BadLinesNameTheirNumber) {
  EXPECT_THROW(convertRimeTable("...\n工\tA\t1\n"), MalformedSource);
  try {
    convertRimeTable("...\n工\ta\t1\n工\taa\tmany\n");
    FAIL();
  } catch (const MalformedSource& e) {
    EXPECT_THAT(e.what(), ::testing::HasSubstr("line 3"));
  }
}

}  // namespace
}  // namespace zanvo::data
