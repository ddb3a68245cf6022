/*
 * Makes tagged tokens and tells by computation alone whether a token may be an issued one. Issuing
 * signs the prefix and random part together; checking splits at the last dot and computes the tag
 * again. TokenDoor does this for tagged tokens and looks up the others by hash prefix in a set
 * that its constructor fills.
 */
#include "cloud/server/token_tags.h"

#include <charconv>
#include <optional>

#include "cloud/account_file.h"
#include "cloud/crypto.h"

namespace zanvo {

namespace {

constexpr std::string_view kTaggedPrefix = "z1.";

std::string hexOf(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (unsigned char byte : bytes) {
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 15]);
  }
  return hex;
}

std::string tagOf(std::string_view signedPart, std::string_view key) { return hexOf(hmacSha256(key, signedPart)); }

// The hash's first digits as a number; nothing when they are not hex.
std::optional<uint64_t> prefixOf(std::string_view hash) {
  if (hash.size() < kUntaggedPrefixDigits) return std::nullopt;
  uint64_t value = 0;
  const char* end = hash.data() + kUntaggedPrefixDigits;
  auto [at, error] = std::from_chars(hash.data(), end, value, 16);
  // from_chars stops without an error at the first character that is not a hex digit, so the end
  // must be checked too. Sixteen digits are 64 bits and cannot overflow.
  if (error != std::errc() || at != end) return std::nullopt;
  return value;
}

}  // namespace

std::string issueTaggedToken(std::string_view key) {
  const std::string signedPart = std::string(kTaggedPrefix) + randomHex(32);
  return signedPart + "." + tagOf(signedPart, key);
}

bool hasValidTag(std::string_view token, std::string_view key) {
  if (!isWellFormedToken(token) || token.substr(0, kTaggedPrefix.size()) != kTaggedPrefix) return false;
  // The prefix itself holds a dot, so one is always found.
  const size_t dot = token.rfind('.');
  return constantTimeEquals(token.substr(dot + 1), tagOf(token.substr(0, dot), key));
}

TokenDoor::TokenDoor(std::string key, const std::vector<std::string>& untaggedPrefixes) : key_(std::move(key)) {
  // Entries that do not parse are skipped.
  for (const std::string& prefix : untaggedPrefixes)
    if (auto value = prefixOf(prefix)) untagged_.insert(*value);
}

bool TokenDoor::mayBeIssued(std::string_view token, std::string_view hash) const {
  // A token with the prefix stands or falls by its tag; the untagged set is not asked.
  if (token.substr(0, kTaggedPrefix.size()) == kTaggedPrefix) return hasValidTag(token, key_);
  if (!isWellFormedToken(token)) return false;
  const auto prefix = prefixOf(hash);
  return prefix && untagged_.count(*prefix) > 0;
}

}  // namespace zanvo
