/*
 * Tests the hand-over record in three steps: which field it is accepted for, which bytes decode,
 * and what becomes of the file on disk. The tests share one sample record with a fixed time, and
 * the acceptance table passes its own `now`, so no result depends on the real clock. The file test
 * writes into a scratch directory and goes through the cases in turn at one path, each starting
 * after the previous file was taken.
 */
#include "platform/ibus/composition_hand_over.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "engine/testing/test_env.h"

namespace zanvo::ibus {
namespace {

CompositionHandOver sampleHandOver() {
  return CompositionHandOver{"niha", "gedit", "/run/user/1000/ibus/bus/x-unix-0", textDigest("阿宝\n第二行"),
                             1'000'000};
}

// Must remain the same text that sampleHandOver() digests, or the rows expected to be accepted
// fail on the digest.
constexpr const char* kSampleBefore = "阿宝\n第二行";

TEST(CompositionHandOverTest, AcceptsOnlyTheSameFieldSoon) {
  const CompositionHandOver r = sampleHandOver();
  struct Case {
    const char* what;
    CompositionHandOver record;
    std::string program, daemon, before;
    int64_t now;
    bool accepted;
  };
  // Changes a copy, so one row's edit does not reach the other rows or `r`.
  auto with = [&](auto change) {
    CompositionHandOver changed = r;
    change(changed);
    return changed;
  };
  const int64_t limit = kHandOverLimit.count();
  // With the sample's time and a limit of 10000, a `now` of 1010000 is accepted and 1010001 is
  // not. In the rows for an unknown program and for nothing before the caret, both sides are empty
  // and so equal: only the explicit tests for emptiness in accepts() refuse them.
  const Case cases[] = {
      {"the same field at once", r, r.program, r.daemon, kSampleBefore, r.writtenAt, true},
      {"the same field at the limit", r, r.program, r.daemon, kSampleBefore, r.writtenAt + limit, true},
      {"too old", r, r.program, r.daemon, kSampleBefore, r.writtenAt + limit + 1, false},
      {"written later than now", r, r.program, r.daemon, kSampleBefore, r.writtenAt - 1, false},
      {"another program", r, "kate", r.daemon, kSampleBefore, r.writtenAt + 5, false},
      {"the same program by its window class", r, "Gedit", r.daemon, kSampleBefore, r.writtenAt, true},
      {"a program not known", with([](auto& c) { c.program.clear(); }), "", r.daemon, kSampleBefore, r.writtenAt, false},
      {"another daemon (another session)", r, r.program, "/run/user/1000/ibus/bus/x-unix-1", kSampleBefore, r.writtenAt,
       false},
      {"other text before the caret", r, r.program, r.daemon, "阿宝\n第二行niha", r.writtenAt, false},
      {"part of the text before the caret", r, r.program, r.daemon, "第二行", r.writtenAt, false},
      {"nothing before the caret", with([](auto& c) { c.before.clear(); }), r.program, r.daemon, "", r.writtenAt,
       false},
      {"nothing to give", with([](auto& c) { c.text.clear(); }), r.program, r.daemon, kSampleBefore, r.writtenAt, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(accepts(c.record, c.program, c.daemon, c.before, c.now), c.accepted) << c.what;
  }
}

TEST(CompositionHandOverTest, DecodesOnlyWholeRecords) {
  const std::string bytes = encode(sampleHandOver());
  const std::optional<CompositionHandOver> back = decode(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->text, "niha");
  EXPECT_EQ(back->before, textDigest(kSampleBefore));
  EXPECT_EQ(bytes.find("第二行"), std::string::npos) << "the field's text is not kept";
  EXPECT_EQ(back->writtenAt, 1'000'000);
  // The last three rows differ in one place from a record that would decode, with "gedit" as
  // program, an empty daemon (length 0) and time 1. They fail on a length beyond the input, a time
  // that is not wholly a number, and a negative length.
  const std::string bad[] = {
      "",
      bytes.substr(0, bytes.size() - 1),
      bytes.substr(0, bytes.size() / 2),
      bytes + "x",
      "zanvo-composition 2" + bytes.substr(bytes.find('\n')),
      "zanvo-composition 1\n4\nniha\n",
      "zanvo-composition 1\n999\nniha\n5\ngedit\n0\n\n1\nx\n1\n1\n",
      "zanvo-composition 1\n4\nniha\n5\ngedit\n0\n\n1\nx\n2\n1x\n",
      "zanvo-composition 1\n-4\nniha\n5\ngedit\n0\n\n1\nx\n1\n1\n",
  };
  for (const std::string& b : bad) EXPECT_FALSE(decode(b)) << b;
}

TEST(CompositionHandOverTest, TheFileIsTheUsersAloneAndTakenOnce) {
  zanvo::testing::ScratchDir dir;
  const std::string file = dir.file("composition");
  ASSERT_TRUE(writeHandOver(file, sampleHandOver()));
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
  // The temporary name is gone because the rename moved it, not copied it.
  EXPECT_FALSE(std::filesystem::exists(file + ".new"));
  const std::optional<CompositionHandOver> taken = takeHandOver(file);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->program, "gedit");
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_FALSE(takeHandOver(file)) << "taken twice";

  // Readable by others: not ours to trust, and removed all the same.
  ASSERT_TRUE(writeHandOver(file, sampleHandOver()));
  // 0644 leaves 044 under the 077 mask, which is enough for a refusal although the content is a
  // valid record.
  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  EXPECT_FALSE(takeHandOver(file));
  EXPECT_FALSE(std::filesystem::exists(file));

  // Not a record.
  std::ofstream(file) << "niha\n";
  // The stream creates the file with a mode that depends on the umask. Setting 0600 gets it past
  // the permission check, so that the refusal comes from decode().
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  EXPECT_FALSE(takeHandOver(file));
  EXPECT_FALSE(std::filesystem::exists(file));

  // A link is not followed.
  const std::string target = dir.file("elsewhere");
  // The target holds a valid record with the right mode, so only the link can be the reason for
  // refusing it. O_NOFOLLOW makes open() fail, and takeHandOver() returns before its unlink.
  ASSERT_TRUE(writeHandOver(target, sampleHandOver()));
  std::filesystem::create_symlink(target, file);
  EXPECT_FALSE(takeHandOver(file));
  EXPECT_TRUE(std::filesystem::exists(target));
}

}  // namespace
}  // namespace zanvo::ibus
