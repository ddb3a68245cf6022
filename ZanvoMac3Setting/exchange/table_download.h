// The file side of a download from the exchange: where the shared file goes
// in the document folder, writing it there, and the one-click import that
// puts it into effect.
//
// Target: the kind's folder (code_table_type.h) and the file name made of B,
// the record's downloadBaseName. The same B names the table to import, the
// scheme to apply and the boot-button map to use, so every import step finds
// the file where the download put it.
//
// saveDownloadedTable checks a scheme (map) first, then copies the downloaded file there atomically (the old
// file of that name, if any, is replaced whole), making the kind's folder
// when it is missing, and only after checking that the target lies in that
// folder with symbolic links followed.
//
// importDownloadedTable, by kind (an alert "已导入" says what is in use
// after each that worked; a failure says why, in the sheet or an alert):
//   main        the main code table is rebuilt from B (reloadMainCodeTable,
//               with the sheet shown)
//   assist      the assist codes, the same way
//   rev         nothing: these files are kept, not read (the alert says so)
//   map         the scheme B is applied; a refusal is shown in an alert,
//               and "已导入" waits for the input method's answer that it
//               types with B (no answer, or another: a warning says why)
//   bootButton  bootButtonName := B + ".plist", and the configuration saved
//   extended    the sheet is shown and the word list B imported on
//               `services.background`, with a manager of its own
//
// Thread-safety: downloadTarget and importDownloadedTable on the main thread;
// saveDownloadedTable on any thread.
#ifndef ZANVO_ZANVOMAC3SETTING_EXCHANGE_TABLE_DOWNLOAD_H_
#define ZANVO_ZANVOMAC3SETTING_EXCHANGE_TABLE_DOWNLOAD_H_

#include <string>

#include "ZanvoMac3Setting/exchange/code_table_type.h"
#include "ZanvoMac3Setting/exchange/exchange_services.h"
#include "tables/little_common.h"

namespace zanvo::setting {

struct DownloadTarget {
  CodeTableType type = CodeTableType::main;
  std::string base;      // B
  std::string folder;    // the kind's folder, ending in "/"
  std::string fileName;  // downloadedFileName(type, base)
};

DownloadTarget downloadTarget(AppConfigManager& config, CodeTableType type, const ZvRecord& record);

// Empty on success, else why the file could not be written; `diskFull`
// (when given) tells whether the disk had no room for it. A double-pinyin
// scheme (map) that schemeFileProblem refuses is not written: `unusable`
// (when given) is set and the text says which file, why and that nothing
// changed.
std::string saveDownloadedTable(const DownloadTarget& target, const std::string& downloadedFile,
                                bool* diskFull = nullptr, bool* unusable = nullptr);

// `sheet` (may be null: the imports that need one then do nothing) must
// outlive the import; the program's progress sheet stays while a job uses it.
void importDownloadedTable(const ExchangeServices& services, CodeTableType type, const std::string& base,
                           tables::ProgressSheet* sheet, QWidget* alertParent);

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_EXCHANGE_TABLE_DOWNLOAD_H_
