// CloudRecord: one record of a cloud database. It has a type (such as
// "Backups"), a name unique in its zone (only "_defaultZone" exists), fields,
// the set of keys changed since it was made or last saved, and system fields
// that the store fills in.
//
// Field values are texts, 64-bit integers or assets. An asset stands for a
// file: to save one, make it from a local file (CloudAsset::fromFile); a
// record fetched from a store holds its assets as read-only local copies
// whose contents match their id (the SHA-256 of the bytes, 64 lower-case hex
// digits). Records that come from a query carry their assets' id and size
// only, with no local file: fetch the record to get the file.
//
// System fields, empty until the record was saved or fetched:
//   created, changed  milliseconds since the Unix epoch, set by the store
//   changeTag         opaque text; a new one with every save
//   creator           "__defaultOwner__" when the creator is the caller, else
//                     the creator's user record name ("_" + 32 hex digits)
//
// Thread-safety: a plain value; one object is not shared between threads
// while it changes.
#ifndef ZANVO_CLOUD_CLOUD_RECORD_H_
#define ZANVO_CLOUD_CLOUD_RECORD_H_

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

namespace zanvo {

inline constexpr std::string_view kDefaultZone = "_defaultZone";
inline constexpr std::string_view kDefaultOwner = "__defaultOwner__";

struct CloudAsset {
  std::string path;  // the local file; empty for an asset known by id only
  std::string id;    // SHA-256 of the contents; empty until the store saw it
  int64_t size = -1;  // bytes; -1 until the store saw it

  static CloudAsset fromFile(std::string path) { return CloudAsset{std::move(path), "", -1}; }

  friend bool operator==(const CloudAsset&, const CloudAsset&) = default;
};

using CloudValue = std::variant<std::string, int64_t, CloudAsset>;
using CloudFields = std::map<std::string, CloudValue, std::less<>>;

class CloudRecord {
 public:
  CloudRecord() = default;
  // A new record in the default zone.
  CloudRecord(std::string recordType, std::string recordName);

  // A new random record name: a UUID in upper-case hex, 8-4-4-4-12.
  static std::string newRecordName();

  const std::string& recordType() const { return recordType_; }
  const std::string& recordName() const { return recordName_; }
  const std::string& zone() const { return zone_; }

  // Fields. Setting or removing a key marks it changed.
  const CloudFields& fields() const { return fields_; }
  const CloudValue* get(std::string_view key) const;
  std::optional<std::string> getString(std::string_view key) const;
  std::optional<int64_t> getInteger(std::string_view key) const;
  const CloudAsset* getAsset(std::string_view key) const;
  void set(const std::string& key, CloudValue value);
  void remove(const std::string& key);

  const std::set<std::string, std::less<>>& changedKeys() const { return changedKeys_; }
  void clearChangedKeys() { changedKeys_.clear(); }

  // The keys whose texts the store sent cut short (empty: every value whole).
  const std::set<std::string, std::less<>>& shortenedKeys() const { return shortenedKeys_; }
  void markShortened(const std::string& key) { shortenedKeys_.insert(key); }

  // System fields.
  const std::string& changeTag() const { return changeTag_; }
  std::optional<int64_t> created() const { return created_; }
  std::optional<int64_t> changed() const { return changed_; }
  const std::string& creator() const { return creator_; }
  bool creatorIsCaller() const { return creator_ == kDefaultOwner; }

  // For the stores: set the system fields and the fields as stored, without
  // marking anything changed.
  void setSystemFields(std::string changeTag, int64_t created, int64_t changed, std::string creator);
  void setStoredField(const std::string& key, CloudValue value) { fields_.insert_or_assign(key, std::move(value)); }
  void setZone(std::string zone) { zone_ = std::move(zone); }

  friend bool operator==(const CloudRecord&, const CloudRecord&) = default;

 private:
  std::string recordType_;
  std::string recordName_;
  std::string zone_{kDefaultZone};
  CloudFields fields_;
  std::set<std::string, std::less<>> changedKeys_;
  std::set<std::string, std::less<>> shortenedKeys_;
  std::string changeTag_;
  std::optional<int64_t> created_;
  std::optional<int64_t> changed_;
  std::string creator_;
};

}  // namespace zanvo

#endif  // ZANVO_CLOUD_CLOUD_RECORD_H_
