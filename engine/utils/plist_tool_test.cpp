/*
 * Tests the property-list tool and the two parse functions from outside, feeding them fixture
 * files, XML assembled in place and a binary list built byte by byte. Reading tests compare whole
 * trees and, where it matters, the kind of each value, and they pin down which inputs give an
 * empty result and which give none. Writing tests read the output back, then check the file on
 * disk: its permissions, leftover temporary files and the old content after a failed write. Files
 * that tests create live in a scratch folder of their own.
 */
#include "engine/utils/plist_tool.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "engine/testing/scoped_env.h"
#include "engine/testing/test_env.h"
#include "engine/utils/resource_locator.h"

namespace zanvo {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::ScopedEnv;
using testing::ScratchDir;
using testing::sourcePath;
using testing::writeFile;

PlistBytes toBytes(std::string_view text) { return PlistBytes(text.begin(), text.end()); }

// Wraps `body` in the XML header and the plist element. The body goes in unescaped and unchecked,
// so tests can pass broken markup on purpose.
std::string xmlPlist(std::string_view body) {
  return std::string(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n") +
         std::string(body) + "\n</plist>\n";
}

// The content of testdata/sample.plist and of its binary twin.
PlistDict sampleContent() {
  // Dates read as seconds since 1970, so "date" at 10.0 is ten seconds into 1970, which a property
  // list stores as -978307190 seconds from 2001.
  return PlistDict{
      {"yes", true},
      {"no", false},
      {"int", int64_t{5}},
      {"negative", int64_t{-42}},
      {"wide", int64_t{4294967296}},
      {"min", std::numeric_limits<int64_t>::min()},
      {"real", 1.5},
      {"date", 10.0},
      {"text", "汉字 & <tag>"},
      {"data", PlistBytes{0x00, 0x01, 0xFE, 0xFF}},
      {"empty", PlistBytes{}},
      {"nested",
       PlistDict{
           {"list", PlistArray{int64_t{1}, "two", PlistArray{3.25}}},
           {"map", PlistDict{{"k", "v"}}},
       }},
  };
}

class PlistFixtureTest : public ::testing::TestWithParam<const char*> {};

TEST_P(PlistFixtureTest, ReadsEveryElementKind) {
  std::string path = sourcePath(std::string("engine/utils/testdata/") + GetParam()).string();
  auto tool = getPlistTool();
  PlistDict fromPath = tool->readPlistDict(path);
  PlistDict fromData = tool->readPlistDictFromData(toBytes(readFile(path)));
  EXPECT_EQ(fromPath, fromData);

  // The binary twin carries one more date, with a fraction of a second.
  if (auto it = fromPath.find("precise"); it != fromPath.end()) {
    EXPECT_EQ(it->second.kind(), PlistValue::Kind::Double);
    // A quarter second after the start of 2001: 0 + 250000 / 1e6 + 978307200.
    EXPECT_DOUBLE_EQ(*it->second.real(), 978307200.25);
    fromPath.erase(it);
  }
  PlistDict want = sampleContent();
  EXPECT_EQ(fromPath, want);
  // Kinds are compared on their own, so that an integer read as a real, say, is caught whatever
  // value equality makes of it.
  for (const auto& [key, value] : want) {
    ASSERT_TRUE(fromPath.contains(key)) << key;
    EXPECT_EQ(fromPath.at(key).kind(), value.kind()) << key;
  }
  EXPECT_TRUE(tool->readPlistArray(path).empty()) << "a map root is no list";
}

INSTANTIATE_TEST_SUITE_P(XmlAndBinary, PlistFixtureTest,
                         ::testing::Values("sample.plist", "sample.bplist"));

TEST(PlistToolTest, RootOfTheOtherKindGivesTheEmptyResult) {
  ScratchDir dir;
  auto tool = getPlistTool();
  std::string arrayRoot = xmlPlist("<array><string>a</string><integer>-7</integer></array>");
  std::string stringRoot = xmlPlist("<string>alone</string>");
  writeFile(dir.path() / "array.plist", arrayRoot);
  writeFile(dir.path() / "string.plist", stringRoot);

  EXPECT_TRUE(tool->readPlistDict(dir.file("array.plist")).empty());
  EXPECT_EQ(tool->readPlistArray(dir.file("array.plist")), (PlistArray{"a", int64_t{-7}}));
  EXPECT_TRUE(tool->readPlistDictFromData(toBytes(arrayRoot)).empty());
  EXPECT_EQ(tool->readPlistArrayFromData(toBytes(arrayRoot)).size(), 2u);

  EXPECT_TRUE(tool->readPlistDict(dir.file("string.plist")).empty());
  EXPECT_TRUE(tool->readPlistArray(dir.file("string.plist")).empty());
  EXPECT_TRUE(tool->readPlistDictFromData(toBytes(stringRoot)).empty());
  EXPECT_TRUE(tool->readPlistArrayFromData(toBytes(stringRoot)).empty());
}

TEST(PlistToolTest, UnreadableInputGivesTheEmptyResult) {
  ScratchDir dir;
  auto tool = getPlistTool();
  std::string binary = readFile(sourcePath("engine/utils/testdata/sample.bplist"));
  // The XML header and plist tag take 61 characters, so cutting at 70 leaves "<dict><ke", a tag
  // broken off in the middle. The bare magic is 8 bytes, shorter than the 40 of header plus
  // trailer, so the NUL scan passes it on and libplist has to refuse it.
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"text", "this is no property list"},
      {"cut-xml", xmlPlist("<dict><key>a</key><string>b</string>").substr(0, 70)},
      {"cut-binary", binary.substr(0, binary.size() / 2)},
      {"binary-magic-only", "bplist00"},
  };
  for (const Case& c : cases) {
    writeFile(dir.path() / c.name, c.bytes);
    EXPECT_TRUE(tool->readPlistDict(dir.file(c.name)).empty()) << c.name;
    EXPECT_TRUE(tool->readPlistArray(dir.file(c.name)).empty()) << c.name;
    EXPECT_TRUE(tool->readPlistDictFromData(toBytes(c.bytes)).empty()) << c.name;
    EXPECT_TRUE(tool->readPlistArrayFromData(toBytes(c.bytes)).empty()) << c.name;
  }
  EXPECT_TRUE(tool->readPlistDict(dir.file("missing.plist")).empty());
  // Opening a folder for reading succeeds; it is the read that fails, and the path read turns that
  // into the empty result.
  EXPECT_TRUE(tool->readPlistDict(dir.path().string()).empty()) << "a folder";

