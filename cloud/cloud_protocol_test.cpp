/*
 * Tests how the messages of the cloud protocol are written and read: save, query and name
 * requests, signed query cursors, error answers and the base64url text form. The round trips build
 * a value, encode it, decode the result and compare the parts that have to survive. The refusal
 * tests run tables of bad bodies through a decoder and expect InvalidArguments. The error tests
 * pass an HTTP status together with a body, because decodeError uses both to find the code. The
 * tests share no state beyond one asset id, so they can run in any order.
 */
#include "cloud/cloud_protocol.h"

#include <gtest/gtest.h>

#include "cloud/query_cursor.h"

namespace zanvo {
namespace {

// The letter c is also a lower-case hex digit, so 64 of them have the form of a SHA-256 id and
// pass as an asset id.
const std::string kAssetId(64, 'c');

TEST(CloudProtocolTest, SaveRequestsRoundTripForEachPolicy) {
  CloudRecord record("Backups", "5A9B7C2E-0000-4000-8000-000000000000");
  record.set("Comment", std::string("周一的备份\n第二行"));
  record.set("Count", int64_t{-9007199254740993});
  record.set("Config", CloudAsset{"/tmp/config.plist", kAssetId, 42});
  record.setSystemFields("17", 1, 2, std::string(kDefaultOwner));
  // From here on the record looks freshly saved. The two edits below then leave the changed keys
  // {Comment, Count} and the fields {Comment, Config}, so the two policies must send different
  // things: one value and two key names, or two values and no key names.
  record.clearChangedKeys();
  record.set("Comment", std::string("新备注"));
  record.remove("Count");

  auto changed = decodeSaveRequest(encodeSaveRequest(record, SavePolicy::ChangedKeys));
  ASSERT_TRUE(changed) << changed.error().describe();
  EXPECT_EQ(changed->policy, SavePolicy::ChangedKeys);
  EXPECT_EQ(changed->changeTag, "17");
  EXPECT_EQ(changed->fields.size(), 1u);  // only the changed key that is set
  EXPECT_EQ(std::get<std::string>(changed->fields.at("Comment")), "新备注");
  // Count is named here but has no value among the fields; that is how a removal travels. Without
  // the name the server could not tell a removed key from an untouched one.
  EXPECT_EQ(changed->changedKeys, (std::set<std::string, std::less<>>{"Comment", "Count"}));

  // The same record under the other policy: Config goes along although it did not change, and
  // Count is simply absent, since the fields sent replace the stored ones as a whole.
  auto all = decodeSaveRequest(encodeSaveRequest(record, SavePolicy::AllKeys));
  ASSERT_TRUE(all) << all.error().describe();
  EXPECT_EQ(all->fields.size(), 2u);
  // The local path stays behind on encoding; only the id and the size reach the other side, so the
  // expected asset has an empty path.
  EXPECT_EQ(std::get<CloudAsset>(all->fields.at("Config")), (CloudAsset{"", kAssetId, 42}));
  EXPECT_TRUE(all->changedKeys.empty());
}

TEST(CloudProtocolTest, MalformedRequestsAreRefusedWithAReason) {
  const std::string record = R"("record": {"recordType": "Backups", "recordName": "R", "fields": {}})";
  struct Case {
    const char* what;
    std::string body;
  };
  const Case saves[] = {
      {"not JSON", "{\"policy\": "},
      {"not an object", "[1, 2]"},
      {"no policy", "{" + record + "}"},
      {"unknown policy", R"({"policy": "force", )" + record + "}"},
      {"unknown member", R"({"policy": "allKeys", "sudo": true, )" + record + "}"},
      {"changed keys missing", R"({"policy": "changedKeys", )" + record + "}"},
      {"changed keys with all keys", R"({"policy": "allKeys", "changedKeys": [], )" + record + "}"},
      {"a sent field not among the changed keys",
       R"({"policy": "changedKeys", "changedKeys": [], "record": {"recordType": "B", "recordName": "R", "fields": {"A": 1}}})"},
      {"a number as a name", R"({"policy": "allKeys", "record": {"recordType": "B", "recordName": 5, "fields": {}}})"},
      {"a control character in a name",
       R"({"policy": "allKeys", "record": {"recordType": "B", "recordName": "a\u0007b", "fields": {}}})"},
      {"a control character in a text",
       R"({"policy": "allKeys", "record": {"recordType": "B", "recordName": "R", "fields": {"A": "x\u0000y"}}})"},
      {"a float", R"({"policy": "allKeys", "record": {"recordType": "B", "recordName": "R", "fields": {"A": 1.5}}})"},
      {"too big an integer",
       R"({"policy": "allKeys", "record": {"recordType": "B", "recordName": "R", "fields": {"A": 9223372036854775808}}})"},
      {"a boolean", R"({"policy": "allKeys", "record": {"recordType": "B", "recordName": "R", "fields": {"A": true}}})"},
      {"an asset without size",
       R"({"policy": "allKeys", "record": {"recordType": "B", "recordName": "R", "fields": {"A": {"asset": "x"}}}})"},
      {"an asset with a bad id",
       R"({"policy": "allKeys", "record": {"recordType": "B", "recordName": "R", "fields": {"A": {"asset": "../../etc/passwd", "size": 1}}}})"},
      {"another zone",
       R"({"policy": "allKeys", "record": {"recordType": "B", "recordName": "R", "zone": "z", "fields": {}}})"},
      {"a bad key", R"({"policy": "allKeys", "record": {"recordType": "B", "recordName": "R", "fields": {"a b": 1}}})"},
      {"invalid UTF-8", "{\"policy\": \"allKeys\", \"record\": {\"recordType\": \"B\", \"recordName\": \"\xff\", \"fields\": {}}}"},
      {"a byte-order mark before the object", "\xEF\xBB\xBF{\"policy\": \"allKeys\", " + record + "}"},
  };
  for (const Case& c : saves) {
    auto decoded = decodeSaveRequest(c.body);
    // ASSERT, not EXPECT: if a body were accepted there would be no error for the next lines to
    // look at. The case's name is added because a line number alone does not tell which row
    // failed.
    ASSERT_FALSE(decoded) << c.what;
    EXPECT_EQ(decoded.error().code, CloudErrorCode::InvalidArguments) << c.what;
    EXPECT_FALSE(decoded.error().message.empty()) << c.what;
  }
  // The limits lie just outside the range on both sides: 0 is refused below and 10001 above, while
  // 10000 is accepted further down.
  const Case queries[] = {
      {"limit -1", R"({"recordType": "B", "limit": -1})"},
      {"limit 0", R"({"recordType": "B", "limit": 0})"},
      {"limit above the maximum", R"({"recordType": "B", "limit": 10001})"},
      {"limit as a text", R"({"recordType": "B", "limit": "10"})"},
      {"sort key with a dot", R"({"recordType": "B", "sortBy": {"key": "a.b"}})"},
      {"ascending as a number", R"({"recordType": "B", "sortBy": {"key": "a", "ascending": 1}})"},
      {"desired keys not an array", R"({"recordType": "B", "desiredKeys": "Name"})"},
      {"empty cursor", R"({"recordType": "B", "cursor": ""})"},
      {"no type", R"({"limit": 5})"},
  };
  for (const Case& c : queries) {
    auto decoded = decodeQueryRequest(c.body);
    ASSERT_FALSE(decoded) << c.what;
    EXPECT_EQ(decoded.error().code, CloudErrorCode::InvalidArguments) << c.what;
  }
  // The highest limit that is accepted, with a sort key that starts with underscores.
  // checkFieldKey would refuse such a key for a field, so a sort key must not be checked by that
  // rule alone.
  auto fine = decodeQueryRequest(R"({"recordType": "B", "limit": 10000, "sortBy": {"key": "___createTime"}})");
  ASSERT_TRUE(fine);
  EXPECT_EQ(fine->limit, 10000);
  EXPECT_EQ(decodeQueryRequest(R"({"recordType": "B"})")->limit, kDefaultQueryLimit);
  // An empty name is refused, while naming the default zone outright is allowed and means the same
  // as leaving it out.
  EXPECT_FALSE(decodeNameRequest(R"({"recordName": ""})"));
  EXPECT_TRUE(decodeNameRequest(R"({"recordName": "x", "zone": "_defaultZone"})"));
}

TEST(CloudProtocolTest, CursorsVerifyAndBelongToTheirQuery) {
  const std::string key = "0123456789abcdef0123456789abcdef";
  QueryCursor cursor{"MainCodeTables", std::string("DownloadTimes"), false, {1, 42, ""}, "R-17"};
  const std::string text = signCursor(cursor, key);
  // The query has to agree with the cursor in type, sort key and direction; the checks below
  // change one of these at a time.
  CloudQuery query;
  query.recordType = "MainCodeTables";
  query.sortKey = "DownloadTimes";
  query.ascending = false;
  auto opened = openCursor(text, key, query);
  ASSERT_TRUE(opened) << opened.error().describe();
  EXPECT_EQ(opened->lastName, "R-17");
  EXPECT_EQ(opened->last.integer, 42);

  // Another key, a changed payload, a changed query: all refused.
  EXPECT_FALSE(openCursor(text, "another key", query));
  // The payload is encoded anew with 0 in place of 42, and the old signature is put behind it:
  // substr from the first dot keeps the dot and what follows. The text is well formed, so only the
  // signature check can refuse it.
  QueryCursor forged = cursor;
  forged.last.integer = 0;
  std::string tampered = encodeCursorPayload(forged) + text.substr(text.find('.'));
  EXPECT_FALSE(openCursor(tampered, key, query));
  EXPECT_FALSE(openCursor("garbage", key, query));
  // A lone dot has the separator but an empty payload and an empty signature.
  EXPECT_FALSE(openCursor(".", key, query));
  CloudQuery other = query;
  other.recordType = "KeyboardMaps";
  // Here the key and the signature are right and only the record type differs. The caller gets
  // InvalidArguments, as for other bad requests.
  EXPECT_EQ(openCursor(text, key, other).error().code, CloudErrorCode::InvalidArguments);
  // Start again from the matching query, so that the direction is the only difference and the
  // record type cannot be the cause of the refusal.
  other = query;
  other.ascending = true;
  EXPECT_FALSE(openCursor(text, key, other));
}

TEST(CloudProtocolTest, ErrorsCarryTheServerRecord) {
  CloudError error(CloudErrorCode::ServerRecordChanged, "changed");
  CloudRecord server("Backups", "R");
  // setStoredField rather than set, because operator== compares the changed keys as well: set
  // would mark Comment as changed, and the record would no longer equal the decoded one, which has
  // no changed keys.
  server.setStoredField("Comment", std::string("服务器上的"));
  server.setSystemFields("9", 1, 2, "_5d0c9b3a7f1e6d2c8b4a0f9e3d7c1b5a");
  error.serverRecord = std::make_shared<CloudRecord>(server);
  const std::string body = encodeError(error);
  CloudError decoded = decodeError(httpStatusOf(error.code), body);
  EXPECT_EQ(decoded.code, CloudErrorCode::ServerRecordChanged);
  ASSERT_TRUE(decoded.serverRecord);
  EXPECT_EQ(*decoded.serverRecord, server);
  // A body that is not ours still gives a code by the status.
  EXPECT_EQ(decodeError(401, "<html>").code, CloudErrorCode::NotAuthenticated);
  // A 413 that is not the server's own comes from a proxy, not the quota.
  EXPECT_EQ(decodeError(413, "").code, CloudErrorCode::RequestTooLarge);
  EXPECT_EQ(decodeError(413, "<html><head><title>413 Request Entity Too Large</title></head></html>").code,
            CloudErrorCode::RequestTooLarge);
  // The same status as above, but with the server's own error body: the code in the body wins over
  // the one the status would suggest.
  EXPECT_EQ(decodeError(413, encodeError(CloudError(CloudErrorCode::LimitExceeded, "quota"))).code,
            CloudErrorCode::LimitExceeded);
}

// A proxy whose server is away answers 502 or 504 (or a 503 of its own): the
// server cannot be reached, as when it is stopped. The server's own 503 (busy)
// stays what it says. A 504 is a proxy that passed the request on and gave
// up waiting: what the server did is unknown.
TEST(CloudProtocolTest, AProxyThatCannotReachTheServerIsANetworkFailure) {
  // The decoder must go by the status, not by the words of the page: this 502 page also comes with
  // a 504 and a 500 below. With the 500 it gives Internal, as that status does not speak of a
  // gateway. The JSON body with the number 504 as its code is not the server's form of an error
  // either, so it counts as a proxy's answer.
  const std::string html = "<html><head><title>502 Bad Gateway</title></head></html>";
  const std::string busy = encodeError(CloudError(CloudErrorCode::ServiceUnavailable, "the server is busy"));
  struct Case {
    int status;
    std::string body;
    CloudErrorCode code;
    bool behindProxy;
    bool outcomeUnknown;
  } cases[] = {{502, html, CloudErrorCode::NetworkFailure, true, false},
               {502, "", CloudErrorCode::NetworkFailure, true, false},
               {504, html, CloudErrorCode::NetworkFailure, true, true},
               {504, R"({"error": {"code": 504}})", CloudErrorCode::NetworkFailure, true, true},
               {503, "No server is available to handle this request.", CloudErrorCode::NetworkFailure, true, false},
               {503, "", CloudErrorCode::NetworkFailure, true, false},
               {503, busy, CloudErrorCode::ServiceUnavailable, false, false},
               {500, html, CloudErrorCode::Internal, false, false}};
  for (const Case& c : cases) {
    // Several cases share a status, so a failure shows the body too.
    SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
    const CloudError error = decodeError(c.status, c.body);
    EXPECT_EQ(error.code, c.code) << error.describe();
    EXPECT_EQ(error.behindProxy, c.behindProxy);
    EXPECT_EQ(error.outcomeUnknown, c.outcomeUnknown);
  }
}

TEST(CloudProtocolTest, Base64UrlHasOneSpellingForEachValue) {
  // Lengths 0 to 4 cover every remainder modulo 3, and so every size the last group can have.
  for (std::string text : {"", "a", "ab", "abc", "abcd", "\xff\x00\x10"}) {
    auto decoded = base64UrlDecode(base64UrlEncode(text));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, text);
  }
  // Two characters carry 12 bits, of which 8 make the byte and 4 are left over. "YQ" is the letter
  // a with those four bits zero; "YR" would give the same byte with 0001 left over, a second
  // spelling.
  EXPECT_FALSE(base64UrlDecode("YR"));   // stray low bits
  // One character carries 6 bits, too few for a byte.
  EXPECT_FALSE(base64UrlDecode("Y"));
  // Plus and slash belong to ordinary base64; the URL form has - and _ in their place.
  EXPECT_FALSE(base64UrlDecode("a+b/"));
}

}  // namespace
}  // namespace zanvo
