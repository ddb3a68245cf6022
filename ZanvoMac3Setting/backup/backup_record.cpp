#include "ZanvoMac3Setting/backup/backup_record.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "engine/utils/plist_tool.h"
#include "platform/file_io.h"
#include "platform/safe_path.h"
#include "tables/double_pinyin_scheme.h"
#include "tables/sqlite_db.h"

namespace zanvo::setting {
namespace {

namespace fs = std::filesystem;
namespace field = backup_fields;

const std::string* stringValue(const PlistDict& dict, const char* key) {
  auto it = dict.find(key);
  return it == dict.end() ? nullptr : it->second.string();
}

class Collector {
 public:
  Collector(CloudRecord& record, const std::string& snapshotFolder, std::optional<SnapshotFailure>* failure)
      : record_(record), snapshot_(snapshotFolder + "/"), failure_(failure) {}

  // Attaches the snapshot of `source` under `key`. The asset is attached even
  // when the snapshot could not be taken: the upload then fails, which is
  // better than a backup that silently lacks a file.
  void attach(const char* key, const std::string& source) {
    const std::string copy = snapshot_ + key;
    if (key == std::string_view(field::kCustomCodeTable)) {
      snapshotDatabase(source, copy);
    } else if (!pathExists(source)) {
      failed(source, ENOENT);  // gone since it was looked for
    } else if (!copyFileAtomically(source, copy)) {
      failed(source, errno);
    }
    record_.set(key, CloudAsset::fromFile(copy));
  }

  // Attaches `bytes`, read from `source`, under `key`.
  void attachBytes(const char* key, const std::string& source, const std::vector<uint8_t>& bytes) {
    const std::string copy = snapshot_ + key;
    if (!writeFileAtomically(copy, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))) {
      failed(source, errno);
    }
    record_.set(key, CloudAsset::fromFile(copy));
  }

  void attachIfPresent(const char* key, const std::string& source) {
    if (pathExists(source)) attach(key, source);
  }

  void failed(const std::string& file, int error) {
    if (failure_ && !*failure_) *failure_ = SnapshotFailure{file, error};
  }

 private:
  // The input method may be writing the database: SQLite's online backup
  // gives a consistent copy. A file SQLite cannot read goes as it is.
  void snapshotDatabase(const std::string& source, const std::string& copy) {
    if (!pathExists(source)) return;
    {
      tables::SqliteDb db(source, tables::SqliteDb::Mode::readOnly);
      if (db.isOpen() && db.backupTo(copy)) return;
      if (db.diskFull()) {
        failed(source, ENOSPC);
        return;
      }
    }
    std::error_code ignored;
    fs::remove(copy, ignored);
    if (!copyFileAtomically(source, copy)) failed(source, errno);
  }

  CloudRecord& record_;
  std::string snapshot_;
  std::optional<SnapshotFailure>* failure_;
};

}  // namespace

std::string unreadableReason(int error) {
  switch (error) {
    case ENOENT:
      return "它不存在";
    case EACCES:
    case EPERM:
      return "没有读取它的权限";
    case EISDIR:
      return "它是一个文件夹，不是文件";
    case EINVAL:
      return "它不是普通文件";
    case EIO:
      return "磁盘读取出错";
    default:
      return std::strerror(error);
  }
}

