#include "ZanvoMac3Setting/exchange/table_download.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "ZanvoMac3Setting/cloudui/main_queue_thread.h"
#include "platform/file_io.h"
#include "platform/safe_path.h"
#include "tables/extended_database_manager.h"

namespace zanvo::setting {

DownloadTarget downloadTarget(AppConfigManager& config, CodeTableType type, const ZvRecord& record) {
  DownloadTarget target;
  target.type = type;
  target.base = downloadBaseName(record.name, record.nickName);
  target.folder = config.userDocumentPath(std::string(documentSubfolder(type)));
  target.fileName = downloadedFileName(type, target.base);
  return target;
}

std::string saveDownloadedTable(const DownloadTarget& target, const std::string& downloadedFile) {
  std::error_code ec;
  std::filesystem::create_directories(target.folder, ec);
  if (ec) return target.folder + ": " + ec.message();
  const InsidePath path = pathInside(target.folder, target.fileName, false);
  if (!path) return target.fileName + ": " + path.error;
  std::string error;
  if (!copyFileAtomically(downloadedFile, path.path, &error)) return path.path + ": " + error;
  return {};
}

void importDownloadedTable(const ExchangeServices& services, CodeTableType type, const std::string& base,
                           tables::ProgressSheet* sheet, QWidget* alertParent) {
  switch (type) {
    case CodeTableType::main:
      if (sheet) services.tables.reloadMainCodeTable(base, *sheet, true, {});
      return;
    case CodeTableType::assist:
      if (sheet) services.tables.reloadAssistCodeTable(base, *sheet, true, {});
      return;
    case CodeTableType::rev:
      return;
    case CodeTableType::map: {
      const std::string refused = services.tables.applyDoublePinyinScheme(base);
      if (refused.empty()) return;
      AlertSpec alert;
      alert.style = AlertStyle::warning;
      alert.message = QString::fromUtf8(exchange_texts::kImportTitle);
      alert.informative = QString::fromStdString(refused);
      alert.buttons = {QString::fromUtf8(exchange_texts::kOk)};
      services.dialogs.beginSheet(alertParent, alert, {});
      return;
    }
    case CodeTableType::bootButton:
      services.config.setBootButtonName(base + ".plist");
      services.config.saveConfig();
      return;
    case CodeTableType::extended: {
      if (!sheet) return;
      sheet->present();
      auto main = std::make_shared<MainQueueThread>(services.queue);
      auto manager = std::make_shared<tables::ExtendedDatabaseManager>(services.config, services.config.sender(), *main);
      services.background([main, manager, base, sheet] {
        tables::importDownloadedExtendedTable(*manager, base, *sheet);
      });
      return;
    }
  }
}

}  // namespace zanvo::setting
