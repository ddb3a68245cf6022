/*
 * Builds file paths by checking a name and appending it to the data or document folder. Only
 * userDocumentPath changes settings: it drops a DocumentPath that no longer exists.
 */
#include "config/app_config_manager.h"

#include <stdexcept>

#include "platform/file_io.h"

namespace zanvo {

namespace {

// "" names the folder itself.
void requirePlain(const std::string& name) {
  if (!name.empty() && !isPlainRelativeName(name)) throw std::invalid_argument("not a plain relative file name: " + name);
}

// A base of "/home/u/Documents" gives "/home/u/Documents/赞沃输入法/".
std::string inDocumentFolder(const std::string& base) {
  return base + "/" + std::string(kDocumentFolderName) + "/";
}

}  // namespace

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
  // Reads the setting afresh, so one just cleared falls back to documentsDir.
  return documentFolder() + name;
}

std::string AppConfigManager::documentFolder() const {
  const std::string setting = documentPath();
  if (!setting.empty() && pathExists(setting)) return inDocumentFolder(setting);
  return inDocumentFolder(paths_.documentsDir);
}

}  // namespace zanvo
