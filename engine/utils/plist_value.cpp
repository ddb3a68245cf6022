#include "engine/utils/plist_value.h"

namespace zanvo {

std::optional<bool> PlistValue::boolean() const {
  if (const bool* b = std::get_if<bool>(&value_)) return *b;
  return std::nullopt;
}

std::optional<int64_t> PlistValue::integer() const {
  if (const int32_t* v = std::get_if<int32_t>(&value_)) return *v;
  if (const int64_t* v = std::get_if<int64_t>(&value_)) return *v;
  return std::nullopt;
}

std::optional<double> PlistValue::real() const {
  if (const float* v = std::get_if<float>(&value_)) return *v;
  if (const double* v = std::get_if<double>(&value_)) return *v;
  return std::nullopt;
}

const PlistValue* PlistValue::find(const std::string& key) const {
  const PlistDict* d = dict();
  if (!d) return nullptr;
  auto it = d->find(key);
  return it == d->end() ? nullptr : &it->second;
}

}  // namespace zanvo