CloudRecord collectBackupRecord(const std::string& comment, const BackupFolders& folders,
                                const BackupVariant& variant, const std::string& snapshotFolder,
                                std::optional<SnapshotFailure>* failure, std::vector<std::string>* leftOut) {
  CloudRecord record(field::kRecordType, CloudRecord::newRecordName());

  const std::string configPath = folders.dataFolder + backup_files::kConfig;
  const FileContents configFile = readWholeFile(configPath);
  if (configFile.status != FileContents::Status::Ok) return record;
  std::optional<PlistDict> config;
  try {
    config = parsePlistDict(configFile.bytes);
  } catch (const std::exception&) {
  }
  if (!config) return record;

  Collector collect(record, snapshotFolder, failure);
  auto inDocuments = [&](const std::string& name) -> std::optional<std::string> {
    if (!isPlainRelativeName(name)) return std::nullopt;
    return folders.documentFolder + name;
  };

  record.set(field::kComment, comment);
  // The bytes that were read are the ones that go: the file may be saved
  // again while the rest is collected.
  collect.attachBytes(field::kConfig, configPath, configFile.bytes);

  // A table the settings name whose text is gone or cannot be read is left
  // out with a word, as a broken scheme is: the rest is still worth a backup.
  // The text is read first, so that only a failure to write the snapshot (a
  // full disk) stops the backup.
  auto attachTable = [&](const char* key, const std::string& name) {
    auto path = inDocuments(name);
    if (!path) return;
    const FileContents text = readWholeFile(*path);
    if (text.status == FileContents::Status::Ok) return collect.attachBytes(key, *path, text.bytes);
    if (!leftOut) return;
    leftOut->push_back(text.status == FileContents::Status::Missing
                           ? "码表文件 “" + name + "” 不在文档文件夹中。这个文件没有备份。"
                           : "码表文件 “" + name + "” 无法读取：" + unreadableReason(text.errorNumber) +
                                 "。这个文件没有备份。");
  };
  if (const std::string* assist = stringValue(*config, "AssistPlanName"); assist && *assist != kNoAssistTable) {
    attachTable(field::kAssistCodeTable, "AssistCodes/" + *assist + ".txt");
  }
  const std::string* bootName = stringValue(*config, "BootButtonName");
  if (auto path = inDocuments("BootButtons/" + (bootName ? *bootName : std::string(kDefaultBootButtons)))) {
    collect.attachIfPresent(field::kBootButton, *path);
  }
  if (const std::string* table = stringValue(*config, "CodeTableName"); table && *table != kNoMainTable) {
    attachTable(field::kCodeTable, *table + ".txt");
  }
  collect.attachIfPresent(field::kCustomCodeTable, folders.dataFolder + backup_files::kCustomDatabase);
  record.set(field::kDeviceType, std::string(kThisDeviceType));

  // A configuration without a scheme name backs up no scheme.
  auto disable = config->find("DisableDatabase");
  const bool databaseOn =
      disable != config->end() && disable->second.kind() == PlistValue::Kind::Bool && !*disable->second.boolean();
  if (const std::string* plan = stringValue(*config, "InputPlanName"); plan && databaseOn) {
    if (auto path = inDocuments("KeyMaps/" + *plan + ".plist"); path && pathExists(*path)) {
      // A backup of a broken scheme could never be used: it stays out.
      if (std::string why = tables::schemeFileProblem(*path); !why.empty()) {
        if (leftOut) leftOut->push_back(why + "。这个文件没有备份。");
      } else {
        collect.attach(field::kSPPlan, *path);
      }
    } else if (path && !pathExists(tables::schemeFileOrShipped(*path, *plan)) && leftOut) {
      // A shipped scheme needs no copy; one that is nowhere is said.
      leftOut->push_back("双拼方案文件 “KeyMaps/" + *plan + ".plist” 不在文档文件夹中。这个文件没有备份。");
    }
  }
  collect.attachIfPresent(field::kSilenceDict, folders.dataFolder + backup_files::kSilence);
  collect.attachIfPresent(field::kPunctuationMapping, folders.dataFolder + backup_files::kPunctuation);
  if (variant.clickSound) {
    collect.attachIfPresent(field::kClickSound, folders.dataFolder + backup_files::kClickSound);
  }
  return record;
}

SnapshotFolder::SnapshotFolder() {
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string pattern = (base / "zanvo-backup-XXXXXX").string();
  if (::mkdtemp(pattern.data())) {
    path_ = pattern;  // made 0700: the files are the user's own
  } else {
    error_ = errno;
  }
}

SnapshotFolder::~SnapshotFolder() {
  if (path_.empty()) return;
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

}  // namespace zanvo::setting
