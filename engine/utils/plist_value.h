// PlistValue: the dynamic value of property lists (map, list, text, Boolean,
// 32/64-bit integer, 32/64-bit float, bytes). Two more kinds exist only so
// that writers can be handed values without a property-list form: Absent
// (nothing) and Unsupported (any kind the format does not carry).
//
// A value read from a property list never holds Absent or Unsupported
// elements. Values are plain copies; share them by const reference.
#ifndef ZANVO_ENGINE_UTILS_PLIST_VALUE_H_
#define ZANVO_ENGINE_UTILS_PLIST_VALUE_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zanvo {

class PlistValue;
using PlistDict = std::map<std::string, PlistValue>;
using PlistArray = std::vector<PlistValue>;
using PlistBytes = std::vector<uint8_t>;

class PlistValue {
 public:
  struct Absent {
    bool operator==(const Absent&) const = default;
  };
  struct Unsupported {
    std::string description;
    bool operator==(const Unsupported&) const = default;
  };

  enum class Kind { Absent, Dict, Array, String, Bool, Int32, Int64, Float, Double, Bytes, Unsupported };

  PlistValue() : value_(Absent{}) {}
  PlistValue(PlistDict v) : value_(std::move(v)) {}
  PlistValue(PlistArray v) : value_(std::move(v)) {}
  PlistValue(std::string v) : value_(std::move(v)) {}
  PlistValue(const char* v) : value_(std::string(v)) {}
  PlistValue(bool v) : value_(v) {}
  PlistValue(int32_t v) : value_(v) {}
  PlistValue(int64_t v) : value_(v) {}
  PlistValue(float v) : value_(v) {}
  PlistValue(double v) : value_(v) {}
  PlistValue(PlistBytes v) : value_(std::move(v)) {}
  PlistValue(Unsupported v) : value_(std::move(v)) {}

  Kind kind() const { return static_cast<Kind>(value_.index()); }
  bool isAbsent() const { return kind() == Kind::Absent; }

  // Typed views; null or none when the value is of another kind.
  const PlistDict* dict() const { return std::get_if<PlistDict>(&value_); }
  PlistDict* dict() { return std::get_if<PlistDict>(&value_); }
  const PlistArray* array() const { return std::get_if<PlistArray>(&value_); }
  PlistArray* array() { return std::get_if<PlistArray>(&value_); }
  const std::string* string() const { return std::get_if<std::string>(&value_); }
  const PlistBytes* bytes() const { return std::get_if<PlistBytes>(&value_); }
  std::optional<bool> boolean() const;
  // Either integer width.
  std::optional<int64_t> integer() const;
  // Either float width.
  std::optional<double> real() const;

  // For a map: the value under `key`, or null.
  const PlistValue* find(const std::string& key) const;

  bool operator==(const PlistValue& other) const { return value_ == other.value_; }

 private:
  std::variant<Absent, PlistDict, PlistArray, std::string, bool, int32_t, int64_t, float, double,
               PlistBytes, Unsupported>
      value_;
};

}  // namespace zanvo

#endif  // ZANVO_ENGINE_UTILS_PLIST_VALUE_H_
