// Bearer tokens that zanvo-cloudd can tell from guesses without asking the
// database.
//
// A token that `useradd` or `rotate` issues is tagged:
//   z1.<64 hex digits: 32 random bytes>.<64 hex digits: the tag>
// where the tag is the HMAC-SHA256, under the database's token key, of
// everything before the last dot. Every server on the database reads the
// same key, so each knows at once whether a tagged token came from it, the
// first request after a start included. The key only tells issued tokens
// from guesses: the database still decides whether an issued token belongs
// to an account (it keeps only tokens' SHA-256), so a key that leaked lets
// guesses reach the database, as untagged guesses once did, and no more.
//
// Untagged tokens (64 hex digits) were issued before tags; those that
// accounts held when the server started stay valid. The server knows them
// by the first 16 hex digits of their SHA-256 (the database hands out no
// more of them); no new untagged token is issued, so that list only shrinks.
//
// Thread-safety: free functions are; a TokenDoor is read-only once made.
#ifndef ZANVO_CLOUD_SERVER_TOKEN_TAGS_H_
#define ZANVO_CLOUD_SERVER_TOKEN_TAGS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace zanvo {

// How many hex digits of an untagged token's SHA-256 the server keeps.
inline constexpr size_t kUntaggedPrefixDigits = 16;

// A new tagged token under `key`.
std::string issueTaggedToken(std::string_view key);
// Whether `token` is tagged and its tag is right under `key` (compared in
// constant time).
bool hasValidTag(std::string_view token, std::string_view key);

class TokenDoor {
 public:
  // `untaggedPrefixes`: the first kUntaggedPrefixDigits hex digits of the
  // SHA-256 of each untagged token an account holds.
  TokenDoor(std::string key, const std::vector<std::string>& untaggedPrefixes);

  // Whether `token` (its SHA-256 hex is `hash`) may be one the server
  // issued: a tagged token with a right tag, or an untagged one whose hash
  // begins as an account's did. Anything else is a guess and is refused
  // without a lookup.
  bool mayBeIssued(std::string_view token, std::string_view hash) const;

 private:
  const std::string key_;
  std::unordered_set<uint64_t> untagged_;
};

}  // namespace zanvo

#endif  // ZANVO_CLOUD_SERVER_TOKEN_TAGS_H_
