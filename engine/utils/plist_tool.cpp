// The property-list tool over libplist 2.2, which reads XML and binary
// ("bplist00") property lists and writes XML ones.
//
// libplist 2.2 quirks this file works around:
//  - it has no signed integer node: every integer is a PLIST_UINT holding the
//    64-bit pattern, and the XML writer prints a node made by plist_new_uint
//    as a signed number, so int64 -> uint64 -> int64 round-trips;
//  - dates are seconds (and microseconds) since 2001-01-01 UTC;
//  - buffers are passed with 32-bit lengths.
#include "engine/utils/plist_tool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <plist/plist.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "engine/utils/orphaned_files.h"
#include "engine/utils/resource_locator.h"

namespace zanvo {
namespace {

// Seconds from 1970-01-01 to 2001-01-01, the epoch of property-list dates.
constexpr double kPlistEpochOffset = 978307200.0;
constexpr const char* kCannotConvert = "Cannot convert object to plist";
constexpr const char* kFailedToSerialize = "Failed to serialize plist";
// Property lists nest a few levels; a deeper tree is refused as if it were no
// property list rather than risk the stack in the recursive conversion.
constexpr int kMaxDepth = 512;

struct TooDeep {};

struct PlistDeleter {
  void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// ---- Reading --------------------------------------------------------------

PlistValue toValue(plist_t node, int depth);

PlistDict toDict(plist_t node, int depth) {
  PlistDict dict;
  plist_dict_iter iter = nullptr;
  plist_dict_new_iter(node, &iter);
  if (!iter) return dict;
  std::unique_ptr<void, decltype(&std::free)> iterGuard(iter, &std::free);
  for (;;) {
    char* key = nullptr;
    plist_t child = nullptr;
    plist_dict_next_item(node, iter, &key, &child);
    if (!key) break;
    std::string text(key);
    std::free(key);
    if (child) dict.insert_or_assign(std::move(text), toValue(child, depth + 1));
  }
  return dict;
}

PlistValue toValue(plist_t node, int depth) {
  if (depth > kMaxDepth) throw TooDeep{};
  switch (plist_get_node_type(node)) {
    case PLIST_DICT:
      return toDict(node, depth);
    case PLIST_ARRAY: {
      PlistArray array;
      uint32_t size = plist_array_get_size(node);
      array.reserve(size);
      for (uint32_t i = 0; i < size; ++i) {
        if (plist_t child = plist_array_get_item(node, i)) array.push_back(toValue(child, depth + 1));
      }
      return array;
    }
    case PLIST_STRING: {
      uint64_t length = 0;
      const char* text = plist_get_string_ptr(node, &length);
      return text ? std::string(text, length) : std::string();
    }
    case PLIST_BOOLEAN: {
      uint8_t value = 0;
      plist_get_bool_val(node, &value);
      return value != 0;
    }
    case PLIST_UINT: {
      uint64_t value = 0;
      plist_get_uint_val(node, &value);
      return static_cast<int64_t>(value);
    }
    case PLIST_REAL: {
      double value = 0;
      plist_get_real_val(node, &value);
      return value;
    }
    case PLIST_DATA: {
      uint64_t length = 0;
      const char* data = plist_get_data_ptr(node, &length);
      const auto* bytes = reinterpret_cast<const uint8_t*>(data);
      return data ? PlistBytes(bytes, bytes + length) : PlistBytes();
    }
    case PLIST_DATE: {
      int32_t sec = 0;
      int32_t usec = 0;
      plist_get_date_val(node, &sec, &usec);
      return static_cast<double>(sec) + static_cast<double>(usec) / 1e6 + kPlistEpochOffset;
    }
    case PLIST_UID: {
      uint64_t value = 0;
      plist_get_uid_val(node, &value);
      return "UID(" + std::to_string(value) + ")";
    }
    default:
      return std::string("<unknown>");
  }
}

// Big-endian unsigned integer of `width` (1..8) bytes at `p`.
uint64_t readBigEndian(const unsigned char* p, size_t width) {
  uint64_t v = 0;
  for (size_t i = 0; i < width; ++i) v = (v << 8) | p[i];
  return v;
}

// True when a binary property list holds a string or key with a NUL in it.
// libplist reads such a string, but its accessors then stop the process on
// an assertion (the text's length differs from strlen), so a downloaded or
// damaged file must be turned away before they run. Structural damage is left
// to libplist to refuse.
bool binaryStringsHoldNul(const unsigned char* data, size_t size) {
  constexpr size_t kHeader = 8, kTrailer = 32;
  if (size < kHeader + kTrailer || std::memcmp(data, "bplist00", kHeader) != 0) return false;
  const unsigned char* trailer = data + size - kTrailer;
  const size_t offsetWidth = trailer[6];
  const uint64_t objects = readBigEndian(trailer + 8, 8);
  const uint64_t table = readBigEndian(trailer + 24, 8);
  if (offsetWidth < 1 || offsetWidth > 8 || table >= size || objects > (size - table) / offsetWidth) return false;
  for (uint64_t i = 0; i < objects; ++i) {
    const uint64_t at = readBigEndian(data + table + i * offsetWidth, offsetWidth);
    if (at >= size - kTrailer) continue;
    const unsigned type = data[at] >> 4;
    if (type != 0x5 && type != 0x6 && type != 0x7) continue;  // ASCII, UTF-16, UTF-8 texts
    uint64_t length = data[at] & 0x0f;
    uint64_t start = at + 1;
    if (length == 0x0f) {  // the length follows as an integer object
      if (start >= size || (data[start] >> 4) != 0x1) continue;
      const size_t width = size_t{1} << (data[start] & 0x0f);
      if (width > 8 || start + 1 + width > size) continue;
      length = readBigEndian(data + start + 1, width);
      start += 1 + width;
    }
    const uint64_t unit = type == 0x6 ? 2 : 1;
    if (start > size || length > (size - start) / unit) continue;
    for (uint64_t k = 0; k < length; ++k) {
      const unsigned char* c = data + start + k * unit;
      if (c[0] == 0 && (unit == 1 || c[1] == 0)) return true;
    }
  }
  return false;
}

// The root parsed from `size` bytes, or null when they are no property list.
PlistPtr parse(const char* data, size_t size) {
  if (size == 0) return nullptr;
  if (size > std::numeric_limits<uint32_t>::max()) {
    throw std::length_error("property list too large");
  }
  if (binaryStringsHoldNul(reinterpret_cast<const unsigned char*>(data), size)) return nullptr;
  plist_t root = nullptr;
  plist_from_memory(data, static_cast<uint32_t>(size), &root);
  return PlistPtr(root);
}

// The root of `data` when it is of the kind of Result (map or list), else none.
template <typename Result>
std::optional<Result> parseRoot(const char* data, size_t size) {
  PlistPtr root = parse(data, size);
  plist_type want = std::is_same_v<Result, PlistDict> ? PLIST_DICT : PLIST_ARRAY;
  if (!root || plist_get_node_type(root.get()) != want) return std::nullopt;
  PlistValue value;
  try {
    value = toValue(root.get(), 0);
  } catch (const TooDeep&) {
    return std::nullopt;
  }
  if constexpr (std::is_same_v<Result, PlistDict>) {
    return std::move(*value.dict());
  } else {
    return std::move(*value.array());
  }
}

// The same, with the empty result for none.
template <typename Result>
Result readRoot(const char* data, size_t size) {
  return parseRoot<Result>(data, size).value_or(Result{});
}

// The whole file, or none when it cannot be read.
std::optional<std::string> readFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) bytes.reserve(static_cast<size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return bytes;
}

// Reads the file's root; every ordinary error gives the empty result.
template <typename Result>
Result readPath(const std::string& path) {
  try {
    std::optional<std::string> bytes = readFile(path);
    if (!bytes) return {};
    return readRoot<Result>(bytes->data(), bytes->size());
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    return {};
  }
}

template <typename Result>
Result readBundle(const std::string& name) {
  try {
    std::string base = name;
    static constexpr std::string_view kExtension = ".plist";
    if (base.ends_with(kExtension)) base.resize(base.size() - kExtension.size());
    std::optional<std::string> path = ResourceLocator::pathForResource(base, "plist");
    if (!path) return {};
    return readPath<Result>(*path);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    return {};
  }
}

// ---- Writing --------------------------------------------------------------

// A text may not hold a NUL: libplist would cut it off there.
void checkText(const std::string& text) {
  if (text.find('\0') != std::string::npos) throw std::runtime_error(kFailedToSerialize);
}

// The libplist node for `value`, or null for a value without a property-list
// form (absent, unsupported).
PlistPtr toNode(const PlistValue& value) {
  switch (value.kind()) {
    case PlistValue::Kind::Dict: {
      PlistPtr dict(plist_new_dict());
      for (const auto& [key, child] : *value.dict()) {
        PlistPtr node = toNode(child);
        if (!node) continue;
        checkText(key);
        plist_dict_set_item(dict.get(), key.c_str(), node.release());
      }
      return dict;
    }
    case PlistValue::Kind::Array: {
      PlistPtr array(plist_new_array());
      for (const PlistValue& child : *value.array()) {
        if (PlistPtr node = toNode(child)) plist_array_append_item(array.get(), node.release());
      }
      return array;
    }
    case PlistValue::Kind::String:
      checkText(*value.string());
      return PlistPtr(plist_new_string(value.string()->c_str()));
    case PlistValue::Kind::Bool:
      return PlistPtr(plist_new_bool(*value.boolean() ? 1 : 0));
    case PlistValue::Kind::Int32:
    case PlistValue::Kind::Int64:
      return PlistPtr(plist_new_uint(static_cast<uint64_t>(*value.integer())));
    case PlistValue::Kind::Float:
    case PlistValue::Kind::Double:
      return PlistPtr(plist_new_real(*value.real()));
    case PlistValue::Kind::Bytes: {
      const PlistBytes& bytes = *value.bytes();
      static const char kEmpty = 0;
      const char* data = bytes.empty() ? &kEmpty : reinterpret_cast<const char*>(bytes.data());
      return PlistPtr(plist_new_data(data, bytes.size()));
    }
    case PlistValue::Kind::Absent:
    case PlistValue::Kind::Unsupported:
      return nullptr;
  }
  return nullptr;
}

PlistBytes serialize(const PlistValue& obj) {
  PlistPtr root = toNode(obj);
  if (!root) throw std::invalid_argument(kCannotConvert);
  char* xml = nullptr;
  uint32_t length = 0;
  plist_to_xml(root.get(), &xml, &length);
  if (!xml || length == 0) {
    if (xml) plist_to_xml_free(xml);
    throw std::runtime_error(kFailedToSerialize);
  }
  PlistBytes bytes(xml, xml + length);
  plist_to_xml_free(xml);
  return bytes;
}

bool writeAll(int fd, const PlistBytes& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Temporary files of `target` are named ".<name>.tmp<pid>.<n>" beside it,
// <pid> being the writing process.
std::string temporaryPrefix(const std::filesystem::path& target) {
  return "." + target.filename().string() + ".tmp";
}

// Removes the temporary files of `target` that writers which are gone left
// behind (killed or crashed between creating and renaming one), so that
// they do not pile up.
void removeOrphanedTemporaries(const std::filesystem::path& target) {
  removeOrphanedFiles(target.parent_path(), temporaryPrefix(target));
}

// Writes `bytes` to a new file beside `path`, flushes it and renames it over
// `path`, so that readers see the old file or the new one, never a part.
// False with errno set when it could not.
bool replaceFileAtomically(const std::string& path, const PlistBytes& bytes) {
  namespace fs = std::filesystem;
  fs::path target(path);
  if (target.filename().empty()) {
    errno = EISDIR;
    return false;
  }
  removeOrphanedTemporaries(target);
  static std::atomic<unsigned> counter{0};
  fs::path temp = target.parent_path() / (temporaryPrefix(target) + std::to_string(::getpid()) +
                                          "." + std::to_string(counter.fetch_add(1)));
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = writeAll(fd, bytes);
  // Keep the permissions of the file being replaced.
  struct stat st {};
  if (ok && ::stat(path.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
  ok = ok && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    const int error = errno;
    ::unlink(temp.c_str());
    errno = error;
    return false;
  }
  // Make the rename itself durable.
  fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  int dirfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirfd >= 0) {
    ::fsync(dirfd);
    ::close(dirfd);
  }
  return true;
}

class LibplistTool : public PlistTool {
 public:
  void initContext(const void*) override {}

  PlistArray readPlistArray(const std::string& path) override { return readPath<PlistArray>(path); }
  PlistArray readPlistArrayFromBundle(const std::string& name) override {
    return readBundle<PlistArray>(name);
  }
  PlistArray readPlistArrayFromData(const PlistBytes& data) override {
    return readRoot<PlistArray>(reinterpret_cast<const char*>(data.data()), data.size());
  }

  PlistDict readPlistDict(const std::string& path) override { return readPath<PlistDict>(path); }
  PlistDict readPlistDictFromBundle(const std::string& name) override {
    return readBundle<PlistDict>(name);
  }
  PlistDict readPlistDictFromData(const PlistBytes& data) override {
    return readRoot<PlistDict>(reinterpret_cast<const char*>(data.data()), data.size());
  }

  bool writePlist(const std::string& path, const PlistValue& obj) override {
    return replaceFileAtomically(path, serialize(obj));
  }

  PlistBytes writePlistToData(const PlistValue& obj) override { return serialize(obj); }
};

}  // namespace

std::unique_ptr<PlistTool> getPlistTool() { return std::make_unique<LibplistTool>(); }

std::optional<PlistDict> parsePlistDict(const PlistBytes& data) {
  return parseRoot<PlistDict>(reinterpret_cast<const char*>(data.data()), data.size());
}

std::optional<PlistArray> parsePlistArray(const PlistBytes& data) {
  return parseRoot<PlistArray>(reinterpret_cast<const char*>(data.data()), data.size());
}

}  // namespace zanvo
