#include "tools/data/source_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/testing/test_env.h"

namespace zanvo::data {
namespace {

TEST(SourceFileTest, MissingFileNamesItsSource) {
  zanvo::testing::ScratchDir dir;
  try {
    readSourceFile(dir.file("dict_sc.txt"), "Debian source package libime");
    FAIL() << "no error";
  } catch (const MissingSource& e) {
    EXPECT_THAT(e.what(), ::testing::HasSubstr("missing source: " + dir.file("dict_sc.txt")));
    EXPECT_THAT(e.what(), ::testing::HasSubstr("Debian source package libime"));
  }
}

TEST(SourceFileTest, LinesDropTheirTerminators) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\r\nb", {"a", "b"}},
      {"a\n\nb\n", {"a", "", "b"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines;
    size_t last = 0;
    forEachLine(c.text, [&](std::string_view line, size_t number) {
      lines.emplace_back(line);
      EXPECT_EQ(number, ++last);
    });
    EXPECT_EQ(lines, c.lines) << c.text;
  }
}

}  // namespace
}  // namespace zanvo::data
