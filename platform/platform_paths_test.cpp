/*
 * Checks the folder choices with made-up environments, so the results do not hang on the variables
 * of the machine running them. One test walks a table of variables, the other puts a
 * user-dirs.dirs file in a scratch folder and names that folder as XDG_CONFIG_HOME.
 */
#include "platform/platform_paths.h"

#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "engine/testing/test_env.h"

namespace zanvo {
namespace {

PlatformPaths::EnvLookup envOf(std::map<std::string, std::string> vars) {
  // Captures the map by value, because the returned function outlives the parameter.
  return [vars](const std::string& name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(PlatformPathsTest, FromEnvironment) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    std::string dataHome;
    std::string documents;
  };
  // Cases without XDG_DOCUMENTS_DIR, or with a relative one, go on to look for
  // /home/u/.config/user-dirs.dirs and reach "/home/u/Documents" when it gives nothing.
  const Case cases[] = {
      {"defaults", {{"HOME", "/home/u"}}, "/home/u/.local/share", "/home/u/Documents"},
      {"XDG variables", {{"HOME", "/home/u"}, {"XDG_DATA_HOME", "/d"}, {"XDG_DOCUMENTS_DIR", "/docs"}}, "/d", "/docs"},
      {"relative values are ignored",
       {{"HOME", "/home/u"}, {"XDG_DATA_HOME", "rel"}, {"XDG_DOCUMENTS_DIR", "docs"}},
       "/home/u/.local/share",
       "/home/u/Documents"},
      {"empty values are ignored", {{"HOME", "/home/u"}, {"XDG_DATA_HOME", ""}}, "/home/u/.local/share",
       "/home/u/Documents"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlatformPaths paths = PlatformPaths::fromEnvironment(envOf(c.env));
    EXPECT_EQ(paths.dataHome, c.dataHome);
    EXPECT_EQ(paths.documentsDir, c.documents);
  }
  EXPECT_EQ((PlatformPaths{"/d", "/x"}.dataFolder()), "/d/ZanvoMac3/");
}

TEST(PlatformPathsTest, DocumentsFromUserDirs) {
  testing::ScratchDir dir;
  testing::writeFile(dir.path() / "user-dirs.dirs",
                     "# written by xdg-user-dirs-update\n"
                     "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                     "XDG_DOCUMENTS_DIR=\"$HOME/文档\"\n");
  // The comment line and the desktop entry do not start with the wanted prefix, so the third line
  // decides.
  auto paths = PlatformPaths::fromEnvironment(envOf({{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", dir.path().string()}}));
  EXPECT_EQ(paths.documentsDir, "/home/u/文档");

  testing::writeFile(dir.path() / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n");
  // Each call reads the file anew, so the new contents show at once; an absolute value is taken
  // without the home in front.
  paths = PlatformPaths::fromEnvironment(envOf({{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", dir.path().string()}}));
  EXPECT_EQ(paths.documentsDir, "/srv/docs");
}

}  // namespace
}  // namespace zanvo
