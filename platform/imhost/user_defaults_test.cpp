/*
 * Exercises the preferences through real files in scratch folders: values passing between objects
 * on one path, text that is no Boolean, and the choice of the standard path. The order of
 * synchronize calls matters in the first test, since the writer must store before the reader
 * loads.
 */
#include "platform/imhost/user_defaults.h"

#include <gtest/gtest.h>


#include "engine/testing/scoped_env.h"
#include "engine/testing/test_env.h"

namespace zanvo {
namespace {

TEST(UserDefaultsTest, ABooleanSurvivesInTheFileAndAnotherObjectReadsIt) {
  testing::ScratchDir dir;
  const std::string path = dir.file("defaults.conf");
  {
    UserDefaults defaults(path);
    EXPECT_EQ(defaults.boolean("EnMode"), std::nullopt);
    EXPECT_FALSE(defaults.boolForKey("EnMode"));
    defaults.setBool("EnMode", true);
    EXPECT_TRUE(defaults.boolForKey("EnMode"));
    EXPECT_TRUE(defaults.synchronize());
  }
  // The first object died with the block above, so the value can only come from what it stored.
  UserDefaults reader(path);
  EXPECT_EQ(reader.boolean("EnMode"), true);

  // A writer's synchronize reaches a reader's after its own synchronize.
  UserDefaults writer(path);
  writer.setBool("EnMode", false);
  ASSERT_TRUE(writer.synchronize());
  reader.synchronize();
  EXPECT_EQ(reader.boolean("EnMode"), false);
  writer.remove("EnMode");
  writer.synchronize();
  reader.synchronize();
  EXPECT_EQ(reader.boolean("EnMode"), std::nullopt);
}

TEST(UserDefaultsTest, AValueThatIsNoBooleanReadsAsAbsent) {
  testing::ScratchDir dir;
  const std::string path = dir.file("defaults.conf");
  // QSettings maps the [General] section to keys without a group, so "EnMode" and "Other" are
  // found by their bare names.
  testing::writeFile(path, "[General]\nEnMode=maybe\nOther=1\n");
  UserDefaults defaults(path);
  EXPECT_EQ(defaults.boolean("EnMode"), std::nullopt);
  EXPECT_EQ(defaults.boolean("Other"), true);
}

TEST(UserDefaultsTest, TheStandardFileLivesInTheConfigFolder) {
  {
    testing::ScopedEnv config("XDG_CONFIG_HOME", "/tmp/zanvo-config");
    // Asks for the path only: standard() would open its file once and keep that path for the rest
    // of the process.
    EXPECT_EQ(UserDefaults::standardPath(), "/tmp/zanvo-config/com.qerdo.inputmethod.ZanvoMac3.conf");
  }
  testing::ScopedEnv config("XDG_CONFIG_HOME", "relative");  // not absolute: ignored
  testing::ScopedEnv home("HOME", "/home/someone");
  EXPECT_EQ(UserDefaults::standardPath(), "/home/someone/.config/com.qerdo.inputmethod.ZanvoMac3.conf");
}

}  // namespace
}  // namespace zanvo
