/*
 * Passes an unfinished composition from one process to a later one through a file that is consumed
 * on reading. Writing encodes the record as a magic line and five length-prefixed fields, fills a
 * temporary file and renames it into place; taking opens the file, unlinks it, checks it through
 * the open descriptor and decodes the bytes. Decoding yields a complete record or nothing. Whether
 * that record fits the focused field is a separate decision, made by comparing it with the
 * caller's program, daemon, text and clock.
 */
#include "platform/ibus/composition_hand_over.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>

#include <glib.h>

namespace zanvo::ibus {
namespace {

constexpr std::string_view kMagic = "zanvo-composition 1\n";
// Far more than a composition and a field's report of its text.
constexpr size_t kMaxBytes = 1 << 20;

// A field: its length in bytes, a newline, the bytes, a newline.
void put(std::string& out, std::string_view value) {
  out += std::to_string(value.size());
  out += '\n';
  out += value;
  out += '\n';
}

// Reads one field as put() wrote it and moves `in` past it: "4\nniha\n" gives "niha". The length
// marks the end, so a value may hold newlines itself. After false, `in` may already have lost its
// length line.
bool take(std::string_view& in, std::string& value) {
  const size_t end = in.find('\n');
  if (end == std::string_view::npos || end == 0) return false;
  size_t size = 0;
  const auto [ptr, ec] = std::from_chars(in.data(), in.data() + end, size);
  if (ec != std::errc() || ptr != in.data() + end) return false;
  in.remove_prefix(end + 1);
  if (in.size() < size + 1 || in[size] != '\n') return false;
  value.assign(in.substr(0, size));
  in.remove_prefix(size + 1);
  return true;
}

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

std::string textDigest(std::string_view text) {
  if (text.empty()) return {};
  gchar* hex = g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(text.data()), text.size());
  std::string digest(hex);
  g_free(hex);
  return digest;
}

bool accepts(const CompositionHandOver& record, const std::string& program, const std::string& daemon,
             const std::string& before, int64_t now) {
  // The order of the two time tests matters: a record from the future would give a negative age,
  // which is below the limit.
  return !record.text.empty() && !record.program.empty() && g_ascii_strcasecmp(record.program.c_str(), program.c_str()) == 0 &&
         record.daemon == daemon && !before.empty() && record.before == textDigest(before) && record.writtenAt <= now &&
         now - record.writtenAt <= kHandOverLimit.count();
}

std::string encode(const CompositionHandOver& record) {
  std::string out(kMagic);
  put(out, record.text);
  put(out, record.program);
  put(out, record.daemon);
  put(out, record.before);
  put(out, std::to_string(record.writtenAt));
  return out;
}

std::optional<CompositionHandOver> decode(std::string_view in) {
  if (!in.starts_with(kMagic)) return std::nullopt;
  in.remove_prefix(kMagic.size());
  CompositionHandOver record;
  std::string time;
  // The fields carry no names, so this order must match encode(). Bytes left after the fifth field
  // refuse the record.
  if (!take(in, record.text) || !take(in, record.program) || !take(in, record.daemon) || !take(in, record.before) ||
      !take(in, time) || !in.empty()) {
    return std::nullopt;
  }
  const auto [ptr, ec] = std::from_chars(time.data(), time.data() + time.size(), record.writtenAt);
  if (ec != std::errc() || ptr != time.data() + time.size()) return std::nullopt;
  return record;
}

bool writeHandOver(const std::string& file, const CompositionHandOver& record) {
  const std::string temporary = file + ".new";
  ::unlink(temporary.c_str());
  // The mode applies only when open() creates the file, so O_EXCL after the unlink ensures that no
  // older file's permissions are kept.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // Synced before the rename, so that the final name is not given to data still waiting to reach
  // the disk.
  const bool written = writeAll(fd, encode(record)) && ::fsync(fd) == 0;
  // close() stands first so that the descriptor is closed even when writing failed.
  if (::close(fd) != 0 || !written || ::rename(temporary.c_str(), file.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

std::optional<CompositionHandOver> takeHandOver(const std::string& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  // Removed first: whatever it holds, it is used at most once.
  ::unlink(file.c_str());
  struct stat st {};
  std::string bytes;
  // Any permission bit for group or others refuses the file. `bytes` then stays empty, and
  // decode() finds no magic line.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0 &&
      static_cast<size_t>(st.st_size) <= kMaxBytes) {
    std::array<char, 4096> buffer;
    for (;;) {
      const ssize_t n = ::read(fd, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || bytes.size() + static_cast<size_t>(n) > kMaxBytes) break;
      bytes.append(buffer.data(), static_cast<size_t>(n));
    }
  }
  ::close(fd);
  return decode(bytes);
}

int64_t wallClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace zanvo::ibus
