#include "ZanvoMac3/candidates/formatting.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "config/color_value.h"

namespace zanvo::candidates {

QString colorToHexString(const QColor& color) {
  if (!color.isValid()) return QString();
  QColor rgb = color.toRgb();
  int64_t value = zanvo::colorToRGBValue(Color{{rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()}});
  return QString::asprintf("%02x%02x%02x", int(value >> 16 & 0xFF), int(value >> 8 & 0xFF), int(value & 0xFF))
      .toUpper();
}

int64_t colorToRGBValue(const QColor& color) {
  bool ok = false;
  int64_t value = colorToHexString(color).toLongLong(&ok, 16);
  return ok ? value : 0;
}

QColor colorFromRGBValue(int64_t value) {
  return QColor(int(value >> 16 & 0xFF), int(value >> 8 & 0xFF), int(value & 0xFF));
}

QString numeralLabel(int n) {
  static const char16_t* const kNumerals[] = {u"三", u"四", u"五", u"六", u"七", u"八", u"九", u"十"};
  if (n < 3 || n > 10) return QString::fromUtf16(u"四");
  return QString::fromUtf16(kNumerals[n - 3]);
}

namespace {

off_t sizeOf(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) {
    throw std::system_error(errno, std::generic_category(), "cannot examine " + path);
  }
  return info.st_size;
}

}  // namespace

bool filesHaveSameSize(const std::string& pathA, const std::string& pathB) {
  off_t a = sizeOf(pathA);
  return a == sizeOf(pathB);
}

}  // namespace zanvo::candidates
