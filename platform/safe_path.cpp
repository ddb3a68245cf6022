/*
 * Decides whether a name stays inside a folder, by spelling alone or also by where it leads on
 * disk. pathInside checks the spelling first, then compares canonical paths, then looks for
 * dangling links; the first failed step gives the refusal. The caller gets the path as joined, not
 * the canonical one.
 */
#include "platform/safe_path.h"

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "platform/utf8.h"

namespace zanvo {
namespace {

namespace fs = std::filesystem;

bool hasControlCharacter(std::string_view utf8) {
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<uint8_t>(utf8[i]);
    if (c < 0x20 || c == 0x7F) return true;
    // U+0080..U+009F are C2 80..C2 9F.
    if (c == 0xC2 && i + 1 < utf8.size() && static_cast<uint8_t>(utf8[i + 1]) <= 0x9F) return true;
  }
  return false;
}

// Whether `inner` lies strictly below `outer`, part by part.
bool isBelow(const fs::path& inner, const fs::path& outer) {
  // Comparing whole parts keeps "/a/bc" from counting as below "/a/b", which a text prefix would
  // allow.
  auto i = inner.begin();
  for (const fs::path& part : outer) {
    if (part.empty()) continue;  // the trailing "" of "a/b/"
    if (i == inner.end() || *i != part) return false;
    ++i;
  }
  // Something must be left over: a folder is not below itself.
  return i != inner.end() && !i->empty();
}

// The reason must not be empty, since InsidePath counts as accepted when its error is empty.
InsidePath refuse(std::string why) { return {"", std::move(why)}; }

}  // namespace

bool isPlainRelativeName(std::string_view name) {
  if (name.empty() || name.find('\0') != std::string_view::npos) return false;
  if (name.front() == '/') return false;
  size_t start = 0;
  // "<=" lets the empty part after a trailing "/" be seen too. Empty parts pass here, so
  // "KeyMaps/" is accepted.
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(start, end - start);
    if (part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

InsidePath pathInside(const std::string& folder, std::string_view name, bool allowSubfolders) {
  if (name.empty()) return refuse("名称为空");
  if (!isStrictUtf8(name)) return refuse("名称不是有效的 UTF-8 文本");
  if (hasControlCharacter(name)) return refuse("名称含有控制字符");
  if (name.front() == '/') return refuse("名称不可以是绝对路径");
  if (!allowSubfolders && name.find('/') != std::string_view::npos) return refuse("名称不可以含有“/”");
  size_t start = 0;
  // For "a/" the second round starts at 2, the size, and finds an empty part, which is refused
  // here.
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(start, end - start);
    if (part.empty()) return refuse("名称含有空的路径部分");
    if (part == "." || part == "..") return refuse("名称不可以含有“.”或“..”部分");
    start = end + 1;
  }

  std::string joined = folder;
  if (joined.empty() || joined.back() != '/') joined += '/';
  joined += name;
  std::error_code error;
  // Both sides are made canonical, so a folder that is itself reached through a link still
  // compares equal to the start of its contents.
  const fs::path base = fs::weakly_canonical(fs::path(folder), error);
  if (error) return refuse("无法确定文件夹 " + folder + " 的位置: " + error.message());
  const fs::path target = fs::weakly_canonical(fs::path(joined), error);
  if (error) return refuse("无法确定 " + joined + " 的位置: " + error.message());
  if (!isBelow(target, base)) return refuse("名称指向文件夹之外");
  // weakly_canonical takes a link to nothing as a plain missing name, yet
  // creating a file there would follow the link wherever it points.
  fs::path walk = fs::path(folder);
  // Checks each part on the way, not just the last: in "dangling/x" the link is the first one.
  for (const fs::path& part : fs::path(std::string(name))) {
    walk /= part;
    if (fs::is_symlink(fs::symlink_status(walk, error)) && !fs::exists(fs::status(walk, error))) {
      return refuse("名称指向不存在的链接目标");
    }
  }
  return {std::move(joined), ""};
}

}  // namespace zanvo
