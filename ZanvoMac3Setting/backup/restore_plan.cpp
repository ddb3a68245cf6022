#include "ZanvoMac3Setting/backup/restore_plan.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "ZanvoMac3Setting/backup/backup_record.h"
#include "cloud/asset_folder.h"
#include "config/app_config_manager.h"
#include "engine/utils/plist_tool.h"
#include "platform/file_io.h"
#include "platform/platform_paths.h"
#include "platform/safe_path.h"
#include "tables/double_pinyin_scheme.h"

namespace zanvo::setting {
namespace {

namespace field = backup_fields;

struct NamedSetting {
  const char* key;
  std::string RestoreNames::*name;
};

constexpr NamedSetting kNames[] = {
    {"AssistPlanName", &RestoreNames::assistPlanName}, {"BootButtonName", &RestoreNames::bootButtonName},
    {"CodeTableName", &RestoreNames::codeTableName},   {"InputPlanName", &RestoreNames::inputPlanName},
    {"ClickSoundName", &RestoreNames::clickSoundName},
};

// A name of the configuration: "" (none chosen), else a plain file name.
bool isRestorableName(const std::string& name) { return name.empty() || isPlainRelativeName(name); }

// A backup's DocumentPath is taken only when it is an existing folder in
// the user's home here (the home itself or below); anything else (another user's folder, /etc, a link
// out of the home) is ignored.
bool isRestorableDocumentPath(const std::string& path) {
  namespace fs = std::filesystem;
  if (path.empty() || path.front() != '/') return false;
  std::error_code error;
  if (!fs::is_directory(path, error)) return false;
  const fs::path target = fs::canonical(path, error);
  if (error) return false;
  const fs::path home = fs::canonical(userHomeFolder(), error);
  if (error || home == "/") return false;
  const fs::path inside = target.lexically_relative(home);
  return !inside.empty() && *inside.begin() != "..";
}

std::string head(const std::string& path, size_t bytes) {
  std::ifstream in(path, std::ios::binary);
  std::string out(bytes, '\0');
  in.read(out.data(), static_cast<std::streamsize>(bytes));
  out.resize(static_cast<size_t>(in.gcount()));
  return out;
}

class Planner {
 public:
  Planner(const CloudRecord& record) : record_(record) {}

  // The asset's checked file, none when the record has no asset there;
  // sets the error when its file does not match.
  std::optional<std::string> asset(const char* key) {
    const CloudAsset* asset = record_.getAsset(key);
    if (!asset) return std::nullopt;
    if (asset->path.empty()) {
      fail(std::string("备份中的 ") + key + " 没有取回");
      return std::nullopt;
    }
    auto file = AssetFolder::hashFile(asset->path);
    if (!file || file->id != asset->id) {
      fail(std::string("备份中的 ") + key + " 已损坏");
      return std::nullopt;
    }
    return asset->path;
  }

