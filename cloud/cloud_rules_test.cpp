/*
 * Checks the record rules by calling them directly on values, with no store or server opened.
 * sharedTable gives the stored record and change gives a save of one key; the tests pass both with
 * a caller and a scope to planSave, then look at the planned fields or at the error code. The
 * expected results rest on two values of sharedTable, the download count 7 and the change tag
 * "t1", so changing either moves many cases. One table of cases runs under the default rules and
 * one with sharedPublic set, where the same save can end differently: Bob sending a count of 9 is
 * refused in the first and planned as 8 in the second.
 */
#include "cloud/cloud_rules.h"

#include <gtest/gtest.h>

namespace zanvo {
namespace {

// The letters a and b are hex digits, so both ids have the valid form of "_" and 32 lower-case hex
// digits.
const std::string kAlice = "_aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
const std::string kBob = "_bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";
// Taken from the default list, so default CloudRules treat this caller as a moderator. The header
// defines that list above this line, so it is initialized before this copy is made.
const std::string kModerator = kDefaultModeratorIds[0];

// A public record of Alice's. It holds no vote counters on purpose of the checks below that a vote
// sent by a client leaves none behind, and its asset has an id and a size but no path, as stored
// assets do.
StoredRecord sharedTable() {
  StoredRecord stored;
  stored.recordType = "MainCodeTables";
  stored.owner = kAlice;
  stored.changeTag = "t1";
  stored.fields = {{"Name", std::string("五笔")},
                   {"Description", std::string("86 版")},
                   {"UploadUserName", std::string("小明")},
                   {"DownloadTimes", int64_t{7}},
                   {"Data", CloudAsset{"", std::string(64, 'a'), 10}}};
  return stored;
}

// The key goes into both fields and changedKeys, which means "set". A test that wants a removal
// takes it out of fields and leaves it in changedKeys. Under AllKeys the result stands for a whole
// record of one field. The tag "t1" matches sharedTable, so an IfUnchanged save is current unless
// the test alters the tag.
SaveInput change(const std::string& key, CloudValue value, SavePolicy policy = SavePolicy::ChangedKeys) {
  SaveInput input;
  input.recordType = "MainCodeTables";
  input.recordName = "R";
  input.changeTag = "t1";
  input.policy = policy;
  input.fields.emplace(key, std::move(value));
  input.changedKeys.insert(key);
  return input;
}

// Without sharedPublic the number sent matters: over a stored 7, someone else may send 7 (no
// change) or 8 (one download), while 9, 0 and the text "8" are refused.
TEST(CloudRulesTest, PublicRecordsChangeOnlyByOwnerOrModeratorExceptTheDownloadCount) {
  const CloudRules rules;
  const StoredRecord stored = sharedTable();
  struct Case {
    const char* what;
    std::string caller;
    SaveInput input;
    // Without a value, the save must be planned.
    std::optional<CloudErrorCode> error;
  };
  // What counts is whether a value differs from the stored one, not whether its key was named. An
  // asset is the same when its id and size are, so the path "/tmp/x" in the last case makes no
  // difference.
  const Case cases[] = {
      {"owner renames", kAlice, change("Name", std::string("新")), std::nullopt},
      {"moderator renames", kModerator, change("Name", std::string("新")), std::nullopt},
      {"other renames", kBob, change("Name", std::string("新")), CloudErrorCode::PermissionDenied},
      {"other counts a download", kBob, change("DownloadTimes", int64_t{8}), std::nullopt},
      {"other saves the stored count", kBob, change("DownloadTimes", int64_t{7}), std::nullopt},
      {"other adds two", kBob, change("DownloadTimes", int64_t{9}), CloudErrorCode::PermissionDenied},
      {"other zeroes the count", kBob, change("DownloadTimes", int64_t{0}), CloudErrorCode::PermissionDenied},
      {"other makes it a text", kBob, change("DownloadTimes", std::string("8")), CloudErrorCode::PermissionDenied},
      {"other replaces the file", kBob, change("Data", CloudAsset{"", std::string(64, 'b'), 3}),
       CloudErrorCode::PermissionDenied},
      {"other sends the same file", kBob, change("Data", CloudAsset{"/tmp/x", std::string(64, 'a'), 10}), std::nullopt},
  };
  for (const Case& c : cases) {
    auto planned = planSave(rules, CloudScope::Public, c.caller, &stored, c.input);
    if (c.error) {
      // ASSERT leaves the test here, so error() below is not read from a result that succeeded.
      ASSERT_FALSE(planned) << c.what;
      EXPECT_EQ(planned.error().code, *c.error) << c.what;
    } else {
      ASSERT_TRUE(planned) << c.what << ": " << planned.error().describe();
    }
  }

  // A non-owner's whole-record save passes when only the count moves by one.
  SaveInput all;
  all.recordType = "MainCodeTables";
  all.recordName = "R";
  all.policy = SavePolicy::AllKeys;
  all.fields = stored.fields;
  // 7 plus one; the other four fields equal the stored ones.
  all.fields["DownloadTimes"] = int64_t{8};
  EXPECT_TRUE(planSave(rules, CloudScope::Public, kBob, &stored, all));
  // In an AllKeys save a missing field is a removal, so this is a change to the description that
  // only the owner or a moderator may make.
  all.fields.erase("Description");
  EXPECT_EQ(planSave(rules, CloudScope::Public, kBob, &stored, all).error().code, CloudErrorCode::PermissionDenied);
}

// Where every account shares the public database, its records are small
// and their counters are the store's: whatever a save sends, the counters
// planned are the stored ones, or the stored download count plus one for a
// save of DownloadTimes alone (the number sent is the count a client
// listed, plus one) or of the stored count plus one.
TEST(CloudRulesTest, ASharedPublicDatabaseKeepsItsOwnCountsAndSmallRecords) {
  CloudRules rules;
  rules.sharedPublic = true;
  const StoredRecord stored = sharedTable();
  struct Case {
    const char* what;
    std::string caller;
    SaveInput input;
    std::optional<int64_t> downloads;  // none: refused
  };
  // Holds Name alone, so as a whole record it drops the count. The plan must still bring back the
  // stored 7.
  SaveInput withoutCount = change("Name", std::string("新"), SavePolicy::AllKeys);
  // A whole record equal to the stored one but for its count. AllKeys reads fields as everything
  // there is, so changedKeys is emptied.
  auto allWithCount = [&](int64_t count) {
    SaveInput all = change("DownloadTimes", count, SavePolicy::AllKeys);
    all.changedKeys.clear();
    all.fields = stored.fields;
    all.fields["DownloadTimes"] = count;
    return all;
  };
  // Two keys are named, so this is no save of the count alone, and a billion is not 7 plus one
  // either. The rename goes through and the count stays 7.
  SaveInput renameWithCount = change("Name", std::string("新"));
  renameWithCount.fields["DownloadTimes"] = int64_t{1000000000};
  renameWithCount.changedKeys.insert("DownloadTimes");
  // Named in changedKeys but missing from fields, which asks for the count to be removed.
  SaveInput removeCount = change("DownloadTimes", int64_t{0});
  removeCount.fields.clear();
  // A save of DownloadTimes alone counts one whatever integer it sends: 4, 7, 8, 9 and a billion
  // all give 7 + 1 = 8. A text is not an integer, so it counts nothing and 7 stays, without an
  // error. A whole record counts only with exactly 8. The last description is 16384 bytes by
  // itself, so its quotes and the other fields take the record over the limit.
  const Case cases[] = {
      {"other counts a download", kBob, change("DownloadTimes", int64_t{8}), 8},
      {"other counts from a stale listing", kBob, change("DownloadTimes", int64_t{4}), 8},
      {"other counts from the listing of now", kBob, change("DownloadTimes", int64_t{7}), 8},
      {"other sends two more", kBob, change("DownloadTimes", int64_t{9}), 8},
      {"other sends a billion, if unchanged", kBob,
       change("DownloadTimes", int64_t{1000000000}, SavePolicy::IfUnchanged), 8},
      {"other makes it a text", kBob, change("DownloadTimes", std::string("8")), 7},
      {"owner counts her download", kAlice, change("DownloadTimes", int64_t{8}), 8},
      {"moderator removes the count", kModerator, removeCount, 7},
      {"owner's whole record without it", kAlice, withoutCount, 7},
      {"owner's whole record with two more", kAlice, allWithCount(9), 7},
      {"owner's whole record with one more", kAlice, allWithCount(8), 8},
      {"owner renames and sends a billion", kAlice, renameWithCount, 7},
      {"other votes", kBob, change("VoteUpTimes", int64_t{1}), 7},
      {"owner's description of 16 KiB", kAlice, change("Description", std::string(kMaxPublicRecordBytes, 'x')),
       std::nullopt},
  };
  for (const Case& c : cases) {
    auto planned = planSave(rules, CloudScope::Public, c.caller, &stored, c.input);
    // The one refusal expected in this table is for size; changes to counters are put right rather
    // than refused.
    if (!c.downloads) {
      ASSERT_FALSE(planned) << c.what;
      EXPECT_EQ(planned.error().code, CloudErrorCode::LimitExceeded) << c.what;
      continue;
    }
    ASSERT_TRUE(planned) << c.what << ": " << planned.error().describe();
    EXPECT_EQ(std::get<int64_t>(planned->at("DownloadTimes")), *c.downloads) << c.what;
    // The stored record has no vote counter, so the vote that Bob sends must not create one.
    EXPECT_FALSE(planned->contains("VoteUpTimes")) << c.what;
  }

  // A new record's counters start at 0; one above the limit is refused.
  SaveInput created = change("DownloadTimes", int64_t{1000000000}, SavePolicy::AllKeys);
  created.changeTag.clear();
  // Even a value of the wrong type is replaced by 0 for a new record, not refused.
  created.fields["VoteUpTimes"] = std::string("many");
  auto planned = planSave(rules, CloudScope::Public, kBob, nullptr, created);
  ASSERT_TRUE(planned) << planned.error().describe();
  EXPECT_EQ(std::get<int64_t>(planned->at("DownloadTimes")), 0);
  EXPECT_EQ(std::get<int64_t>(planned->at("VoteUpTimes")), 0);
  created.fields["Description"] = std::string(kMaxPublicRecordBytes, 'x');
  EXPECT_EQ(planSave(rules, CloudScope::Public, kBob, nullptr, created).error().code, CloudErrorCode::LimitExceeded);
  // The same fields pass in the private scope: the 16 KiB limit is for public records, and these
  // are well below kMaxRecordBytes.
  EXPECT_TRUE(planSave(rules, CloudScope::Private, kBob, nullptr, created)) << "private records are the owner's";

  // A record stored larger still counts downloads, and still changes only to fit.
  StoredRecord large = stored;
  // About six times the public limit, as a record may be that was stored under a larger one.
  large.fields["Description"] = std::string(100000, 'd');
  auto download = planSave(rules, CloudScope::Public, kBob, &large, change("DownloadTimes", int64_t{8}));
  ASSERT_TRUE(download) << download.error().describe();
  EXPECT_EQ(std::get<int64_t>(download->at("DownloadTimes")), 8);
  // The limit applies to the fields as they would be stored, not to what is sent: a short new name
  // leaves the 100000 bytes of description in place. Replacing the description itself, as below,
  // brings the record under the limit.
  EXPECT_EQ(planSave(rules, CloudScope::Public, kAlice, &large, change("Name", std::string("新"))).error().code,
            CloudErrorCode::LimitExceeded);
  EXPECT_TRUE(planSave(rules, CloudScope::Public, kAlice, &large, change("Description", std::string("短"))));
}

TEST(CloudRulesTest, PoliciesDecideWhatIsWrittenAndWhenAStaleSaveLoses) {
  const CloudRules rules;
  StoredRecord stored = sharedTable();
  stored.owner = kAlice;

  SaveInput stale = change("Name", std::string("新"), SavePolicy::IfUnchanged);
  // The stored tag is "t1".
  stale.changeTag = "t0";
  EXPECT_EQ(planSave(rules, CloudScope::Private, kAlice, &stored, stale).error().code,
            CloudErrorCode::ServerRecordChanged);
  // A new record object over a stored name is stale too.
  stale.changeTag.clear();
  EXPECT_EQ(planSave(rules, CloudScope::Private, kAlice, &stored, stale).error().code,
            CloudErrorCode::ServerRecordChanged);
  // A record the caller saw stored but that is gone now.
  SaveInput gone = change("Name", std::string("新"), SavePolicy::IfUnchanged);
  EXPECT_EQ(planSave(rules, CloudScope::Private, kAlice, nullptr, gone).error().code, CloudErrorCode::NotFound);

  // Changed keys merge over the stored fields; a removed key goes.
  SaveInput merge = change("Description", std::string("新的说明"), SavePolicy::ChangedKeys);
  // A ChangedKeys save ignores the tag, so this one does not lose.
  merge.changeTag = "old";
  merge.changedKeys.insert("UploadUserName");
  auto merged = planSave(rules, CloudScope::Private, kAlice, &stored, merge);
  ASSERT_TRUE(merged);
  EXPECT_EQ(std::get<std::string>(merged->at("Description")), "新的说明");
  EXPECT_FALSE(merged->contains("UploadUserName"));
  EXPECT_TRUE(merged->contains("Data"));

  // All keys replace the stored fields.
  SaveInput all = change("Name", std::string("只有名字"), SavePolicy::AllKeys);
  auto replaced = planSave(rules, CloudScope::Private, kAlice, &stored, all);
  ASSERT_TRUE(replaced);
  // Of the five stored fields none is left; Name is the one that was sent.
  EXPECT_EQ(replaced->size(), 1u);

  // A stored record keeps its type, even when its owner saves it.
  SaveInput otherType = change("Name", std::string("x"));
  otherType.recordType = "Backups";
  EXPECT_EQ(planSave(rules, CloudScope::Private, kAlice, &stored, otherType).error().code,
            CloudErrorCode::InvalidArguments);
}

TEST(CloudRulesTest, NewPublicRecordsWithForbiddenWordsAreRefusedButEditsAreNot) {
  const CloudRules rules;
  for (const char* key : {"Name", "Description", "UploadUserName"}) {
    // The forbidden word is only a part of this text, so the match is on substrings.
    SaveInput input = change(key, std::string("我的备份"), SavePolicy::IfUnchanged);
    // With the tag "t1" and nothing stored, the save would look like one of a deleted record
    // instead of a new one.
    input.changeTag.clear();
    auto planned = planSave(rules, CloudScope::Public, kBob, nullptr, input);
    ASSERT_FALSE(planned) << key;
    EXPECT_EQ(planned.error().code, CloudErrorCode::ContentRefused);
    // Private records and other keys may hold the word.
    EXPECT_TRUE(planSave(rules, CloudScope::Private, kBob, nullptr, input)) << key;
  }
  SaveInput comment = change("Comment", std::string("自用"), SavePolicy::IfUnchanged);
  comment.changeTag.clear();
  EXPECT_TRUE(planSave(rules, CloudScope::Public, kBob, nullptr, comment));

  // The word is looked for when a record is new; here one is already stored, so its owner may
  // write it.
  const StoredRecord stored = sharedTable();
  EXPECT_TRUE(planSave(rules, CloudScope::Public, kAlice, &stored, change("Name", std::string("自用的表"))));
}

TEST(CloudRulesTest, DeletingAndReading) {
  const CloudRules rules;
  const StoredRecord stored = sharedTable();
  EXPECT_TRUE(checkDelete(rules, CloudScope::Public, kAlice, stored));
  EXPECT_TRUE(checkDelete(rules, CloudScope::Public, kModerator, stored));
  EXPECT_EQ(checkDelete(rules, CloudScope::Public, kBob, stored).error().code, CloudErrorCode::PermissionDenied);
  // A moderator's rights end at the public scope. The answer is NotFound rather than
  // PermissionDenied, so it does not tell that the record exists.
  EXPECT_EQ(checkDelete(rules, CloudScope::Private, kModerator, stored).error().code, CloudErrorCode::NotFound);
  EXPECT_TRUE(mayRead(CloudScope::Public, kBob, kAlice));
  EXPECT_FALSE(mayRead(CloudScope::Private, kBob, kAlice));

  CloudRules custom;
  // The list replaces the default moderators and does not add to them, as the last check shows.
  custom.moderatorIds = {kBob};
  EXPECT_TRUE(checkDelete(custom, CloudScope::Public, kBob, stored));
  EXPECT_EQ(checkDelete(custom, CloudScope::Public, kModerator, stored).error().code, CloudErrorCode::PermissionDenied);
}

TEST(CloudRulesTest, NamesAndValues) {
  EXPECT_TRUE(checkRecordType("Backups"));
  EXPECT_TRUE(checkFieldKey("Download_Times2"));
  // Types and field keys follow the same form, so each of these must fail both checks.
  for (std::string_view bad : {"", "1abc", "_x", "a b", "a-b", "名字"}) {
    EXPECT_FALSE(checkRecordType(bad)) << bad;
    EXPECT_FALSE(checkFieldKey(bad)) << bad;
  }
  // One byte more than the 255 allowed.
  EXPECT_FALSE(checkRecordType(std::string(256, 'a')));
  EXPECT_TRUE(checkRecordName("5A9B7C2E-0000-4000-8000-000000000000"));
  EXPECT_TRUE(checkRecordName("五笔 86"));
  // The length is given for "a\0b" because the view would otherwise end at the zero byte.
  // "\xc2\x85" is U+0085, a control character outside ASCII, and "\xff" occurs nowhere in UTF-8.
  for (std::string_view bad : {std::string_view(""), std::string_view("a\nb"), std::string_view("a\0b", 3),
                               std::string_view("\x7f"), std::string_view("\xc2\x85"), std::string_view("\xff")})
    EXPECT_FALSE(checkRecordName(bad));
  EXPECT_TRUE(checkTextValue("Description", "第一行\n第二行\tTab\r\n"));
  // After a zero byte and an escape character come three kinds of malformed UTF-8: an encoded
  // surrogate (U+D800), an overlong form of "/", and a three-byte character that lacks its last
  // byte.
  for (std::string_view bad : {std::string_view("a\0b", 3), std::string_view("\x1b[31m"), std::string_view("\xed\xa0\x80"),
                               std::string_view("\xc0\xaf"), std::string_view("\xe4\xb8")})
    EXPECT_FALSE(checkTextValue("Description", bad));
  EXPECT_TRUE(checkZone("_defaultZone"));
  EXPECT_FALSE(checkZone("otherZone"));
  EXPECT_TRUE(isUserRecordName(kDefaultModeratorIds[1]));
  // Upper-case hex digits are not accepted, so one user cannot appear under two spellings.
  EXPECT_FALSE(isUserRecordName("_A3F60B1C94E2D75A08C3B6F19D4E2A70"));
  // The placeholder for the caller's own records is not a user's id.
  EXPECT_FALSE(isUserRecordName(kDefaultOwner));

  // The text alone is as long as the limit; its key and quotes take the encoded fields past it.
  CloudFields big{{"Comment", std::string(kMaxRecordBytes, 'x')}};
  EXPECT_EQ(checkFields(big).error().code, CloudErrorCode::LimitExceeded);
}

}  // namespace
}  // namespace zanvo
