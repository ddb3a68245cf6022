/*
 * Fills the tag table once, when the shared instance is built, and answers lookups from it; a tag
 * outside the table gets no name.
 */
#include "engine/shortcut/key_mapping.h"

namespace zanvo {
namespace {

constexpr int32_t kFirstLetterTag = 100;

std::map<int32_t, std::string> letterTags() {
  std::map<int32_t, std::string> map;
  // Relies on the letters having consecutive codes: "m" is 12 after "a", so its tag is 112.
  for (char c = 'a'; c <= 'z'; ++c) map.emplace(kFirstLetterTag + (c - 'a'), std::string(1, c));
  return map;
}

}  // namespace

KeyMapping::KeyMapping() : KeyToLetter(letterTags()) {}

const KeyMapping& KeyMapping::shared() {
  static const KeyMapping instance;
  return instance;
}

std::optional<std::string> KeyMapping::getShortcutKey(int32_t btnTag, bool isDown) const {
  auto it = KeyToLetter.find(btnTag);
  if (it == KeyToLetter.end()) return std::nullopt;
  return isDown ? it->second + std::string(SWIPE_DOWN_SUFFIX) : it->second;
}

}  // namespace zanvo