  // Nesting far beyond any real property list is refused, not recursed into.
  std::string deep;
  // The conversion throws once the depth passes 512, which the parser reports as no property list.
  // The 100 levels further down stay below that limit and must still read.
  for (int i = 0; i < 100000; ++i) deep += "<array>";
  for (int i = 0; i < 100000; ++i) deep += "</array>";
  EXPECT_TRUE(tool->readPlistArrayFromData(toBytes(xmlPlist(deep))).empty());
  std::string nested = "<string>x</string>";
  for (int i = 0; i < 100; ++i) nested = "<array>" + nested + "</array>";
  EXPECT_EQ(tool->readPlistArrayFromData(toBytes(xmlPlist(nested))).size(), 1u);
}

TEST(PlistToolTest, ParseTellsAnEmptyRootFromNone) {
  std::string binary = readFile(sourcePath("engine/utils/testdata/sample.bplist"));
  // Comparing an optional with a dictionary fails when the optional is empty, so this proves that
  // a root was found and that it has no entries.
  EXPECT_EQ(parsePlistDict(toBytes(xmlPlist("<dict/>"))), PlistDict{});
  EXPECT_EQ(parsePlistDict(toBytes(xmlPlist("<dict><key>a</key><string>b</string></dict>"))),
            (PlistDict{{"a", "b"}}));
  EXPECT_TRUE(parsePlistDict(toBytes(binary)).has_value());
  for (const std::string& bytes : {std::string(), std::string("no property list"), xmlPlist("<array/>"),
                                   xmlPlist("<string>alone</string>"), binary.substr(0, binary.size() / 2)}) {
    EXPECT_FALSE(parsePlistDict(toBytes(bytes)).has_value()) << bytes;
  }
  EXPECT_EQ(parsePlistArray(toBytes(xmlPlist("<array/>"))), PlistArray{});
  EXPECT_EQ(parsePlistArray(toBytes(xmlPlist("<array><string>a</string></array>"))), (PlistArray{"a"}));
  EXPECT_FALSE(parsePlistArray(toBytes(xmlPlist("<dict/>"))).has_value());
  EXPECT_FALSE(parsePlistArray(toBytes("")).has_value());
}

