/*
 * Works on a request's raw text without keeping state between calls. requestHeadEnd finds the end
 * of the head as bytes arrive, and foldsALine looks through those bytes for a continued line.
 * targetOf then cuts the target at the first '?', matches the path segment by segment and keeps
 * the query undecoded, so that queryValue can decode one value when a route asks for it.
 */
#include "cloud/server/request_head.h"

#include <vector>

#include "cloud/cloud_rules.h"

namespace zanvo {

namespace {

namespace http = boost::beast::http;

// Skips the first character unchecked, so the caller makes sure it is '/'. A trailing slash yields
// an empty last segment: "/v1/private/save/" has four parts and matches no route. The views point
// into `path`, which must outlive them.
std::vector<std::string_view> pathSegments(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 1;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Target targetOf(http::verb method, std::string_view text) {
  Target target;
  const size_t question = text.find('?');
  target.path = std::string(text.substr(0, question));
  if (question != std::string_view::npos) target.query = std::string(text.substr(question + 1));
  const std::string& path = target.path;
  if (path.empty() || path[0] != '/') return target;
  auto parts = pathSegments(path);
  if (parts.size() == 2 && parts[0] == "v1" && parts[1] == "account" && method == http::verb::get) {
    target.route = Route::Account;
    return target;
  }
  if (parts.size() < 3 || parts[0] != "v1" || !scopeFromName(parts[1])) return target;
  // Set before the operation is matched, so a target that stays Unknown can still carry the scope
  // it named.
  target.scope = *scopeFromName(parts[1]);
  if (parts.size() == 3 && method == http::verb::post &&
      (parts[2] == "save" || parts[2] == "fetch" || parts[2] == "query" || parts[2] == "delete")) {
    target.route = Route::Json;
    target.operation = std::string(parts[2]);
  } else if (parts.size() == 4 && parts[2] == "assets" && isAssetId(parts[3])) {
    target.operation = std::string(parts[3]);
    if (method == http::verb::put) target.route = Route::AssetUpload;
    if (method == http::verb::get) target.route = Route::AssetDownload;
  }
  return target;
}

std::optional<std::string> queryValue(std::string_view query, std::string_view name) {
  size_t start = 0;
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view pair = query.substr(start, end - start);
    const size_t equals = pair.find('=');
    if (pair.substr(0, equals) == name) {
      // Without the check for npos, equals + 1 would wrap to 0 and "zone" would become its own
      // value.
      const std::string_view raw = equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1);
      std::string value;
      for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '+') {
          value += ' ';
        } else if (raw[i] == '%') {
          // Both digits must be there: in "%4", i + 2 is 2, the size, so the value is refused.
          if (i + 2 >= raw.size()) return std::nullopt;
          const int high = hexValue(raw[i + 1]);
          const int low = hexValue(raw[i + 2]);
          if (high < 0 || low < 0) return std::nullopt;
          value += static_cast<char>(high * 16 + low);
          i += 2;
        } else {
          value += raw[i];
        }
      }
      return value;
    }
    start = end + 1;
  }
  return std::nullopt;
}

size_t requestHeadEnd(std::string_view bytes, size_t from) {
  // Steps back two bytes because the last read may have ended in "\n\r", with the final '\n' only
  // coming now.
  for (size_t i = from > 2 ? from - 2 : 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\n') continue;
    if (i + 1 < bytes.size() && bytes[i + 1] == '\n') return i + 2;
    if (i + 2 < bytes.size() && bytes[i + 1] == '\r' && bytes[i + 2] == '\n') return i + 3;
  }
  return 0;
}

bool foldsALine(std::string_view head) {
  for (size_t i = head.find('\n'); i != std::string_view::npos && i + 1 < head.size(); i = head.find('\n', i + 1))
    if (head[i + 1] == ' ' || head[i + 1] == '\t') return true;
  return false;
}

}  // namespace zanvo
