// A request's head before Beast reads it: its end found across reads, a
// folded line told apart, its target mapped to the routes, and query values
// decoded.
#include "cloud/server/request_head.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zanvo {
namespace {

using boost::beast::http::verb;

// Offsets count from the first byte to just after the empty line. In the first case that is 16 for
// the request line with its CRLF, 9 for the Host line and 2 for the empty line, 27 in all; bare
// line feeds make it 15 + 8 + 1 = 24.
TEST(RequestHeadTest, TheHeadEndsAtTheFirstEmptyLineWhicheverLineEndsItUses) {
  struct Case {
    std::string bytes;
    size_t end;
  };
  const std::vector<Case> cases = {
      {"GET / HTTP/1.1\r\nHost: x\r\n\r\nbody", 27},
      {"GET / HTTP/1.1\nHost: x\n\nbody", 24},
      {"GET / HTTP/1.1\r\nHost: x\n\r\n", 26},
      {"GET / HTTP/1.1\r\nHost: x\r\n", 0},
      {"GET / HTTP/1.1\r\nHost: x\r\n\r", 0},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(requestHeadEnd(c.bytes, 0), c.end) << c.bytes;
  // Read by read: each scan starts where the last stopped, and an empty
  // line split across two reads is still found.
  const std::string head = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
  // The tightest cut is 26, where only the last '\n' is still to come: the scan has to begin at
  // 24, the '\n' that ends the Host line, to see the empty line at all.
  for (size_t cut = 1; cut < head.size(); ++cut) {
    ASSERT_EQ(requestHeadEnd(std::string_view(head).substr(0, cut), 0), 0u) << cut;
    EXPECT_EQ(requestHeadEnd(head, cut), head.size()) << cut;
  }
}

// Only a space or tab directly after a line feed counts, whether or not a '\r' came before it. The
// last case has spaces within its lines and must pass as unfolded.
TEST(RequestHeadTest, AFoldedHeaderLineIsToldApart) {
  EXPECT_TRUE(foldsALine("GET / HTTP/1.1\r\nAuthorization: Bearer\r\n abc\r\n\r\n"));
  EXPECT_TRUE(foldsALine("GET / HTTP/1.1\nX: a\n\tb\n\n"));
  EXPECT_FALSE(foldsALine("GET / HTTP/1.1\r\nAuthorization: Bearer abc\r\nX: a b\r\n\r\n"));
}

// Each row that expects Unknown differs from a served target in one respect, such as the method,
// the version, the scope, a trailing slash, or the length or letter case of the asset id.
TEST(RequestHeadTest, TargetsMapToTheRoutesAndNothingElse) {
  const std::string asset(64, 'a');
  struct Case {
    verb method;
    std::string target;
    Route route;
    CloudScope scope;
    std::string operation;
  };
  const std::vector<Case> cases = {
      {verb::get, "/v1/account", Route::Account, CloudScope::Private, ""},
      {verb::post, "/v1/account", Route::Unknown, CloudScope::Private, ""},
      {verb::post, "/v1/public/query", Route::Json, CloudScope::Public, "query"},
      {verb::post, "/v1/private/save", Route::Json, CloudScope::Private, "save"},
      {verb::post, "/v1/private/fetch", Route::Json, CloudScope::Private, "fetch"},
      {verb::post, "/v1/private/delete", Route::Json, CloudScope::Private, "delete"},
      {verb::get, "/v1/private/save", Route::Unknown, CloudScope::Private, ""},
      {verb::post, "/v1/private/rename", Route::Unknown, CloudScope::Private, ""},
      {verb::post, "/v1/shared/save", Route::Unknown, CloudScope::Private, ""},
      {verb::post, "/v2/private/save", Route::Unknown, CloudScope::Private, ""},
      {verb::post, "/v1/private/save/", Route::Unknown, CloudScope::Private, ""},
      {verb::put, "/v1/private/assets/" + asset, Route::AssetUpload, CloudScope::Private, asset},
      {verb::get, "/v1/public/assets/" + asset + "?recordName=a&key=b", Route::AssetDownload, CloudScope::Public, asset},
      {verb::post, "/v1/private/assets/" + asset, Route::Unknown, CloudScope::Private, asset},
      {verb::put, "/v1/private/assets/" + std::string(64, 'A'), Route::Unknown, CloudScope::Private, ""},
      {verb::put, "/v1/private/assets/" + std::string(63, 'a'), Route::Unknown, CloudScope::Private, ""},
      {verb::get, "v1/account", Route::Unknown, CloudScope::Private, ""},
      {verb::get, "", Route::Unknown, CloudScope::Private, ""},
  };
  for (const Case& c : cases) {
    const Target target = targetOf(c.method, c.target);
    // Scope and operation are compared for Unknown targets too. A POST to an asset path keeps the
    // asset id, as targetOf stores it before looking at the method, while "rename" leaves the
    // operation empty because no branch matched.
    EXPECT_EQ(target.route, c.route) << c.target;
    EXPECT_EQ(target.scope, c.scope) << c.target;
    EXPECT_EQ(target.operation, c.operation) << c.target;
  }
  // The query must not stay in the path, or the last segment would be longer than an asset id and
  // the download would not match.
  const Target download = targetOf(verb::get, "/v1/public/assets/" + asset + "?recordName=a&key=b");
  EXPECT_EQ(download.path, "/v1/public/assets/" + asset);
  EXPECT_EQ(download.query, "recordName=a&key=b");
}

// An empty value and no value are different answers: "zone=" and "zone" both give an empty string,
// while a missing name or a broken escape gives nullopt. Names must match whole, so "recordNameX"
// does not answer for "recordName", and of two equal names the first counts.
TEST(RequestHeadTest, QueryValuesArePercentDecodedAndBadEncodingsRefused) {
  struct Case {
    std::string query;
    std::string name;
    std::optional<std::string> value;
  };
  const std::vector<Case> cases = {
      {"recordName=a%20b&key=Data", "recordName", "a b"},
      {"recordName=a+b", "recordName", "a b"},
      {"key=%E4%B8%AD", "key", "\xE4\xB8\xAD"},
      {"key=%e4%b8%ad", "key", "\xE4\xB8\xAD"},
      {"zone=", "zone", ""},
      {"zone", "zone", ""},
      {"recordName=a&key=b", "key", "b"},
      {"recordNameX=a", "recordName", std::nullopt},
      {"", "key", std::nullopt},
      {"key=%4", "key", std::nullopt},
      {"key=%zz", "key", std::nullopt},
      {"key=a%", "key", std::nullopt},
      {"key=first&key=second", "key", "first"},
  };
  for (const Case& c : cases) EXPECT_EQ(queryValue(c.query, c.name), c.value) << c.query;
}

}  // namespace
}  // namespace zanvo
