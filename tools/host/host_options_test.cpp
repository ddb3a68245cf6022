/*
 * Checks the command-line parser from both sides: argument lists that must give options, and lists
 * that must give one exact error text. The texts are compared whole, so rewording a message means
 * changing it here too.
 */
#include "tools/host/host_options.h"

#include <gtest/gtest.h>

namespace zanvo::host {
namespace {

TEST(HostOptionsTest, ParsesEachOptionInBothForms) {
  // The separate and the "=" form are mixed in one list, which also shows that a value taken from
  // the next argument does not swallow the option after it.
  auto parsed =
      parseHostOptions({"--batch", "--plan", "自然码", "--data-dir=/tmp/d", "--learn", "--assist=自然码辅码"});
  ASSERT_TRUE(std::holds_alternative<HostOptions>(parsed)) << std::get<std::string>(parsed);
  const auto& o = std::get<HostOptions>(parsed);
  EXPECT_TRUE(o.batch);
  EXPECT_EQ(o.plan, "自然码");
  EXPECT_EQ(o.dataDir, "/tmp/d");
  EXPECT_EQ(o.assist, "自然码辅码");
  EXPECT_TRUE(o.learn);
  EXPECT_FALSE(o.sentence);

  // With no arguments the optionals stay unset, which is how a caller tells "not given" from a
  // value.
  auto plain = std::get<HostOptions>(parseHostOptions({}));
  EXPECT_FALSE(plain.batch);
  EXPECT_FALSE(plain.plan.has_value());
  EXPECT_FALSE(plain.dataDir.has_value());
  EXPECT_FALSE(plain.assist.has_value());
}

TEST(HostOptionsTest, RejectsWhatItCannotRun) {
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--plan"}, "--plan needs a value"},
      {{"--plan="}, "--plan needs a value"},
      {{"--data-dir"}, "--data-dir needs a value"},
      {{"--assist="}, "--assist needs a value"},
      {{"--bogus"}, "unknown argument: --bogus"},
      {{"nihao"}, "unknown argument: nihao"},
      {{"--learn"}, "--learn works with --batch only"},
      {{"--sentence"}, "--sentence works with --batch only"},
      {{"--batch", "--learn", "--sentence"}, "--learn and --sentence do not go together"},
  };
  // The alternative is asserted before std::get, which would throw if the parser had accepted the
  // list.
  for (const auto& c : cases) {
    auto parsed = parseHostOptions(c.args);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.args.front();
    EXPECT_EQ(std::get<std::string>(parsed), c.error);
  }
}

}  // namespace
}  // namespace zanvo::host