// A binary list {key: "x"} with a two-byte ASCII key, or the same with the
// key's text as a two-unit UTF-16 string.
std::string binaryDictWithKey(char first, char second, bool utf16 = false) {
  // The dictionary sits at offset 8 and its key at 11. An ASCII key takes 3 bytes, which puts the
  // value at 14 and the offset table at 16; a UTF-16 key takes 5, moving them to 16 and 18. With
  // the 3 table bytes and the trailer, the whole is 51 or 53 bytes.
  std::string out = "bplist00";
  out += std::string("\xd1\x01\x02", 3);  // dict: key object 1, value object 2
  const size_t keyAt = out.size();
  if (utf16) {
    // The explicit length keeps the zero high byte of the first unit; without it the literal would
    // end at the marker.
    out += std::string("\x62\x00", 2) + first + std::string(1, '\0') + second;
  } else {
    out += std::string("\x52", 1) + first + second;
  }
  const size_t valueAt = out.size();
  // The hex escape stops before x, which is no hex digit: marker 0x51, then the one-character
  // text.
  out += "\x51x";
  const size_t table = out.size();
  out += static_cast<char>(8);
  out += static_cast<char>(keyAt);
  out += static_cast<char>(valueAt);
  // Counts and offsets in the trailer are 8-byte big-endian numbers, so for values below 256
  // setting the last byte is enough. The root object's index stays 0, which is the dictionary.
  std::string trailer(32, '\0');
  trailer[6] = 1;   // offset width
  trailer[7] = 1;   // object reference width
  trailer[15] = 3;  // objects
  trailer[31] = static_cast<char>(table);
  return out + trailer;
}

// libplist stops the process on a text with a NUL inside when it hands the
// text over: such a file is no property list.
TEST(PlistToolTest, BinaryTextsWithANulAreNoPropertyList) {
  // These two reads show that the builder's layout is valid, so the refusals below come from the
  // NUL alone.
  EXPECT_EQ(parsePlistDict(toBytes(binaryDictWithKey('a', 'b'))), (PlistDict{{"ab", "x"}}));
  EXPECT_EQ(parsePlistDict(toBytes(binaryDictWithKey('a', 'b', true))), (PlistDict{{"ab", "x"}}));
  EXPECT_FALSE(parsePlistDict(toBytes(binaryDictWithKey('a', '\0'))).has_value());
  // In UTF-16 only a unit with both bytes zero is a NUL. The plain "ab" above also holds zero
  // bytes, as 00 61 00 62, and has to pass.
  EXPECT_FALSE(parsePlistDict(toBytes(binaryDictWithKey('\0', 'b', true))).has_value());
  EXPECT_EQ(getPlistTool()->readPlistDictFromData(toBytes(binaryDictWithKey('a', '\0'))), PlistDict{});
}

TEST(PlistToolTest, BundleReadsStripOnlyALowerCaseExtension) {
  ScratchDir dir;
  ScopedEnv env(ResourceLocator::kEnvVariable, dir.path().string());
  auto tool = getPlistTool();
  writeFile(dir.path() / "py2hz.plist", xmlPlist("<dict><key>a</key><string>阿</string></dict>"));
  writeFile(dir.path() / "list.plist", xmlPlist("<array><true/></array>"));

  PlistDict want{{"a", "阿"}};
  EXPECT_EQ(tool->readPlistDictFromBundle(PlistNames::kPy2hz), want);
  EXPECT_EQ(tool->readPlistDictFromBundle("py2hz"), want);
  EXPECT_TRUE(tool->readPlistDictFromBundle("py2hz.PLIST").empty());
  EXPECT_TRUE(tool->readPlistDictFromBundle("absent.plist").empty());
  EXPECT_TRUE(tool->readPlistDictFromBundle("list").empty());
  EXPECT_EQ(tool->readPlistArrayFromBundle("list.plist"), PlistArray{true});

  // "X.PLIST" keeps its extension and is looked up as "X.PLIST.plist".
  writeFile(dir.path() / "py2hz.PLIST.plist", xmlPlist("<dict><key>b</key><true/></dict>"));
  EXPECT_EQ(tool->readPlistDictFromBundle("py2hz.PLIST"), (PlistDict{{"b", true}}));
}

TEST(PlistToolTest, WriteThenReadKeepsEveryKind) {
  auto tool = getPlistTool();
  // Integers and reals are given in the wide kinds, int64 and double, because reading produces
  // only those; narrower ones would come back as another kind.
  PlistDict original{
      {"text", "a < b & \"c\" 中"},
      {"bool", false},
      {"ints", PlistArray{int64_t{0}, int64_t{-1}, int64_t{-42}, std::numeric_limits<int64_t>::min(),
                          std::numeric_limits<int64_t>::max(), int64_t{4294967296}}},
      {"reals", PlistArray{1.5, -0.1, 1e300, 0.0}},
      {"bytes", PlistBytes{0, 1, 2, 255}},
      {"noBytes", PlistBytes{}},
      {"nested", PlistDict{{"list", PlistArray{PlistDict{}, PlistArray{}, "x"}}}},
      {"", "empty key"},
  };
  PlistBytes xml = tool->writePlistToData(original);
  std::string text(xml.begin(), xml.end());
  EXPECT_TRUE(text.starts_with("<?xml")) << text;
  EXPECT_NE(text.find("<plist version=\"1.0\">"), std::string::npos);
  EXPECT_EQ(tool->readPlistDictFromData(xml), original);
}

