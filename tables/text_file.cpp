#include "tables/text_file.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/utf8.h"
#include "tables/text_decoder.h"

namespace zanvo::tables {
namespace {

bool isBinaryByte(unsigned char c) {
  return c < 0x20 && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r' && c != 0x1B;
}

bool holdsBinary(std::string_view text) {
  for (char c : text) {
    if (isBinaryByte(static_cast<unsigned char>(c)) || c == 0x7F) return true;
  }
  return false;
}

bool isBlank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos;
}

TextFile refusedAs(TextFile::Problem problem, int error = 0) {
  TextFile out;
  out.problem = problem;
  out.error = error;
  return out;
}

}  // namespace

TextFile TextFile::read(const std::string& path, uint64_t maxBytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return refusedAs(Problem::unreadable, errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int why = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    return refusedAs(Problem::unreadable, why);
  }
  TextFile out;
  out.bytes = static_cast<uint64_t>(st.st_size);
  if (out.bytes > maxBytes) {
    ::close(fd);
    out.problem = Problem::tooLarge;
    return out;
  }
  std::string raw(static_cast<size_t>(out.bytes), '\0');
  size_t got = 0;
  while (got < raw.size()) {
    const ssize_t n = ::read(fd, raw.data() + got, raw.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int why = errno;
      ::close(fd);
      return refusedAs(Problem::unreadable, why);
    }
    if (n == 0) break;  // the file shrank meanwhile
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  raw.resize(got);

  if (raw.empty()) return refusedAs(Problem::empty);
  // Outside UTF-16 no encoding here puts a control byte inside a character:
  // binary data is known before any decoding.
  const bool utf16 = raw.starts_with("\xFF\xFE") || raw.starts_with("\xFE\xFF");
  if (!utf16 && holdsBinary(raw)) return refusedAs(Problem::notText);
  // Plain UTF-8, the usual case, is taken as it is: no second copy.
  if (raw.starts_with("\xEF\xBB\xBF")) {
    if (isStrictUtf8(std::string_view(raw).substr(3))) raw.erase(0, 3);
  }
  std::string text;
  if (!raw.starts_with("\xEF\xBB\xBF") && !utf16 && isStrictUtf8(raw)) {
    text = std::move(raw);
  } else {
    std::optional<DecodedText> decoded = TextDecoder::decode(raw);
    if (!decoded) return refusedAs(holdsBinary(raw) ? Problem::notText : Problem::undecodable);
    text = std::move(decoded->utf8);
  }
  if (holdsBinary(text)) return refusedAs(Problem::notText);
  if (isBlank(text)) return refusedAs(Problem::empty);
  out.utf8 = std::move(text);
  return out;
}

namespace {

// A size in MB of 2^20 bytes, as file managers count, rounded to a tenth: to
// more places when a tenth would not show it above the limit.
std::string megabytes(uint64_t bytes, uint64_t limit) {
  const double size = static_cast<double>(bytes) / (1 << 20);
  const double cap = static_cast<double>(limit) / (1 << 20);
  char text[32];
  for (int places = 1; places <= 3; ++places) {
    const auto end = std::to_chars(text, text + sizeof text, size, std::chars_format::fixed, places).ptr;
    double shown = 0;
    std::from_chars(text, end, shown);
    if (shown > cap) return std::string(text, end) + " MB";
  }
  return std::to_string(bytes) + " 字节";
}

}  // namespace

std::string TextFile::problemText(const std::string& noun, uint64_t maxBytes) const {
  switch (problem) {
    case Problem::none:
      return {};
    case Problem::unreadable:
      if (error == ENOENT) return "找不到" + noun;
      if (error == EACCES) return "没有读取" + noun + "的权限";
      if (error == EISDIR) return noun + "是一个文件夹";
      return noun + "无法读取（" + std::strerror(error) + "）";
    case Problem::tooLarge:
      return noun + "太大（" + megabytes(bytes, maxBytes) + "），不能超过 " + std::to_string(maxBytes >> 20) + " MB";
    case Problem::empty:
      return noun + "是空的";
    case Problem::notText:
      return noun + "不是文本文件（含有二进制数据）；请选择 .txt 文本，UTF-16 文本须带 BOM";
    case Problem::undecodable:
      return "无法识别" + noun + "的编码；请存为 UTF-8（可带 BOM）、带 BOM 的 UTF-16 或 GB18030";
  }
  return {};
}

}  // namespace zanvo::tables
