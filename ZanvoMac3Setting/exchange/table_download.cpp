/*
 * Works out where a downloaded table belongs, writes it there, and then puts it into effect
 * according to its kind. The base name made in downloadTarget links the steps: it forms the file
 * name that saveDownloadedTable writes, and importDownloadedTable must get the same one to find
 * that file. Saving reports through its returned text, importing through alerts or the progress
 * sheet. Several imports finish after importDownloadedTable has returned, so their callbacks hold
 * copies of the strings and a guarded pointer to the alert's parent, while the Dialogs object
 * itself must outlive them.
 */
#include "ZanvoMac3Setting/exchange/table_download.h"

#include <cerrno>
#include <filesystem>
#include <memory>
#include <system_error>

#include <QPointer>
#include <QWidget>

#include "ZanvoMac3Setting/cloudui/main_queue_thread.h"
#include "cloud/cloud_error.h"
#include "platform/file_io.h"
#include "platform/safe_path.h"
#include "tables/double_pinyin_scheme.h"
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

// Each step returns its own error text at once, so a later step runs only if the earlier ones
// passed. The flags are written only on certain failures and never cleared on success, so a caller
// should set both to false first.
std::string saveDownloadedTable(const DownloadTarget& target, const std::string& downloadedFile, bool* diskFull,
                                bool* unusable) {
  // Any failure passed here writes the flag either way: true for a full disk, false for another
  // error.
  const auto full = [diskFull](int error) {
    if (diskFull) *diskFull = writeErrorCode(error, CloudErrorCode::Internal) == CloudErrorCode::DiskFull;
  };
  std::error_code ec;
  // A folder that already exists is no error, and with `ec` given a failure is reported there
  // rather than thrown.
  std::filesystem::create_directories(target.folder, ec);
  if (ec) {
    full(ec.value());
    return target.folder + ": " + ec.message();
  }
  // The copy below writes to the checked path.path, not to folder and name joined anew. A refusal
  // here leaves `diskFull` untouched, since nothing was written.
  const InsidePath path = pathInside(target.folder, target.fileName, false);
  if (!path) return target.fileName + ": " + path.error;
  // A shared scheme the input method could not type with is not kept: it
  // would be listed, and chosen, as any other.
  if (target.type == CodeTableType::map) {
    // The check reads the downloaded file, before the copy, so a refused scheme leaves an older
    // file of the same name as it was. An empty text means no problem was found.
    if (std::string why = tables::schemeFileProblem(downloadedFile, "“" + target.fileName + "”（下载的）");
        !why.empty()) {
      if (unusable) *unusable = true;
      return why + "。\n\n它没有存入方案文件夹，什么都没有改动。";
    }
  }
  std::string error;
  if (!copyFileAtomically(downloadedFile, path.path, &error)) {
    full(errno);
    return path.path + ": " + error;
  }
  return {};
}

namespace {

// The alert after a one-click import that worked: what is in use now.
void tellOneClickImportDone(Dialogs& dialogs, QWidget* parent, const QString& informative) {
  beginNotice(dialogs, parent, QString::fromUtf8(exchange_texts::kImportDone), informative);
}

// A table import's completion: says so when it worked (a failure stays in
// the progress sheet). The pane may be gone by then.
tables::LittleCommon::Completion tellWhenTableImported(const ExchangeServices& services, QWidget* alertParent,
                                                       const QString& informative) {
  // `dialogs` refers to the object itself, not to `services`, which may be gone when this runs.
  // The QPointer turns null if the pane is deleted, and the notice then has no parent.
  return [&dialogs = services.dialogs, parent = QPointer<QWidget>(alertParent), informative](bool success) {
    if (success) tellOneClickImportDone(dialogs, parent.data(), informative);
  };
}

}  // namespace

// `base` goes to the tables and the configuration, `name` is the same text for the alerts.
void importDownloadedTable(const ExchangeServices& services, CodeTableType type, const std::string& base,
                           tables::ProgressSheet* sheet, QWidget* alertParent) {
  const QString name = QString::fromStdString(base);
  switch (type) {
    case CodeTableType::main:
      // Without a sheet the import is skipped silently: no alert appears either.
      if (sheet) {
        services.tables.reloadMainCodeTable(
            base, *sheet, true,
            tellWhenTableImported(services, alertParent, QStringLiteral("主码表“%1”已导入，输入法现在使用它。").arg(name)));
      }
      return;
    case CodeTableType::assist:
      if (sheet) {
        services.tables.reloadAssistCodeTable(
            base, *sheet, true,
            tellWhenTableImported(services, alertParent, QStringLiteral("辅码“%1”已导入，输入法现在使用它。").arg(name)));
      }
      return;
    case CodeTableType::rev:
      tellOneClickImportDone(services.dialogs, alertParent,
                             QStringLiteral("按键映射“%1”已保存在方案文件夹（KeyMaps）中，不需要导入。").arg(name));
      return;
    case CodeTableType::map: {
      // Done only once the input method says the scheme is in force.
      const std::string refused = services.tables.applyDoublePinyinScheme(
          base, [&dialogs = services.dialogs, parent = QPointer<QWidget>(alertParent), base,
                 name](const PlanReloadWatch::Answer& answer) {
            // A late answer replaces the "no answer" warning: one topic.
            if (answer.outcome == PlanReloadWatch::Outcome::inForce) {
              beginNotice(dialogs, parent.data(), QString::fromUtf8(exchange_texts::kImportDone),
                          QStringLiteral("输入法现在使用双拼方案“%1”。").arg(name), AlertStyle::informational,
                          kSchemeAnswerTopic);
              return;
            }
            // Every outcome other than inForce ends here, as a warning worded from the answer.
            const SchemeWarning warning = schemeNotInForce(base, answer);
            beginNotice(dialogs, parent.data(), QString::fromStdString(warning.message),
                        QString::fromStdString(warning.informative), AlertStyle::warning, kSchemeAnswerTopic);
          });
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
      // The name must be set before the save, or the old one would be written. A base of "abc"
      // selects "abc.plist".
      services.config.setBootButtonName(base + ".plist");
      services.config.saveConfig();
      tellOneClickImportDone(services.dialogs, alertParent, QStringLiteral("输入法现在使用引导按钮“%1”。").arg(name));
      return;
    case CodeTableType::extended: {
      if (!sheet) return;
      // Shown before the job is handed over, because `background` may run it inline, as the test
      // fixture does.
      sheet->present();
      // Shared pointers let the job, a copyable std::function, own both objects after this
      // function returns. The manager is given `*main`, so the two have to live equally long.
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