TEST(PlistToolTest, WritingWidensAndSkipsValuesWithoutAForm) {
  auto tool = getPlistTool();
  PlistDict written{
      {"int32", int32_t{-7}},
      {"float", 1.5f},
      {"absent", PlistValue()},
      {"set", PlistValue::Unsupported{"a set"}},
      {"list", PlistArray{PlistValue(), int32_t{3}, PlistValue::Unsupported{"date"}, "x"}},
  };
  // A dictionary entry without a form loses its key, and a list closes the gap: of four elements
  // two remain, and the 3 moves from index 1 to index 0. Widening keeps the sign, so -7 survives
  // the trip through an unsigned 64-bit node.
  PlistDict back = tool->readPlistDictFromData(tool->writePlistToData(written));
  PlistDict want{{"int32", int64_t{-7}}, {"float", 1.5}, {"list", PlistArray{int64_t{3}, "x"}}};
  EXPECT_EQ(back, want);
  EXPECT_EQ(back.at("int32").kind(), PlistValue::Kind::Int64);
  EXPECT_EQ(back.at("float").kind(), PlistValue::Kind::Double);

  PlistBytes empty = tool->writePlistToData(PlistDict{});
  EXPECT_NE(std::string(empty.begin(), empty.end()).find("<dict/>"), std::string::npos);
  EXPECT_TRUE(tool->readPlistDictFromData(empty).empty());
}

TEST(PlistToolTest, WritingErrors) {
  auto tool = getPlistTool();
  for (const PlistValue& root : {PlistValue(), PlistValue(PlistValue::Unsupported{"a set"})}) {
    try {
      tool->writePlistToData(root);
      ADD_FAILURE() << "no error";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "Cannot convert object to plist");
    }
    ScratchDir dir;
    // The tree is serialized before the file is touched, so a bad root throws without creating
    // anything at the path.
    EXPECT_THROW(tool->writePlist(dir.file("x.plist"), root), std::invalid_argument);
    EXPECT_FALSE(fs::exists(dir.file("x.plist")));
  }
  // A NUL inside a text would be cut off silently.
  for (const PlistValue& root :
       {PlistValue(std::string("a\0b", 3)), PlistValue(PlistDict{{std::string("k\0", 2), "v"}})}) {
    try {
      tool->writePlistToData(root);
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Failed to serialize plist");
    }
  }
}

TEST(PlistToolTest, WritePlistReplacesTheFile) {
  ScratchDir dir;
  auto tool = getPlistTool();
  std::string path = dir.file("config.plist");
  ASSERT_TRUE(tool->writePlist(path, PlistDict{{"v", int64_t{1}}}));
  ::chmod(path.c_str(), 0640);
  // The second write puts a new file in place of the old one, so 0640 survives only because the
  // mode is copied before the rename.
  ASSERT_TRUE(tool->writePlist(path, PlistDict{{"v", int64_t{-2}}}));
  EXPECT_EQ(tool->readPlistDict(path), (PlistDict{{"v", int64_t{-2}}}));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "the old file's permissions are kept";
  // The temporary name starts with a dot, but directory iteration lists such names too, so a
  // leftover would be counted.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
      << "no temporary file is left behind";
}

TEST(PlistToolTest, FailedWriteIsReportedAndKeepsTheOldFile) {
  ScratchDir dir;
  auto tool = getPlistTool();
  EXPECT_FALSE(tool->writePlist(dir.file("missing/x.plist"), PlistDict{}));
  EXPECT_FALSE(fs::exists(dir.file("missing")));
  fs::create_directory(dir.path() / "folder");
  // Here the temporary file can be created beside the folder; the rename over a directory is what
  // fails.
  EXPECT_FALSE(tool->writePlist(dir.file("folder"), PlistDict{}));
  EXPECT_TRUE(fs::is_directory(dir.path() / "folder"));

  // A write that fails half-way (the file-size limit stands in for a full
  // disk) leaves the previous file as it was.
  std::string path = dir.file("config.plist");
  ASSERT_TRUE(tool->writePlist(path, PlistDict{{"old", true}}));
  std::string before = readFile(path);
  // As base64 these 65536 bytes take over 87000 characters, far beyond the 4096-byte limit set
  // below.
  PlistDict large{{"big", PlistBytes(64 * 1024, 7)}};
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Passing the file-size limit raises SIGXFSZ, which ends the process by default. Ignored, it
  // lets write() fail with an error that the tool can report.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is kept and checked later, because the limit covers the whole process and has to be
  // lifted before anything else writes a file.
  bool written = tool->writePlist(path, large);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(written);
  EXPECT_EQ(readFile(path), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2)
      << "only the old file and the folder remain";
}

}  // namespace
}  // namespace zanvo
