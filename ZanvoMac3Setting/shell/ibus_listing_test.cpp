/*
 * Checks the path lookups against small file trees built in temporary folders, and the not-listed
 * advice against the commands it must contain. No IBus daemon or ibus program is needed, since the
 * asynchronous query is not exercised here.
 */
#include "ZanvoMac3Setting/shell/ibus_listing.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QTemporaryDir>

namespace zanvo::setting {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(IBusListingTest, TheComponentFileComesFromTheInstallManifest) {
  struct Case {
    const char* manifest;
    std::string expected;  // relative to the prefix unless absolute
  };
  // One case each for a path inside the prefix, an absolute path outside it, and a manifest that
  // names no component file.
  const Case cases[] = {
      {"lib/zanvo/install-manifest.txt\nbin/ZanvoMac3\nshare/ibus/component/zanvomac3.xml\n",
       "share/ibus/component/zanvomac3.xml"},
      {"lib/zanvo/install-manifest.txt\n/usr/share/ibus/component/zanvomac3.xml\n",
       "/usr/share/ibus/component/zanvomac3.xml"},
      {"lib/zanvo/install-manifest.txt\nbin/ZanvoMac3\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.manifest);
    // A fresh prefix for each case, so that no manifest is left over from the case before.
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    const fs::path root = prefix.path().toStdString();
    fs::create_directories(root / "lib/zanvo");
    std::ofstream(root / "lib/zanvo/install-manifest.txt") << c.manifest;
    // Mirrors the rule under test: empty and absolute expectations stand as they are, and a
    // relative one is joined to the temporary prefix.
    const std::string expected =
        c.expected.empty() || c.expected[0] == '/' ? c.expected : (root / c.expected).string();
    EXPECT_EQ(installedComponentFile((root / "lib/zanvo").string()), expected);
  }
  EXPECT_EQ(installedComponentFile("/nonexistent/lib/zanvo"), "") << "a build tree has no manifest";
}

TEST(IBusListingTest, ABuildTreeIsKnownByItsCacheAndItsInputMethod) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const fs::path root = folder.path().toStdString();
  struct Case {
    std::vector<const char*> files;
    bool build;
  };
  // Both files are required, so each is also left out in turn, and then both together.
  const Case cases[] = {
      {{"CMakeCache.txt", "ZanvoMac3/ZanvoMac3"}, true},
      {{"ZanvoMac3/ZanvoMac3"}, false},
      {{"CMakeCache.txt"}, false},
      {{}, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Numbered folders 0 to 3 keep the cases apart under one temporary root.
    const fs::path build = root / std::to_string(n++);
    fs::create_directories(build / "ZanvoMac3Setting");
    // Made in every case, because an ofstream creates no folders and would otherwise silently
    // write nothing.
    fs::create_directories(build / "ZanvoMac3");
    for (const char* file : c.files) std::ofstream(build / file) << "x";
    SCOPED_TRACE(build.string());
    EXPECT_EQ(builtInputMethod((build / "ZanvoMac3Setting").string()),
              c.build ? (build / "ZanvoMac3/ZanvoMac3").string() : "");
  }
  // An install: <prefix>/lib/zanvo holds both programs, no cache.
  fs::create_directories(root / "prefix/lib/zanvo");
  // Here the parent of the program folder is prefix/lib, which has neither CMakeCache.txt nor
  // ZanvoMac3/ZanvoMac3, so the result is empty.
  std::ofstream(root / "prefix/lib/zanvo/ZanvoMac3") << "x";
  EXPECT_EQ(builtInputMethod((root / "prefix/lib/zanvo").string()), "");
}

TEST(IBusListingTest, TheAdviceNamesWhatBringsTheEngineBack) {
  const std::string own = "/usr/share/ibus/component";
  // An install of the user's own: the cache written again with both folders.
  const std::string mine = notListedAdvice("/home/u/.local/share/ibus/component/zanvomac3.xml", own).toStdString();
  // Fixes the order of the two folders, IBus's own first, and the line break that lets the user
  // paste both commands.
  EXPECT_THAT(mine, HasSubstr("env IBUS_COMPONENT_PATH=/usr/share/ibus/component:/home/u/.local/share/ibus/component "
                              "ibus write-cache\nibus restart"));
  EXPECT_THAT(mine, HasSubstr("sway"));
  // In IBus's own folder the variable plays no part.
  const std::string everyone = notListedAdvice("/usr/share/ibus/component/zanvomac3.xml", own).toStdString();
  EXPECT_THAT(everyone, HasSubstr("“ibus write-cache”和“ibus restart”"));
  // Guards the split between the two texts: setting the variable would be needless advice when the
  // file already lies in IBus's own folder.
  EXPECT_THAT(everyone, Not(HasSubstr("IBUS_COMPONENT_PATH")));
  // With no component file known, the advice must still name the command that rebuilds the cache.
  EXPECT_THAT(notListedAdvice("", own).toStdString(), HasSubstr("ibus write-cache"));
}

}  // namespace
}  // namespace zanvo::setting