  void fail(std::string why) {
    if (error_.empty()) error_ = std::move(why);
  }
  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  const CloudRecord& record_;
  std::string error_;
};

// The scheme the input method types with while `name` is in use, as the
// user would call it: the name itself when its scheme can be typed with;
// else what the input method falls back to when it starts: the copy of the
// scheme last applied, else the built-in one.
template <typename Usable>
std::string schemeTypedWith(const std::string& name, Usable usable, const std::string& dataFolder) {
  if (usable(name)) return "“" + name + "”";
  if (tables::schemeFileProblem(dataFolder + backup_files::kActiveScheme).empty()) return "上次应用的那一个";
  return std::string("“") + tables::kBuiltInScheme + "”";
}

}  // namespace

std::string soundExtension(std::string_view bytes) {
  if (bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WAVE") return ".wav";
  if (bytes.substr(0, 4) == "OggS") return ".ogg";
  return ".m4a";
}

RestorePlanResult planRestore(const CloudRecord& fetched, const RestoreNames& current, const PlatformPaths& paths,
                              const BackupVariant& variant) {
  Planner check(fetched);
  RestorePlan plan;
  plan.names = current;
  const std::string dataFolder = paths.dataFolder();

  const std::optional<std::string> config = check.asset(field::kConfig);
  if (config) {
    const FileContents bytes = readWholeFile(*config);
    std::optional<PlistDict> dict;
    try {
      if (bytes.status == FileContents::Status::Ok) dict = parsePlistDict(bytes.bytes);
    } catch (const std::exception&) {
    }
    if (!dict) return {std::nullopt, "备份中的配置文件无法读取"};
    for (const NamedSetting& setting : kNames) {
      auto it = dict->find(setting.key);
      const std::string* text = it == dict->end() ? nullptr : it->second.string();
      if (!text) continue;
      if (!isRestorableName(*text)) {
        return {std::nullopt, std::string("备份中的配置名称不可用: ") + setting.key + " = \"" + *text + "\""};
      }
      plan.names.*setting.name = *text;
    }
    if (auto it = dict->find("DocumentPath"); it != dict->end() && it->second.string()) {
      const std::string& path = *it->second.string();
      if (path.empty() || isRestorableDocumentPath(path)) plan.names.documentPath = path;
    }
    plan.hasConfig = true;
    plan.files.push_back({RestoreStep::config, dataFolder + backup_files::kConfig, *config});
  }
  if (check.failed()) return {std::nullopt, check.error()};
  for (const NamedSetting& setting : kNames) {
    if (!isRestorableName(plan.names.*setting.name)) {
      return {std::nullopt, std::string("配置名称不可用: ") + setting.key};
    }
  }

  const std::string base = !plan.names.documentPath.empty() && pathExists(plan.names.documentPath)
                               ? plan.names.documentPath
                               : paths.documentsDir;
  plan.documentFolder = base + "/" + std::string(kDocumentFolderName) + "/";
  const std::string& docs = plan.documentFolder;
  const RestoreNames& names = plan.names;

  if (names.assistPlanName != kNoAssistTable) {
    if (auto source = check.asset(field::kAssistCodeTable)) {
      plan.assistText = docs + "AssistCodes/" + names.assistPlanName + ".txt";
      plan.files.push_back({RestoreStep::assistTable, plan.assistText, *source});
    }
  }
  if (auto source = check.asset(field::kBootButton)) {
    plan.files.push_back({RestoreStep::bootButtons, docs + "BootButtons/" + names.bootButtonName, *source});
  }
  if (names.codeTableName != kNoMainTable) {
    if (auto source = check.asset(field::kCodeTable)) {
      plan.mainText = docs + names.codeTableName + ".txt";
      plan.files.push_back({RestoreStep::codeTable, plan.mainText, *source});
    } else if (names.codeTableName != current.codeTableName && !pathExists(docs + names.codeTableName + ".txt")) {
      // Nothing to import: the table in use stays, and so does its name.
      const std::string inUse = current.codeTableName == kNoMainTable
                                    ? std::string("仍不使用主码表。")
                                    : "正在使用的主码表仍是“" + current.codeTableName + "”。";
      plan.leftOut.push_back("备份中的设置用的主码表“" + names.codeTableName +
                             "”，备份中和这台电脑上都没有它的码表文件。备份中的主码表设置没有恢复，" + inUse);
      plan.names.codeTableName = current.codeTableName;
    }
  }
  if (auto source = check.asset(field::kCustomCodeTable)) {
    const std::string database = dataFolder + backup_files::kCustomDatabase;
    for (const char* side : {"-wal", "-shm", "-journal"}) {
      plan.files.push_back({RestoreStep::customPhrases, database + side, ""});
    }
    plan.files.push_back({RestoreStep::customPhrases, database, *source});
  }
  if (auto source = check.asset(field::kSilenceDict)) {
    plan.files.push_back({RestoreStep::silence, dataFolder + backup_files::kSilence, *source});
  }
  if (auto source = check.asset(field::kPunctuationMapping)) {
    plan.files.push_back({RestoreStep::punctuation, dataFolder + backup_files::kPunctuation, *source});
  }
  // The scheme the restored settings name must be one the input method can
  // type with: its next start reads it. A broken one stays out, and so does
  // the name of a scheme that neither the backup nor this computer has or
  // that is broken here.
  auto schemeHere = [&](const std::string& name) {
    return tables::schemeFileOrShipped(docs + "KeyMaps/" + name + ".plist", name);
  };
  auto usableHere = [&](const std::string& name) {
    const std::string file = schemeHere(name);
    return pathExists(file) && tables::schemeFileProblem(file).empty();
  };
  const std::string schemeFile = "KeyMaps/" + names.inputPlanName + ".plist";
  const std::string inUse = "正在使用的双拼方案仍是" + schemeTypedWith(current.inputPlanName, usableHere, dataFolder) + "。";
  auto keepSchemeInUse = [&] {
    if (plan.names.inputPlanName != current.inputPlanName && !usableHere(plan.names.inputPlanName)) {
      plan.names.inputPlanName = current.inputPlanName;
    }
  };
  if (auto source = check.asset(field::kSPPlan)) {
    if (std::string why = tables::schemeFileProblem(*source, "“" + schemeFile + "”（备份中的）"); !why.empty()) {
      plan.leftOut.push_back(why + "。这个文件没有恢复，" + inUse);
      keepSchemeInUse();
    } else {
      plan.hasScheme = true;
      plan.files.push_back({RestoreStep::scheme, docs + schemeFile, *source});
      plan.files.push_back({RestoreStep::scheme, dataFolder + backup_files::kActiveScheme, *source});
    }
  } else if (names.inputPlanName != current.inputPlanName) {
    const std::string here = schemeHere(names.inputPlanName);
    if (!pathExists(here)) {
      plan.leftOut.push_back("备份中的设置用的双拼方案“" + names.inputPlanName +
                             "”，备份中和这台电脑上都没有它的文件。备份中的双拼方案设置没有恢复，" + inUse);
      plan.names.inputPlanName = current.inputPlanName;
    } else if (std::string why = tables::schemeFileProblem(here); !why.empty()) {
      plan.leftOut.push_back(why + "。备份中的双拼方案设置没有恢复，" + inUse);
      plan.names.inputPlanName = current.inputPlanName;
    }
  }
  if (variant.clickSound) {
    if (auto source = check.asset(field::kClickSound)) {
      const std::string sound = docs + "KeySound/" + names.clickSoundName + soundExtension(head(*source, 12));
      plan.files.push_back({RestoreStep::clickSound, sound, *source});
      plan.files.push_back({RestoreStep::clickSound, dataFolder + backup_files::kClickSound, *source});
    }
  }
  if (check.failed()) return {std::nullopt, check.error()};
  return {std::move(plan), ""};
}

}  // namespace zanvo::setting
