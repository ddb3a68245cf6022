// What generation `gen` of record `i` of the kill test holds in its asset.
#ifndef ZANVO_CLOUD_TESTING_STORE_HELPER_CONTENT_H_
#define ZANVO_CLOUD_TESTING_STORE_HELPER_CONTENT_H_

#include <cstdint>
#include <string>

namespace zanvo::testing {

inline std::string storeHelperContent(int i, int64_t gen) {
  return "record " + std::to_string(i) + " generation " + std::to_string(gen) + "\n" +
         std::string(200000, static_cast<char>('a' + (gen + i) % 26));
}

}  // namespace zanvo::testing

#endif  // ZANVO_CLOUD_TESTING_STORE_HELPER_CONTENT_H_
