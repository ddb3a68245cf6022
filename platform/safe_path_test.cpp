/*
 * Checks the path rules on spelling, on symbolic links in scratch folders, and the strict UTF-8
 * test that the path check relies on. pathInside is run with and without subfolders on the same
 * names, so a case shows which refusals depend on that flag. The link test changes the disk
 * between calls and expects the answers to follow the state at each call.
 */
#include "platform/safe_path.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "engine/testing/test_env.h"
#include "platform/utf8.h"

namespace zanvo {
namespace {

namespace fs = std::filesystem;

TEST(SafePathTest, NamesByTheirSpelling) {
  testing::ScratchDir dir;
  const std::string folder = dir.file("KeyMaps");
  // The names are std::string so that the last case can hold a NUL; its length of 3 is given
  // because a plain literal would end at the NUL.
  const struct {
    std::string name;
    bool flat;        // accepted without subfolders
    bool subfolders;  // accepted with them
  } cases[] = {
      {"x.txt", true, true},
      {"经典版 86 五笔.txt", true, true},
      {"a..b", true, true},
      {"..x", true, true},
      {".hidden", true, true},
      {"sub/x.plist", false, true},
      {"a/b/c", false, true},
      {"", false, false},
      {"/x", false, false},
      {"/etc/passwd", false, false},
      {"..", false, false},
      {".", false, false},
      {"../x", false, false},
      {"sub/../../x", false, false},
      {"sub/../x", false, false},
      {"./x", false, false},
      {"x/.", false, false},
      {"a//b", false, false},
      {"a/", false, false},
      {"a\tb", false, false},
      {"a\nb", false, false},
      {"a\x7f", false, false},
      {"a\xc2\x85", false, false},      // NEL, a C1 control
      {"a\xc2\xa0", true, true},        // no-break space is text
      {"\xff", false, false},           // not UTF-8
      {"\xc0\xaf", false, false},       // overlong "/"
      {"\xed\xa0\x80", false, false},   // a surrogate
      {std::string("a\0b", 3), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InsidePath flat = pathInside(folder, c.name, false);
    InsidePath deep = pathInside(folder, c.name, true);
    EXPECT_EQ(static_cast<bool>(flat), c.flat) << flat.error;
    EXPECT_EQ(static_cast<bool>(deep), c.subfolders) << deep.error;
    // An accepted path is the spelled join, and a refusal carries a reason and no path.
    if (deep) {
      EXPECT_EQ(deep.path, folder + "/" + c.name);
    } else {
      EXPECT_TRUE(deep.path.empty());
      EXPECT_FALSE(deep.error.empty());
    }
  }
  EXPECT_EQ(pathInside(folder + "/", "x", false).path, folder + "/x") << "one slash between";
}

TEST(SafePathTest, SymbolicLinksAreFollowed) {
  testing::ScratchDir dir;
  testing::ScratchDir outside;
  const fs::path folder = dir.path() / "Documents";
  fs::create_directories(folder / "inner");
  fs::create_symlink(outside.path(), folder / "away");
  fs::create_symlink(folder / "inner", folder / "near");
  // Both this link and "dangling" have no target yet; "x.txt" gets one later in the test.
  fs::create_symlink(outside.path() / "x.txt", folder / "x.txt");
  fs::create_symlink(outside.path() / "nothing", folder / "dangling");

  EXPECT_FALSE(pathInside(folder.string(), "away/x", true));
  EXPECT_FALSE(pathInside(folder.string(), "away", false));
  // Refused by the walk over the parts, as the link has no target.
  EXPECT_FALSE(pathInside(folder.string(), "x.txt", false)) << "a link to a missing file outside";
  testing::writeFile(outside.path() / "x.txt", "x");
  // Now the target exists, so the canonical path resolves to the outside folder and the comparison
  // refuses it.
  EXPECT_FALSE(pathInside(folder.string(), "x.txt", false)) << "a link to a file outside";
  EXPECT_FALSE(pathInside(folder.string(), "dangling/x", true));
  // "near" leads to "inner" in the same folder, so links as such are allowed; "x" itself need not
  // exist.
  EXPECT_TRUE(pathInside(folder.string(), "near/x", true));

  // The folder itself may be reached through a link.
  fs::create_symlink(folder, dir.path() / "linked");
  InsidePath viaLink = pathInside(dir.file("linked"), "inner/y", true);
  EXPECT_TRUE(viaLink) << viaLink.error;
  // The answer keeps the caller's spelling through "linked" although the check ran on the resolved
  // folder.
  EXPECT_EQ(viaLink.path, dir.file("linked") + "/inner/y");
}

TEST(SafePathTest, PlainRelativeNames) {
  // "KeyMaps/" passes here, while pathInside refuses a trailing "/" as an empty part.
  for (const char* name : {"a..b", ".hidden", "KeyMaps/", "KeyMaps/智能ABC.plist"}) {
    EXPECT_TRUE(isPlainRelativeName(name)) << name;
  }
  for (const char* name : {"", ".", "./x", "a/./b", "a/.", "/x", "..", "../x", "KeyMaps/../../x", "a/../b"}) {
    EXPECT_FALSE(isPlainRelativeName(name)) << name;
  }
}

TEST(Utf8Test, StrictForms) {
  // Includes U+FFFF and U+10FFFF, the last code points of the three-byte and four-byte forms.
  for (const char* text : {"", "abc", "中文", "\xf0\x9f\x98\x80", "\xef\xbf\xbf", "\xf4\x8f\xbf\xbf",
                           "aaaaaaaaaaaaaaaaaaaaaaaa中"}) {
    EXPECT_TRUE(isStrictUtf8(text)) << text;
  }
  // A lone continuation byte, overlong forms (C1 BF would be U+007F), the surrogate U+DFFF,
  // U+110000 just past the end, a lead byte that is not allowed, and sequences cut short.
  for (const char* text : {"\x80", "\xc1\xbf", "\xe0\x9f\xbf", "\xed\xbf\xbf", "\xf0\x8f\xbf\xbf",
                           "\xf4\x90\x80\x80", "\xf5\x80\x80\x80", "\xe4\xb8", "aaaaaaaaaaaaaaaa\xe4"}) {
    EXPECT_FALSE(isStrictUtf8(text)) << text;
  }
  // 1 + 3 + 4 bytes, but three characters.
  EXPECT_EQ(utf8Length("a中\xf0\x9f\x98\x80"), 3u);
}

}  // namespace
}  // namespace zanvo
