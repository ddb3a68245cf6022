#include "config/app_config_manager.h"

#include <stdexcept>

#include "platform/file_io.h"

namespace zanvo {

namespace {

void requirePlain(const std::string& name) {
  if (!isPlainRelativeName(name)) throw std::invalid_argument("not a plain relative file name: " + name);
}

std::string inDocumentFolder(const std::string& base) {
  return base + "/" + std::string(kDocumentFolderName) + "/";
}

}  // namespace

bool isPlainRelativeName(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return false;
  if (!name.empty() && name.front() == '/') return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

bool isPlainFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

AppConfigManager::AppConfigManager(PlatformPaths paths) : paths_(std::move(paths)) {}

std::string AppConfigManager::dataFilePath(const std::string& name) const {
  requirePlain(name);
  return paths_.dataFolder() + name;
}

std::string AppConfigManager::userDocumentPath(const std::string& name) {
  requirePlain(name);
  const std::string setting = documentPath();
  if (!setting.empty() && !pathExists(setting)) {
    setDocumentPath("");
    saveConfig();
  }
  return documentFolder() + name;
}

std::string AppConfigManager::documentFolder() const {
  const std::string setting = documentPath();
  if (!setting.empty() && pathExists(setting)) return inDocumentFolder(setting);
  return inDocumentFolder(paths_.documentsDir);
}

}  // namespace zanvo
