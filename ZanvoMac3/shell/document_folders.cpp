#include "ZanvoMac3/shell/document_folders.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "config/app_config_manager.h"

namespace zanvo::shell {

void prepareDocumentFolders(AppConfigManager& config) {
  const std::filesystem::path folder = config.userDocumentPath("");
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  for (std::string_view sub : kDocumentSubfolders) {
    std::filesystem::create_directory(folder / std::string(sub), ignored);
  }
}

}  // namespace zanvo::shell
