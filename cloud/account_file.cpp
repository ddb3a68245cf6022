/*
 * Loads and saves the small JSON file that names the server and carries the sign-in token. Reading
 * checks the opened file's type and mode first, then the JSON, then the url, token and caFile, and
 * returns an account only when every step passes. A missing file gives NotFound and a refusal
 * gives NotAuthenticated, so a caller can tell having no account from having a bad one. Writing
 * fills a temporary file beside the target and renames it into place.
 */
#include "cloud/account_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "cloud/crypto.h"

namespace zanvo {

namespace {

CloudError refused(const std::string& path, const std::string& why) {
  return CloudError(CloudErrorCode::NotAuthenticated, "account file " + path + ": " + why);
}

}  // namespace

namespace {

bool isLowerHex(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

// The size is tested before the fixed offsets are used. A tagged token has 132 characters: the
// first digits start at index 3, the second dot is at 67 and the last 64 digits start at 68.
bool isWellFormedToken(std::string_view token) {
  if (token.size() == 64) return isLowerHex(token);
  // Tagged: z1.<64 hex>.<64 hex>
  return token.size() == 3 + 64 + 1 + 64 && token.substr(0, 3) == "z1." && token[67] == '.' &&
         isLowerHex(token.substr(3, 64)) && isLowerHex(token.substr(68));
}

CloudResult<CloudAccount> readAccountFile(const std::string& path) {
  // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link, which ends
  // in a refusal, not in NotFound.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ENOENT) return CloudError(CloudErrorCode::NotFound, "no account file " + path);
    return refused(path, std::string("cannot be read: ") + std::strerror(errno));
  }
  struct stat info {};
  // The checks use the descriptor, not the path, so the file examined is the one read even if the
  // path is replaced meanwhile.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return refused(path, "is not a regular file");
  }
  if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    ::close(fd);
    return refused(path, "others may read it; it holds a secret (chmod 600 " + path + ")");
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
    // Bounds the memory used: at most 65536 + 4096 bytes are held.
    if (text.size() > 65536) break;
  }
  ::close(fd);
  // With exceptions off, a syntax error yields a discarded value instead of a throw.
  auto json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return refused(path, "is not a JSON object");
  CloudAccount account;
  auto url = json.find("url");
  auto token = json.find("token");
  if (url == json.end() || !url->is_string() || token == json.end() || !token->is_string())
    return refused(path, "needs \"url\" and \"token\" texts");
  account.url = url->get<std::string>();
  account.token = token->get<std::string>();
  if (account.url.rfind("http://", 0) != 0 && account.url.rfind("https://", 0) != 0)
    return refused(path, "its url must start with http:// or https://");
  if (!isWellFormedToken(account.token)) return refused(path, "its token is malformed");
  if (auto ca = json.find("caFile"); ca != json.end()) {
    if (!ca->is_string()) return refused(path, "caFile must be a text");
    account.caFile = ca->get<std::string>();
  }
  return account;
}

CloudStatus writeAccountFile(const std::string& path, const CloudAccount& account) {
  namespace fs = std::filesystem;
  const fs::path target(path);
  std::error_code ec;
  // Only a folder created here is set to 0700; an existing one keeps its mode.
  if (target.has_parent_path() && !fs::exists(target.parent_path(), ec)) {
    fs::create_directories(target.parent_path(), ec);
    if (ec) return CloudError(CloudErrorCode::Internal, "cannot create the folder of " + path + ": " + ec.message());
    ::chmod(target.parent_path().c_str(), 0700);
  }
  nlohmann::json json = {{"url", account.url}, {"token", account.token}};
  if (!account.caFile.empty()) json["caFile"] = account.caFile;
  const std::string text = json.dump(2) + "\n";
  // The same folder means the same file system, which rename needs to replace the target in one
  // step.
  const std::string temp = path + ".tmp-" + randomHex(4);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return CloudError(CloudErrorCode::Internal, "cannot write " + path + ": " + std::strerror(errno));
  // The umask may not take bits away from 0600, but make sure.
  bool ok = ::fchmod(fd, 0600) == 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
            ::fsync(fd) == 0;
  // close comes first in the expression so that the descriptor is released even after a failed
  // write.
  ok = (::close(fd) == 0) && ok;
  if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
    // Saved before unlink can overwrite it.
    const int error = errno;
    ::unlink(temp.c_str());
    return CloudError(CloudErrorCode::Internal, "cannot write " + path + ": " + std::strerror(error));
  }
  return {};
}

}  // namespace zanvo
