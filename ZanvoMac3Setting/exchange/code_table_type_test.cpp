/*
 * Pins down the per-kind values, the two reverse lookups and the making of base names. The first
 * test walks one expected row per kind through the public functions, ending with the full download
 * path, which joins downloadBaseName to the kind's folder and suffix. The others feed in near-miss
 * raw values, texts that need replacing, and a name too long to keep whole.
 */
#include "ZanvoMac3Setting/exchange/code_table_type.h"

#include <gtest/gtest.h>

#include "platform/safe_path.h"

namespace zanvo::setting {
namespace {

struct KindCase {
  CodeTableType type;
  const char* raw;
  const char* tab;
  const char* share;
  const char* folder;
  bool rows;
  const char* downloaded;  // for B = 五笔-小明
};

TEST(CodeTableTypeTest, EverythingThatDependsOnTheKind) {
  // Same order as kCodeTableTypes, since the loop compares the two by index; a new kind needs a
  // row here at the matching place.
  const KindCase cases[] = {
      {CodeTableType::main, "MainCodeTables", "主码表", "分享一份主码表", "", true, "五笔-小明.txt"},
      {CodeTableType::assist, "AssistCodeTables", "词汇辅码", "分享一份辅码码表", "AssistCodes/", true,
       "AssistCodes/五笔-小明.txt"},
      {CodeTableType::rev, "MapRev", "按键映射", "分享一份按键提示表", "KeyMaps/", false,
       "KeyMaps/五笔-小明_rev.plist"},
      {CodeTableType::map, "KeyboardMaps", "双拼方案", "分享一份输入方案表", "KeyMaps/", false,
       "KeyMaps/五笔-小明.plist"},
      {CodeTableType::bootButton, "BootButtons", "点划引导", "分享一份点划引导配置", "BootButtons/", false,
       "BootButtons/五笔-小明.plist"},
      {CodeTableType::extended, "ExtendedTables", "扩展词库", "分享一份扩展词库表", "Extended/", true,
       "Extended/五笔-小明.txt"},
  };
  // ASSERT rather than EXPECT: the loop indexes both arrays with the same i, so unequal sizes must
  // end the test first.
  ASSERT_EQ(std::size(cases), kCodeTableTypes.size());
  for (size_t i = 0; i < std::size(cases); ++i) {
    const KindCase& c = cases[i];
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(kCodeTableTypes[i], c.type) << "tab order";
    EXPECT_EQ(rawValue(c.type), c.raw);
    EXPECT_EQ(codeTableTypeFromRawValue(c.raw), c.type);
    EXPECT_EQ(tabName(c.type), c.tab);
    EXPECT_EQ(codeTableTypeFromTabName(c.tab), c.type);
    EXPECT_EQ(shareTitle(c.type), c.share);
    EXPECT_EQ(documentSubfolder(c.type), c.folder);
    EXPECT_EQ(countsRows(c.type), c.rows);
    EXPECT_EQ(downloadedRelativePath(c.type, downloadBaseName("五笔", "小明")), c.downloaded);
  }
}

TEST(CodeTableTypeTest, OnlyTheExactRawValuesMakeAKind) {
  for (const char* raw : {"maprev", "MAPREV", "keyboardMaps", "MapRev ", " MapRev", "", "Backups", "主码表"}) {
    EXPECT_EQ(codeTableTypeFromRawValue(raw), std::nullopt) << raw;
  }
  EXPECT_EQ(codeTableTypeFromRawValue("MapRev"), CodeTableType::rev);
  EXPECT_EQ(codeTableTypeFromRawValue("KeyboardMaps"), CodeTableType::map);
  // The two lookups do not accept each other's names: a record type is no tab name, just as "主码表"
  // above is no raw value.
  EXPECT_EQ(codeTableTypeFromTabName("MainCodeTables"), std::nullopt);
}

// Names and nicknames come from any uploader; B must stay a plain name of
// one file in the kind's folder.
TEST(CodeTableTypeTest, TheBaseNameIsAPlainFileName) {
  const struct {
    // std::string, not const char*, so that the NUL case keeps its zero byte; its explicit length
    // 5 counts n, u, l, NUL and x.
    std::string name;
    std::string nick;
    std::string base;
  } cases[] = {
      {"小鹤", "小明", "小鹤-小明"},
      {"../../x", "y", ".._.._x-y"},
      {"a/b", "c/d", "a_b-c_d"},
      {"..", "", "..-"},
      {".", ".", ".-."},
      {"/x", "/", "_x-_"},
      {"tab\there", "new\nline", "tab_here-new_line"},
      {std::string("nul\0x", 5), "del\x7f", "nul_x-del_"},
      {"c1\xC2\x85", "ok", "c1_-ok"},             // NEL, a C1 control
      {"bad\xFF\xFE", "\xE4\xB8", "bad__-__"},     // not UTF-8
      {"\xC0\xAF", "x", "__-x"},                   // an overlong "/"
  };
  for (const auto& c : cases) {
    const std::string base = downloadBaseName(c.name, c.nick);
    EXPECT_EQ(base, c.base) << c.name;
    EXPECT_TRUE(isPlainRelativeName(base)) << base;
    EXPECT_EQ(base.find('/'), std::string::npos);
    EXPECT_NE(base, "..");
    EXPECT_NE(base, ".");
  }
}

TEST(CodeTableTypeTest, ALongBaseNameIsCutAtACharacter) {
  std::string name;
  for (int i = 0; i < 100; ++i) name += "词";  // 300 bytes
  const std::string base = downloadBaseName(name, "小明");
  EXPECT_LE(base.size(), kMaxBaseNameBytes);
  // Each "词" takes three bytes, so a cut inside one would leave a remainder. 66 of them give 198
  // bytes, and the "-" and nickname are never reached.
  EXPECT_EQ(base.size() % 3, 0u) << "whole characters only";
  EXPECT_EQ(base, name.substr(0, base.size()));
  // rev has the longest suffix, "_rev.plist" with 10 bytes, so even a base of 200 bytes makes a
  // name of only 210.
  EXPECT_LE(downloadedFileName(CodeTableType::rev, base).size(), 255u);
}

}  // namespace
}  // namespace zanvo::setting
