/*
 * Checks the account file against real files in scratch folders, and what the cloud container
 * makes of it. A written file has to come back unchanged and private to its owner, while loosened
 * permissions, bad JSON or a bad token have to be refused. Opening a container shows the two
 * outcomes that matter to a user: a refused file leaves it unusable, and an absent one gives a
 * working local store. The last test resolves the folders from a made-up environment, so the real
 * one plays no part.
 */
#include "cloud/account_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "cloud/cloud_container.h"
#include "cloud/testing/blocking.h"
#include "engine/testing/test_env.h"

namespace zanvo {
namespace {

using testing::ScratchDir;

// The token is the untagged form, 64 lower-case hex digits, so it passes the check on reading.
const CloudAccount kAccount{"http://127.0.0.1:8742", std::string(64, 'e'), ""};

TEST(AccountFileTest, IsWrittenForItsOwnerAloneAndReadBack) {
  ScratchDir dir;
  // Neither config nor ZanvoMac3 is created by the test, so the write has to make the missing
  // folders itself.
  const std::string path = dir.file("config/ZanvoMac3/cloud-account.json");
  ASSERT_TRUE(writeAccountFile(path, kAccount));
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  auto account = readAccountFile(path);
  ASSERT_TRUE(account) << account.error().describe();
  EXPECT_EQ(account->url, kAccount.url);
  EXPECT_EQ(account->token, kAccount.token);
  EXPECT_EQ(readAccountFile(dir.file("none.json")).error().code, CloudErrorCode::NotFound);
}

TEST(AccountFileTest, AFileOthersMayReadIsRefusedByNameWithoutShowingTheToken) {
  ScratchDir dir;
  CloudPaths paths{dir.file("data"), dir.file("config"), dir.file("cache")};
  ASSERT_TRUE(writeAccountFile(paths.accountFile(), kAccount));
  // The content stays valid; only the mode changes, so the refusal can come from nothing else.
  ASSERT_EQ(::chmod(paths.accountFile().c_str(), 0644), 0);
  auto account = readAccountFile(paths.accountFile());
  ASSERT_FALSE(account);
  EXPECT_EQ(account.error().code, CloudErrorCode::NotAuthenticated);
  EXPECT_NE(account.error().message.find(paths.accountFile()), std::string::npos);
  EXPECT_EQ(account.error().message.find(kAccount.token), std::string::npos);

  // The container does not fall back to the embedded store: it is unusable
  // and says why, and its databases fail on their own threads.
  auto container = CloudContainer::open(paths);
  EXPECT_FALSE(container->isUsable());
  EXPECT_FALSE(container->isLocal());
  ASSERT_TRUE(container->problem());
  EXPECT_NE(container->problem()->message.find("cloud-account.json"), std::string::npos);
  // The trace records which thread ran the callback, to show that even a failure is not delivered
  // on the caller's thread.
  testing::CallbackTrace trace;
  auto fetched = testing::fetchNow(container->privateDatabase(), "R", &trace);
  ASSERT_FALSE(fetched);
  EXPECT_EQ(fetched.error().code, CloudErrorCode::NotAuthenticated);
  EXPECT_NE(trace.doneThread, std::this_thread::get_id());
  // No local store may appear as a side effect, or a refused account would quietly split the
  // user's data.
  EXPECT_FALSE(std::filesystem::exists(paths.localStoreFolder()));
}

TEST(AccountFileTest, MalformedFilesAreRefused) {
  ScratchDir dir;
  struct Case {
    const char* what;
    std::string text;
  };
  // The last case carries a well-formed token, so only its ftp scheme can cause the refusal.
  const Case cases[] = {
      {"not JSON", "url=http://x"},
      {"no token", R"({"url": "http://127.0.0.1:1"})"},
      {"short token", R"({"url": "http://127.0.0.1:1", "token": "abc"})"},
      {"another scheme", R"({"url": "ftp://x", "token": ")" + std::string(64, 'a') + "\"}"},
  };
  for (const Case& c : cases) {
    const std::string path = dir.file("account.json");
    // The mode is set to 0600 after writing because a readable file is refused with the same error
    // code, which would hide whether the content was checked.
    testing::writeFile(path, c.text);
    ::chmod(path.c_str(), 0600);
    auto account = readAccountFile(path);
    ASSERT_FALSE(account) << c.what;
    EXPECT_EQ(account.error().code, CloudErrorCode::NotAuthenticated) << c.what;
  }
}

// Both forms the server hands out are read; what is neither is refused.
TEST(AccountFileTest, TaggedAndUntaggedTokensAreReadAndOtherFormsRefused) {
  const std::string hex(64, 'a');
  const std::string tagged = "z1." + hex + "." + std::string(64, 'b');
  EXPECT_TRUE(isWellFormedToken(hex));
  EXPECT_TRUE(isWellFormedToken(tagged));
  // The bad forms are, in order: one digit short, upper case, no second part, an unknown tag, a
  // dash for the second dot, a second part one digit short, a second part in upper case, and
  // empty.
  for (const std::string& bad :
       {std::string(63, 'a'), std::string(64, 'A'), "z1." + hex, "z2." + hex + "." + hex, "z1." + hex + "-" + hex,
        "z1." + hex + "." + std::string(63, 'b'), "z1." + hex + "." + std::string(64, 'B'), std::string()})
    EXPECT_FALSE(isWellFormedToken(bad)) << bad;
  ScratchDir dir;
  const std::string path = dir.file("tagged.json");
  ASSERT_TRUE(writeAccountFile(path, CloudAccount{"http://127.0.0.1:8742", tagged, ""}));
  auto account = readAccountFile(path);
  ASSERT_TRUE(account);
  EXPECT_EQ(account->token, tagged);
}

TEST(AccountFileTest, WithoutAnAccountFileTheCloudStaysOnThisComputer) {
  ScratchDir dir;
  CloudPaths paths{dir.file("data"), dir.file("config"), dir.file("cache")};
  auto container = CloudContainer::open(paths);
  ASSERT_TRUE(container->isUsable());
  EXPECT_TRUE(container->isLocal());
  struct stat folder {};
  ASSERT_EQ(::stat(paths.localStoreFolder().c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  // The answer comes through a callback, so the promise turns it into a value to wait for; get()
  // blocks until the callback has run, which keeps the captured reference valid.
  std::promise<CloudResult<CloudAccountInfo>> answer;
  container->fetchAccountInfo([&](CloudResult<CloudAccountInfo> info) { answer.set_value(std::move(info)); });
  auto info = answer.get_future().get();
  ASSERT_TRUE(info);
  EXPECT_TRUE(isUserRecordName(info->userRecordName));
  EXPECT_EQ(info->moderatorIds, kDefaultModeratorIds);
  // The same user the next time.
  auto again = CloudContainer::open(paths);
  std::promise<CloudResult<CloudAccountInfo>> second;
  again->fetchAccountInfo([&](CloudResult<CloudAccountInfo> i) { second.set_value(std::move(i)); });
  EXPECT_EQ(second.get_future().get()->userRecordName, info->userRecordName);
}

TEST(CloudPathsTest, FollowTheXdgRules) {
  auto env = [](const std::string& name) -> std::optional<std::string> {
    if (name == "HOME") return std::string("/home/u");
    // A relative path is not accepted here, so the account file below falls back to .config under
    // HOME.
    if (name == "XDG_CONFIG_HOME") return std::string("relative/ignored");
    if (name == "XDG_CACHE_HOME") return std::string("/var/cache/u");
    // XDG_DATA_HOME ends up here as unset, which gives the .local/share default for the store.
    return std::nullopt;
  };
  CloudPaths paths = CloudPaths::fromEnvironment(env);
  EXPECT_EQ(paths.localStoreFolder(), "/home/u/.local/share/ZanvoMac3/cloud");
  EXPECT_EQ(paths.accountFile(), "/home/u/.config/ZanvoMac3/cloud-account.json");
  EXPECT_EQ(paths.assetCacheFolder(), "/var/cache/u/ZanvoMac3/cloud-assets");
}

}  // namespace
}  // namespace zanvo
