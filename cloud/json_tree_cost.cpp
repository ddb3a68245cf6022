#include "cloud/json_tree_cost.h"

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zanvo {

namespace {

using json = nlohmann::json;

// glibc hands out chunks of 16-byte multiples with an 8-byte header, at
// least 32 bytes.
constexpr int64_t chunk(int64_t bytes) { return std::max<int64_t>(32, (bytes + 8 + 15) & ~int64_t{15}); }

constexpr int64_t kMap = chunk(sizeof(json::object_t));
constexpr int64_t kMember = chunk(32 + sizeof(json::object_t::value_type));  // a red-black tree node
constexpr int64_t kVector = chunk(sizeof(json::array_t));
constexpr int64_t kString = chunk(sizeof(json::string_t));
// An element's slot, the vector's doubling included: while it grows from n
// to 2n slots both buffers live, 3n slots for n + 1 elements.
constexpr int64_t kElement = 3 * sizeof(json);

// Past the 15 characters kept inside a std::string, its own buffer.
int64_t textBytes(size_t size) { return size > 15 ? chunk(static_cast<int64_t>(size) + 1) : 0; }
// A tree is torn down through a vector of the values it held.
constexpr int64_t kTeardown = 2 * sizeof(json);

class Measure {
 public:
  enum class Stop { None, Malformed, TooDeep, TooLarge };

  Measure(int maxDepth, int64_t maxBytes) : maxDepth_(maxDepth), maxBytes_(maxBytes) {}

  bool null() { return value(0); }
  bool boolean(bool) { return value(0); }
  bool number_integer(json::number_integer_t) { return value(0); }
  bool number_unsigned(json::number_unsigned_t) { return value(0); }
  bool number_float(json::number_float_t, const json::string_t&) { return value(0); }
  bool string(json::string_t& text) { return value(kString + textBytes(text.size())); }
  bool binary(json::binary_t& bytes) { return value(kString + textBytes(bytes.size())); }
  bool key(json::string_t& text) { return add(kMember + textBytes(text.size())); }
  bool start_object(size_t) { return open(false, kMap); }
  bool start_array(size_t) { return open(true, kVector); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool parse_error(size_t, const std::string&, const nlohmann::detail::exception&) {
    stop_ = Stop::Malformed;
    return false;
  }

  Stop stop() const { return stop_; }
  int64_t bytes() const { return bytes_; }

 private:
  // A value takes a slot in its array (in an object it lives in its
  // member), and one more while the tree is torn down.
  bool value(int64_t bytes) {
    return add(bytes + kTeardown + (!inArray_.empty() && inArray_.back() ? kElement : 0));
  }
  bool open(bool array, int64_t bytes) {
    if (!value(bytes)) return false;
    if (static_cast<int>(inArray_.size()) >= maxDepth_) {
      stop_ = Stop::TooDeep;
      return false;
    }
    inArray_.push_back(array);
    return true;
  }
  bool close() {
    inArray_.pop_back();
    return true;
  }
  bool add(int64_t bytes) {
    bytes_ += bytes;
    if (bytes_ <= maxBytes_) return true;
    stop_ = Stop::TooLarge;
    return false;
  }

  const int maxDepth_;
  const int64_t maxBytes_;
  int64_t bytes_ = 0;
  std::vector<bool> inArray_;
  Stop stop_ = Stop::None;
};

bool numberish(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' || c == '-' || c == '.';
}

}  // namespace

int64_t jsonParserBytes(std::string_view text) {
  // The parser starts its buffers afresh at each string and number; until
  // the next it keeps every byte read (literals and punctuation too), and a
  // string's text beside its bytes. A buffer doubles as it grows: at most
  // twice its bytes, three times while it moves.
  size_t run = 0, runStart = 0, string = 0, stringStart = 0;
  bool inString = false, escaped = false;
  char before = ' ';
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
        string = std::max(string, i - stringStart);
        before = c;
      }
      continue;
    }
    if (c == '"' || ((c == '-' || (c >= '0' && c <= '9')) && !numberish(before))) {
      run = std::max(run, i - runStart);
      runStart = i;
    }
    if (c == '"') {
      inString = true;
      stringStart = i;
    }
    before = c;
  }
  run = std::max(run, text.size() - runStart);
  if (inString) string = std::max(string, text.size() - stringStart);
  return 3 * chunk(static_cast<int64_t>(run) + 1) + 3 * chunk(static_cast<int64_t>(string) + 1);
}

CloudResult<int64_t> jsonTreeBytes(std::string_view text, int maxDepth, int64_t maxTreeBytes) {
  Measure measure(maxDepth, maxTreeBytes);
  const bool whole = json::sax_parse(text.begin(), text.end(), &measure);
  switch (measure.stop()) {
    case Measure::Stop::TooDeep:
      return CloudError(CloudErrorCode::InvalidArguments, "the body nests deeper than " + std::to_string(maxDepth) + " levels");
    case Measure::Stop::TooLarge:
      return CloudError(CloudErrorCode::LimitExceeded, "the body holds too many values to be read");
    case Measure::Stop::Malformed:
      break;
    case Measure::Stop::None:
      if (whole) return measure.bytes();
      break;
  }
  return CloudError(CloudErrorCode::InvalidArguments, "the body is not well-formed JSON");
}

}  // namespace zanvo
