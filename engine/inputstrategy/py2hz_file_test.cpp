#include "engine/inputstrategy/py2hz_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/inputstrategy/text_characters.h"
#include "engine/testing/sqlite_fixture.h"
#include "engine/utils/plist_tool.h"

namespace zanvo {
namespace {

using Chars = std::vector<std::string>;

std::string xmlOf(const PlistDict& dict) {
  const PlistBytes bytes = getPlistTool()->writePlistToData(PlistValue(dict));
  return std::string(bytes.begin(), bytes.end());
}

// What the general reader makes of the same bytes, as a map.
Py2hzMap generalMap(const std::string& bytes) {
  Py2hzMap map;
  const PlistDict dict = getPlistTool()->readPlistDictFromData(PlistBytes(bytes.begin(), bytes.end()));
  for (const auto& [key, value] : dict) {
    if (!value.string()) continue;
    const std::vector<std::string_view> chars = splitCharacters(*value.string());
    map[key].assign(chars.begin(), chars.end());
  }
  return map;
}

class Py2hzFileTest : public ::testing::Test {
 protected:
  Py2hzMap readBytes(const std::string& bytes) {
    std::ofstream(folders.resourceFile("py2hz.plist"), std::ios::binary) << bytes;
    return readPy2hzResource("py2hz.plist");
  }
  testing::DataFolders folders;
};

// The form the build writes (libplist's XML) is scanned, and the scan reads
// what the general reader reads: keys with "-f", four-byte characters,
// blanks and line breaks inside a text, an empty text.
TEST_F(Py2hzFileTest, TheBuildsFormIsScannedWithTheGeneralReadersResult) {
  const PlistDict dict{{"a", "啊阿"}, {"a-f", "啊錒"}, {"ni", "你𠀀尼"}, {"sp", " a\n\tb "}, {"zz", ""}};
  const std::string xml = xmlOf(dict);
  const auto pairs = scanPlainTextDict(xml);
  ASSERT_TRUE(pairs.has_value()) << xml;
  EXPECT_EQ(pairs->size(), dict.size());
  const Py2hzMap map = readBytes(xml);
  EXPECT_EQ(map, generalMap(xml));
  EXPECT_EQ(map.at("ni"), (Chars{"你", "𠀀", "尼"}));
  EXPECT_EQ(map.at("sp"), (Chars{" ", "a", "\n", "\t", "b", " "}));
  EXPECT_TRUE(map.at("zz").empty());
}

// Every other form goes to the general reader: the result is the same as
// the general reader's, whether the form is valid or broken.
TEST_F(Py2hzFileTest, OtherFormsReadAsTheGeneralReaderReadsThem) {
  const std::string head =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
  const std::string tail = "</dict>\n</plist>\n";
  struct Case {
    const char* what;
    std::string bytes;
    bool scanned;
  };
  const std::vector<Case> cases = {
      {"an entity", head + "<key>a</key><string>&lt;阿&amp;</string>" + tail, false},
      {"a comment between entries", head + "<key>a</key><string>阿</string><!-- x --><key>b</key><string>不</string>" + tail, false},
      {"CDATA", head + "<key>a</key><string><![CDATA[阿]]></string>" + tail, false},
      {"an empty element", head + "<key>a</key><string/>" + tail, false},
      {"a number and a list beside a text",
       head + "<key>n</key><integer>7</integer><key>l</key><array><string>x</string></array><key>a</key><string>阿</string>" + tail,
       false},
      {"the same key twice (the later one holds)", head + "<key>a</key><string>阿</string><key>a</key><string>啊</string>" + tail, true},
      {"no prolog", "<plist version=\"1.0\"><dict><key>a</key><string>阿</string></dict></plist>", true},
      {"cut off inside a text", head + "<key>a</key><string>阿", false},
      {"cut off after an entry", head + "<key>a</key><string>阿</string>", false},
      {"text after the end", head + "<key>a</key><string>阿</string>" + tail + "x", false},
      {"a list at the root", "<plist version=\"1.0\"><array><string>阿</string></array></plist>", false},
      {"not a property list", "ni 你尼\n", false},
      {"nothing", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(scanPlainTextDict(c.bytes).has_value(), c.scanned);
    EXPECT_EQ(readBytes(c.bytes), generalMap(c.bytes));
  }
  // The later of two entries of a key holds, scanned or not.
  EXPECT_EQ(readBytes(cases[5].bytes).at("a"), Chars{"啊"});
  EXPECT_EQ(readBytes(cases[0].bytes).at("a"), (Chars{"<", "阿", "&"}));
}

TEST_F(Py2hzFileTest, AMissingFileIsEmpty) { EXPECT_TRUE(readPy2hzResource("py2hz.plist").empty()); }

}  // namespace
}  // namespace zanvo
