// TokenDoor: tokens the server issued pass, guesses of either form do not,
// whatever they change of an issued token.
#include "cloud/server/token_tags.h"

#include <gtest/gtest.h>

#include "cloud/account_file.h"
#include "cloud/crypto.h"

namespace zanvo {
namespace {

// Puts '0' in place of any other character and '1' in place of '0', so the text always differs and
// a hex digit stays one.
std::string changedAt(std::string text, size_t at) {
  text[at] = text[at] == '0' ? '1' : '0';
  return text;
}

TEST(TokenDoorTest, IssuedTokensPassAndGuessesDoNot) {
  const std::string key = randomHex(32);
  const std::string tagged = issueTaggedToken(key);
  const std::string untagged = randomHex(32);
  const std::string untaggedHash = sha256Hex(untagged);
  // The second entry has the full 16 characters, so it passes the length check and fails only as a
  // number; the constructor must pass over it.
  const TokenDoor door(key, {untaggedHash.substr(0, kUntaggedPrefixDigits), "not hex digits!!"});
  ASSERT_TRUE(isWellFormedToken(tagged)) << "the client reads what the server issues";
  EXPECT_EQ(tagged.rfind("z1.", 0), 0u);
  EXPECT_TRUE(hasValidTag(tagged, key));

  struct Case {
    const char* what;
    std::string token;
    bool passes;
  };
  // A tagged token has 132 characters: 3 of prefix, 64 of body, a dot and 64 of tag. So index 10
  // lies in the body, and the first 68 characters are everything up to and including the last dot.
  const Case cases[] = {
      {"issued tagged", tagged, true},
      {"issued untagged", untagged, true},
      {"another issued under the key", issueTaggedToken(key), true},
      {"tagged under another key", issueTaggedToken(randomHex(32)), false},
      {"its body changed", changedAt(tagged, 10), false},
      {"its tag changed", changedAt(tagged, tagged.size() - 1), false},
      {"its tag cut", tagged.substr(0, tagged.size() - 2), false},
      {"another version", "z2" + tagged.substr(2), false},
      {"tag in capitals", tagged.substr(0, 68) + std::string(64, 'A'), false},
      {"untagged, no account's", randomHex(32), false},
      {"untagged, changed", changedAt(untagged, 63), false},
      {"empty", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(door.mayBeIssued(c.token, sha256Hex(c.token)), c.passes) << c.what;
}

}  // namespace
}  // namespace zanvo
