#include "engine/utils/resource_locator.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "engine/testing/scoped_env.h"
#include "engine/testing/test_env.h"

namespace zanvo {
namespace {

using testing::ScopedEnv;
using testing::ScratchDir;
using testing::writeFile;

TEST(ResourceLocatorTest, FolderPrecedence) {
  ScratchDir host;
  ScratchDir env;
  ResourceLocator::setResourceDir("");
  {
    ScopedEnv unset(ResourceLocator::kEnvVariable, std::nullopt);
    EXPECT_EQ(ResourceLocator::resourceDir(), std::string(ZANVO_BUILD_DIR) + "/resources");
    ResourceLocator::setResourceDir(host.path().string());
    EXPECT_EQ(ResourceLocator::resourceDir(), host.path().string());
  }
  {
    ScopedEnv empty(ResourceLocator::kEnvVariable, "");
    EXPECT_EQ(ResourceLocator::resourceDir(), host.path().string()) << "an empty variable is unset";
  }
  {
    ScopedEnv set(ResourceLocator::kEnvVariable, env.path().string());
    EXPECT_EQ(ResourceLocator::resourceDir(), env.path().string());
  }
  ResourceLocator::setResourceDir("");
}

// The build tree mirrors an installation: the folders are found from the
// library's place, build/lib/zanvo.
TEST(ResourceLocatorTest, TheBuildTreeIsLaidOutAsAnInstallation) {
  ScopedEnv unset(ResourceLocator::kEnvVariable, std::nullopt);
  EXPECT_EQ(ResourceLocator::programDir(), std::string(ZANVO_BUILD_DIR) + "/lib/zanvo");
  EXPECT_TRUE(ResourceLocator::haveResources());
  EXPECT_TRUE(std::filesystem::is_regular_file(ResourceLocator::documentDir() + "/README.md"));
  ScratchDir empty;
  ScopedEnv elsewhere(ResourceLocator::kEnvVariable, empty.path().string());
  EXPECT_FALSE(ResourceLocator::haveResources());
}

TEST(ResourceLocatorTest, PathForResource) {
  ScratchDir dir;
  ScopedEnv env(ResourceLocator::kEnvVariable, dir.path().string());
  writeFile(dir.path() / "zvo.binlm", "x");
  writeFile(dir.path() / "zvo.vocab.bin", "x");
  writeFile(dir.path() / "README", "x");
  std::filesystem::create_directory(dir.path() / "folder.plist");
  std::filesystem::create_directory(dir.path() / "sub");
  writeFile(dir.path() / "sub" / "inner.plist", "x");

  EXPECT_EQ(ResourceLocator::pathForResource("zvo", "binlm"), dir.file("zvo.binlm"));
  EXPECT_EQ(ResourceLocator::pathForResource("zvo.vocab", "bin"), dir.file("zvo.vocab.bin"));
  EXPECT_EQ(ResourceLocator::pathForResource("README", ""), dir.file("README"));

  struct Miss {
    const char* name;
    const char* type;
  } misses[] = {
      {"zvo", "pydat"},        // absent
      {"ZVO", "binlm"},        // names are case-sensitive
      {"folder", "plist"},     // a folder is no resource
      {"sub/inner", "plist"},  // only plain names
      {"..", ""},
      {"", "binlm"},
  };
  for (const Miss& m : misses) {
    EXPECT_EQ(ResourceLocator::pathForResource(m.name, m.type), std::nullopt)
        << m.name << "." << m.type;
  }
}

}  // namespace
}  // namespace zanvo
