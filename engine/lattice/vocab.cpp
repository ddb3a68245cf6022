/*
 * Checks a vocabulary image once at construction, then decodes single words from it on demand. The
 * constructor proves that the header and offset table fit and copies the offsets without judging
 * them; get() therefore checks each word's range before it touches the buffer. The bytes then go
 * through decodeGB18030, which uses a converter private to the calling thread, so lookups share no
 * mutable state.
 */
#include "engine/lattice/vocab.h"

#include <cerrno>
#include <stdexcept>

#include <iconv.h>

#include "engine/utils/signed_hex.h"

namespace zanvo {
namespace {

constexpr int64_t kHeaderSize = 12;

// One converter per thread: an iconv descriptor keeps state and must not be
// shared between threads.
class Gb18030Decoder {
 public:
  Gb18030Decoder() : cd_(iconv_open("UTF-8", "GB18030")) {
    // Throwing here means the destructor does not run, so the failed descriptor is never passed to
    // iconv_close.
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
      throw std::runtime_error("GB18030 decoder unavailable, errno: " + std::to_string(errno));
    }
  }
  ~Gb18030Decoder() { iconv_close(cd_); }
  Gb18030Decoder(const Gb18030Decoder&) = delete;
  Gb18030Decoder& operator=(const Gb18030Decoder&) = delete;

  // The UTF-8 text of `length` GB18030 bytes, or empty when any is invalid.
  std::string decode(const uint8_t* data, size_t length) {
    // Puts the descriptor back in its initial state, so that a previous decode that stopped on bad
    // bytes cannot affect this one.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    // GB18030 never takes fewer bytes than the UTF-8 it decodes to, except
    // that a two-byte sequence may give three bytes.
    std::string out(length * 2 + 4, '\0');
    char* in = const_cast<char*>(reinterpret_cast<const char*>(data));
    size_t inLeft = length;
    char* outPtr = out.data();
    size_t outLeft = out.size();
    if (iconv(cd_, &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) {
      return {};
    }
    // A call without input flushes whatever the converter still holds, appending at outPtr.
    if (iconv(cd_, nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1)) return {};
    out.resize(out.size() - outLeft);
    return out;
  }

 private:
  iconv_t cd_;
};

// Both sizes are 64-bit because a hostile count can ask for more than 8 GB.
void requireSize(int64_t size, int64_t needed, const std::string& what) {
  if (size < needed) {
    throw std::invalid_argument("Vocab file truncated: " + what + " needs " + std::to_string(needed) +
                                " bytes, got " + std::to_string(size));
  }
}

void putInt(std::vector<uint8_t>& out, int32_t value) {
  auto v = static_cast<uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

}  // namespace

// Each requireSize must stay ahead of the reads it covers. The table check also comes before
// reserve, so a huge count in a short file fails without a huge allocation.
Vocab::Vocab(std::shared_ptr<MemoryBuffer> buffer) : buffer_(std::move(buffer)) {
  const int64_t size = buffer_->size();
  requireSize(size, 4, "the magic");
  int32_t magic = buffer_->getInt(0);
  if (magic != kMagic) throw std::invalid_argument("Invalid Vocab Magic: " + signedHex(magic));
  requireSize(size, 8, "the version");
  int32_t version = buffer_->getInt(4);
  if (version != kVersion) {
    throw std::invalid_argument("Unsupported Version: " + std::to_string(version));
  }
  requireSize(size, kHeaderSize, "the header");
  int32_t count = buffer_->getInt(8);
  if (count < 0) throw std::invalid_argument("Invalid Vocab count: " + std::to_string(count));
  // N words need N + 1 offsets; the cast comes first because 0x7FFFFFFF + 1 overflows 32 bits.
  const int64_t entries = static_cast<int64_t>(count) + 1;
  stringArea_ = kHeaderSize + 4 * entries;
  requireSize(size, stringArea_, "the offset table of " + std::to_string(count) + " words");
  offsets_.reserve(static_cast<size_t>(entries));
  for (int64_t i = 0; i < entries; ++i) offsets_.push_back(buffer_->getInt(kHeaderSize + 4 * i));
}

std::string Vocab::get(int32_t id) const {
  if (id < 0 || id >= size()) return {};
  const int64_t start = offsets_[id];
  const int64_t length = static_cast<int64_t>(offsets_[id + 1]) - start;
  // With start at least 0, length is at most 0x7FFFFFFF, so the casts to int32_t below lose
  // nothing.
  if (length <= 0 || start < 0) return {};
  // A range outside the file reads as an empty word.
  const int64_t position = stringArea_ + start;
  // If length exceeds the file size, the right side is negative and the word is refused.
  if (position > buffer_->size() - length) return {};
  std::vector<uint8_t> bytes = buffer_->getBytes(position, static_cast<int32_t>(length));
  return decodeGB18030(bytes, 0, static_cast<int32_t>(length));
}

// `offsets` needs at least one element: an empty table writes the count -1, which the constructor
// rejects.
Vocab Vocab::forTesting(const std::vector<int32_t>& offsets, const std::vector<uint8_t>& blob) {
  std::vector<uint8_t> image;
  image.reserve(kHeaderSize + 4 * offsets.size() + blob.size());
  putInt(image, kMagic);
  putInt(image, kVersion);
  putInt(image, static_cast<int32_t>(offsets.size()) - 1);
  for (int32_t offset : offsets) putInt(image, offset);
  image.insert(image.end(), blob.begin(), blob.end());
  return Vocab(std::make_shared<HeapMemoryBuffer>(std::move(image)));
}

std::string decodeGB18030(const std::vector<uint8_t>& bytes, int32_t offset, int32_t length) {
  // Comes before the range check, so an empty request succeeds at any offset.
  if (length <= 0) return {};
  if (offset < 0 || static_cast<int64_t>(offset) + length > static_cast<int64_t>(bytes.size())) {
    throw std::out_of_range("Offset: " + std::to_string(offset) + ", Size: " + std::to_string(bytes.size()));
  }
  // Built on a thread's first decode that gets this far and kept until the thread ends.
  thread_local Gb18030Decoder decoder;
  return decoder.decode(bytes.data() + offset, static_cast<size_t>(length));
}

}  // namespace zanvo
