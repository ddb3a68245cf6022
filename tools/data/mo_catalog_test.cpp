#include "tools/data/mo_catalog.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <utility>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tools/data/source_file.h"

namespace zanvo::data {
namespace {

using namespace std::string_literals;  // "a\0b"s keeps the NUL
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A catalog of (original, translation) pairs in either byte order; the
// originals must come sorted, as msgfmt writes them.
std::string makeMo(const std::vector<std::pair<std::string, std::string>>& entries, bool bigEndian = false) {
  std::string out;
  auto put = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>(bigEndian ? v >> (8 * (3 - i)) : v >> (8 * i));
  };
  const auto n = static_cast<uint32_t>(entries.size());
  const uint32_t originals = 28, translations = originals + 8 * n;
  uint32_t offset = translations + 8 * n;
  put(0x950412de);
  put(0);
  put(n);
  put(originals);
  put(translations);
  put(0);
  put(0);
  std::string strings;
  for (int table = 0; table < 2; ++table) {
    for (const auto& [original, translation] : entries) {
      const std::string& s = table == 0 ? original : translation;
      put(static_cast<uint32_t>(s.size()));
      put(offset);
      offset += static_cast<uint32_t>(s.size()) + 1;
      strings += s;
      strings += '\0';
    }
  }
  return out + strings;
}

const std::string kHeader = "Project-Id-Version: x\nContent-Type: text/plain; charset=UTF-8\n";

TEST(MoCatalogTest, ReadsTranslationsAndPluralFormsInEitherByteOrder) {
  for (bool bigEndian : {false, true}) {
    const std::string mo = makeMo({{"", kHeader},
                                   {"File", "文件"},
                                   {"one file\0%d files"s, "%d 个文件\0%d 个文件们"s},
                                   {"untranslated", ""}},
                                  bigEndian);
    EXPECT_THAT(readMoTranslations(mo, "t.mo"), ElementsAre("文件", "%d 个文件", "%d 个文件们")) << bigEndian;
  }
}

TEST(MoCatalogTest, RefusesBrokenCatalogsAndOtherCharsets) {
  std::string truncated = makeMo({{"", kHeader}, {"File", "文件"}});
  truncated.resize(truncated.size() - 4);
  std::string wrongMagic = makeMo({{"File", "文件"}});
  wrongMagic[0] = 'x';
  const struct {
    std::string bytes;
    const char* message;
  } cases[] = {
      {"short", "shorter than its header"},
      {wrongMagic, "wrong magic number"},
      {truncated, "outside the file"},
      {makeMo({{"", "Content-Type: text/plain; charset=GB2312\n"}, {"File", "x"}}), "charset gb2312"},
  };
  for (const auto& c : cases) {
    try {
      readMoTranslations(c.bytes, "t.mo");
      ADD_FAILURE() << c.message;
    } catch (const MalformedSource& e) {
      EXPECT_THAT(e.what(), HasSubstr("t.mo"));
      EXPECT_THAT(e.what(), HasSubstr(c.message));
    }
  }
}

TEST(MoCatalogTest, FolderReadsEveryCatalogInPathOrder) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(std::getenv("ZANVO_TEST_TMPDIR") ? std::getenv("ZANVO_TEST_TMPDIR") : "/tmp") /
                       "mo_catalog_test";
  fs::remove_all(dir);
  fs::create_directories(dir / "b");
  fs::create_directories(dir / "a");
  std::ofstream(dir / "b" / "x.mo", std::ios::binary) << makeMo({{"", kHeader}, {"Open", "打开"}});
  std::ofstream(dir / "a" / "y.mo", std::ios::binary) << makeMo({{"Close", "关闭"}});
  std::ofstream(dir / "a" / "notes.txt") << "not a catalog";
  EXPECT_THAT(readMoFolder(dir.string(), "test"), ElementsAre("关闭", "打开"));
  EXPECT_THROW(readMoFolder((dir / "missing").string(), "test"), MissingSource);
  fs::create_directories(dir / "empty");
  EXPECT_THROW(readMoFolder((dir / "empty").string(), "test"), MalformedSource);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zanvo::data
