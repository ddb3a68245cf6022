// Hashes and random values of the cloud store (OpenSSL's libcrypto): SHA-256
// for asset ids and stored tokens, HMAC-SHA256 for query cursors, and random
// record names, user ids, tokens and keys.
//
// Thread-safety: free functions are; one Sha256 object belongs to one thread.
#ifndef ZANVO_CLOUD_CRYPTO_H_
#define ZANVO_CLOUD_CRYPTO_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace zanvo {

// Incremental SHA-256.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(const void* data, size_t size);
  // 64 lower-case hex digits; the object is spent afterwards.
  std::string hexDigest();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

std::string sha256Hex(std::string_view bytes);
// Raw 32-byte HMAC-SHA256 of `message` under `key`.
std::string hmacSha256(std::string_view key, std::string_view message);
// Compares in time that depends only on the sizes.
bool constantTimeEquals(std::string_view a, std::string_view b);
// `bytes` random bytes as lower-case hex (2 digits a byte).
std::string randomHex(size_t bytes);

}  // namespace zanvo

#endif  // ZANVO_CLOUD_CRYPTO_H_
