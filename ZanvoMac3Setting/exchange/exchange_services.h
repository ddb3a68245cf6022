// ExchangeServices: what the exchange's models (the browser pane's and the
// upload sheet's) use of the settings program: the configuration, the
// dialogs, the main queue, the public cloud database, the table operations
// of the one-click import, and what the store says of the account. The pane
// takes them from the settings context; tests make them over their fixtures.
//
// Also the texts of the exchange that are not tied to one control.
//
// Thread-safety: main thread only, unless a member says otherwise.
#ifndef ZANVO_ZANVOMAC3SETTING_EXCHANGE_EXCHANGE_SERVICES_H_
#define ZANVO_ZANVOMAC3SETTING_EXCHANGE_EXCHANGE_SERVICES_H_

#include <functional>

#include "ZanvoMac3Setting/dialogs/dialogs.h"
#include "ZanvoMac3Setting/exchange/zv_record.h"
#include "ZanvoMac3Setting/shell/table_operations.h"
#include "cloud/cloud_database.h"
#include "config/setting_config_manager.h"
#include "platform/imhost/main_queue.h"
#include "tables/little_common.h"

namespace zanvo::setting {

struct ExchangeServices {
  using AccountInfoDone = std::function<void(CloudResult<CloudAccountInfo>)>;

  ConfigManager& config;
  Dialogs& dialogs;
  MainQueue& queue;
  CloudDatabase& database;  // the public database
  TableOperations& tables;
  ModeratorFlag& moderator;
  // Asks the store who the user is; the answer comes on any thread.
  std::function<void(AccountInfoDone)> accountInfo;
  std::function<bool()> accountUsable = [] { return true; };
  // Runs the word-list import of a download off the main thread.
  tables::LittleCommon::Dispatch background = &tables::LittleCommon::onNewThread;
};

namespace exchange_texts {
inline constexpr const char* kDownloading = "正在下载...";
inline constexpr const char* kUploading = "正在上传...";
inline constexpr const char* kSearchPrefix = "搜索";
// What a search looks through: the list holds descriptions cut short.
inline constexpr const char* kSearchScope = "（名称、上传者和说明的前 128 字）";
inline constexpr const char* kRowsPrefix = "表大小 ";
inline constexpr const char* kRowsSuffix = " 行";
inline constexpr const char* kImportTitle = "一键导入";
inline constexpr const char* kImportPrefix = "你刚刚下载了";
inline constexpr const char* kImportMiddle = "：“";
inline constexpr const char* kImportSuffix = "”，是否一键导入生效？";
inline constexpr const char* kImportDone = "已导入";
inline constexpr const char* kOk = "好";
inline constexpr const char* kCancel = "取消";

inline constexpr const char* kDownloadFailed = "下载失败";
inline constexpr const char* kNotFound = "找不到这个条目，它可能已被删除。";
inline constexpr const char* kNoData = "这个条目没有可下载的文件。";
inline constexpr const char* kFetchFailed = "无法从云端取回文件：";
inline constexpr const char* kWriteFailed = "无法保存下载的文件：";
}  // namespace exchange_texts

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_EXCHANGE_EXCHANGE_SERVICES_H_
