/*
 * Holds the parts of a cloud record that are more than plain accessors: making random names,
 * looking up fields by type, and tracking edits. Edits through set and remove also note the key as
 * changed, which a save by changed keys relies on; system fields are set without such a mark.
 */
#include "cloud/cloud_record.h"

#include <sys/random.h>

#include <array>
#include <cstdio>
#include <stdexcept>

namespace zanvo {

CloudRecord::CloudRecord(std::string recordType, std::string recordName)
    : recordType_(std::move(recordType)), recordName_(std::move(recordName)) {}

std::string CloudRecord::newRecordName() {
  std::array<uint8_t, 16> bytes{};
  size_t got = 0;
  // getrandom may deliver fewer bytes than asked for, so each round goes on behind those already
  // filled.
  while (got < bytes.size()) {
    ssize_t n = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
    if (n < 0) throw std::runtime_error("getrandom failed");
    got += static_cast<size_t>(n);
  }
  // Only the upper bits are replaced: 0xAB becomes 0x4B, so the third group of the name starts
  // with 4.
  bytes[6] = (bytes[6] & 0x0f) | 0x40;  // version 4
  bytes[8] = (bytes[8] & 0x3f) | 0x80;  // RFC 4122 variant
  // 32 hex digits, 4 hyphens and the closing NUL.
  char text[37];
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return text;
}

// The pointer leads into the record's own map, so it must not be used after that field is removed
// or the record is gone.
const CloudValue* CloudRecord::get(std::string_view key) const {
  auto it = fields_.find(key);
  return it == fields_.end() ? nullptr : &it->second;
}

std::optional<std::string> CloudRecord::getString(std::string_view key) const {
  const CloudValue* value = get(key);
  if (value && std::holds_alternative<std::string>(*value)) return std::get<std::string>(*value);
  return std::nullopt;
}

// A field of another type gives the same empty result as a missing one; texts are not parsed as
// numbers.
std::optional<int64_t> CloudRecord::getInteger(std::string_view key) const {
  const CloudValue* value = get(key);
  if (value && std::holds_alternative<int64_t>(*value)) return std::get<int64_t>(*value);
  return std::nullopt;
}

const CloudAsset* CloudRecord::getAsset(std::string_view key) const {
  const CloudValue* value = get(key);
  return value ? std::get_if<CloudAsset>(value) : nullptr;
}

void CloudRecord::set(const std::string& key, CloudValue value) {
  fields_.insert_or_assign(key, std::move(value));
  changedKeys_.insert(key);
}

// The key is noted even when the record does not hold it, so a save can still remove it from the
// store.
void CloudRecord::remove(const std::string& key) {
  fields_.erase(key);
  changedKeys_.insert(key);
}

void CloudRecord::setSystemFields(std::string changeTag, int64_t created, int64_t changed, std::string creator) {
  changeTag_ = std::move(changeTag);
  created_ = created;
  changed_ = changed;
  creator_ = std::move(creator);
}

}  // namespace zanvo
