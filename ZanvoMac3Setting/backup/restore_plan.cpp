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
#include "tables/code_table_importer.h"
#include "tables/double_pinyin_scheme.h"
#include "tables/model_manager.h"

namespace zanvo::setting {
namespace {

namespace field = backup_fields;

struct NamedSetting {
  const char* key;
  std::string RestoreSettings::*name;
};

constexpr NamedSetting kNames[] = {
    {"AssistPlanName", &RestoreSettings::assistPlanName}, {"BootButtonName", &RestoreSettings::bootButtonName},
    {"CodeTableName", &RestoreSettings::codeTableName},   {"InputPlanName", &RestoreSettings::inputPlanName},
    {"ClickSoundName", &RestoreSettings::clickSoundName},
};

// The input mode's keys, taken from the backup only with their own type.
void readModeKeys(const PlistDict& dict, RestoreSettings& settings) {
  auto flag = [&](const char* key, bool& value) {
    auto it = dict.find(key);
    if (it == dict.end()) return;
    if (auto typed = it->second.boolean()) value = *typed;
  };
  auto number = [&](const char* key, int32_t& value) {
    auto it = dict.find(key);
    if (it == dict.end()) return;
    auto typed = it->second.integer();
    if (typed && *typed >= INT32_MIN && *typed <= INT32_MAX) value = static_cast<int32_t>(*typed);
  };
  flag("QuanPin", settings.quanPin);
  flag("DisableDatabase", settings.disableDatabase);
  number("CodeTableVersion", settings.codeTableVersion);
  number("AssistCodePlanVersion", settings.assistCodePlanVersion);
}

bool needsMainTable(const RestoreSettings& s) { return s.disableDatabase || s.codeTableVersion >= 0; }
bool needsAssistTable(const RestoreSettings& s) { return s.assistCodePlanVersion >= 0; }

bool isRegularFile(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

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

// The asset files of a record, checked; the first problem found refuses it.
class AssetCheck {
 public:
  explicit AssetCheck(const CloudRecord& record) : record_(record) {}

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

// One code table as the plan handles it: where its text goes, its setting,
// the mode keys that need it, and the words that name it.
struct TableKind {
  RestoreStep step;
  const char* assetKey;
  const char* folder;  // below the document folder: "" or "AssistCodes/"
  const char* noTable;
  std::string RestoreSettings::*name;
  std::string RestorePlan::*text;
  bool (*needed)(const RestoreSettings&);
  // Keeps the keys that need the table as they are here; says what stays.
  std::string (*keepMode)(RestoreSettings& settings, const RestoreSettings& current);
  const char* what;  // "主码表", "辅码"
};

const TableKind kAssistTable{
    RestoreStep::assistTable, field::kAssistCodeTable, "AssistCodes/", kNoAssistTable,
    &RestoreSettings::assistPlanName, &RestorePlan::assistText, needsAssistTable,
    [](RestoreSettings& s, const RestoreSettings& c) {
      s.assistCodePlanVersion = c.assistCodePlanVersion;
      return std::string(needsAssistTable(s) ? "" : "辅码仍是关闭的。");
    },
    "辅码"};
const TableKind kMainTable{
    RestoreStep::codeTable, field::kCodeTable, "", kNoMainTable, &RestoreSettings::codeTableName,
    &RestorePlan::mainText, needsMainTable,
    [](RestoreSettings& s, const RestoreSettings& c) {
      const std::string wanted = inputModeName(s);
      s.quanPin = c.quanPin;
      s.disableDatabase = c.disableDatabase;
      s.codeTableVersion = c.codeTableVersion;
      return "备份中的输入模式“" + wanted + "”要用主码表，也没有恢复，输入模式仍是“" + inputModeName(s) + "”。";
    },
    "主码表"};

// Works a plan out step by step; any step may refuse the record.
class Planner {
 public:
  Planner(const CloudRecord& fetched, const RestoreSettings& current, const PlatformPaths& paths,
          const BackupVariant& variant)
      : check_(fetched), current_(current), variant_(variant), dataFolder_(paths.dataFolder()), paths_(paths) {
    plan_.settings = current;
  }

  // The backup's configuration and the settings it names; false refuses.
  bool readConfig() {
    const std::optional<std::string> config = check_.asset(field::kConfig);
    if (config) {
      const FileContents bytes = readWholeFile(*config);
      std::optional<PlistDict> dict;
      try {
        if (bytes.status == FileContents::Status::Ok) dict = parsePlistDict(bytes.bytes);
      } catch (const std::exception&) {
      }
      if (!dict) return refuse("备份中的配置文件无法读取");
      if (!readNames(*dict)) return false;
      readModeKeys(*dict, plan_.settings);
      plan_.hasConfig = true;
      plan_.files.push_back({RestoreStep::config, dataFolder_ + backup_files::kConfig, *config});
    }
    if (check_.failed()) return refuse(check_.error());
    for (const NamedSetting& setting : kNames) {
      if (!isRestorableName(plan_.settings.*setting.name)) {
        return refuse(std::string("配置名称不可用: ") + setting.key);
      }
    }
    return true;
  }

  // The document folder the restored DocumentPath leads to.
  void placeDocumentFolder() {
    const std::string& path = plan_.settings.documentPath;
    const std::string base = !path.empty() && pathExists(path) ? path : paths_.documentsDir;
    plan_.documentFolder = base + "/" + std::string(kDocumentFolderName) + "/";
  }

  void planTable(const TableKind& kind) {
    const std::string name = plan_.settings.*kind.name;
    if (name == kind.noTable) return;
    const bool isAssist = kind.step == RestoreStep::assistTable;
    const std::string text = plan_.documentFolder + kind.folder + name + ".txt";
    const std::string named = std::string("备份中的设置用的") + kind.what + "“" + name + "”，";
    const std::string shown = std::string(kind.folder) + name + ".txt";
    // A text the import would refuse is no table to promise, the backup's
    // as much as one here: the backup counts as without it.
    std::string fromBackup = "备份中没有它的码表文件";
    bool refusedInBackup = false;
    if (auto source = check_.asset(kind.assetKey)) {
      const std::string problem = tables::CodeTableImporter::textProblem(*source, isAssist);
      if (problem.empty()) {
        plan_.*kind.text = text;
        plan_.files.push_back({kind.step, text, *source});
        return;
      }
      fromBackup = "备份中它的码表文件无法导入：" + problem;
      refusedInBackup = true;
    }
    // The table in use keeps its database.
    if (name == current_.*kind.name) {
      if (refusedInBackup) {
        plan_.leftOut.push_back(named + fromBackup + "。这个文件没有恢复，这台电脑上的“" + shown + "”和正在使用的" +
                                kind.what + "没有改动。");
      }
      return;
    }
    std::string said;
    if (!isRegularFile(text)) {
      said = named + (refusedInBackup ? fromBackup + "。这台电脑上也没有它的码表文件。"
                                      : std::string("备份中和这台电脑上都没有它的码表文件。"));
    } else if (std::string problem = tables::CodeTableImporter::textProblem(text, isAssist); !problem.empty()) {
      said = named + fromBackup + (refusedInBackup ? "。" : "，") + "这台电脑上的“" + shown + "”无法导入：" + problem + "。";
    } else {
      plan_.*kind.text = text;
      plan_.leftOut.push_back(named + fromBackup + "。已导入这台电脑上的“" + shown + "”。");
      return;
    }
    // Nothing to import: the table in use stays, and so does its name.
    const std::string& inUse = current_.*kind.name;
    said += std::string("备份中的") + kind.what + "设置没有恢复，" +
            (inUse == kind.noTable ? std::string("仍不使用") + kind.what + "。"
                                   : std::string("正在使用的") + kind.what + "仍是“" + inUse + "”。");
    plan_.settings.*kind.name = inUse;
    if (kind.needed(plan_.settings)) said += kind.keepMode(plan_.settings, current_);
    plan_.leftOut.push_back(said);
  }

  void planBootButtons() {
    if (auto source = check_.asset(field::kBootButton)) {
      plan_.files.push_back(
          {RestoreStep::bootButtons, plan_.documentFolder + "BootButtons/" + plan_.settings.bootButtonName, *source});
    }
  }

  // custom.db's "-wal", "-shm" and "-journal" files go first, lest SQLite
  // replay them into the new database.
  void planCustomPhrases() {
    if (auto source = check_.asset(field::kCustomCodeTable)) {
      // A computer without phrases backs up an empty database: it wipes
      // none here.
      const std::optional<int64_t> phrases = tables::phraseCountOf(*source);
      if (phrases == 0) {
        plan_.phrases = "备份中没有自定义短语，这台电脑上的自定义短语没有改动。";
        return;
      }
      plan_.phrases = phrases ? "这台电脑上的自定义短语已换成备份中的 " + std::to_string(*phrases) + " 条。"
                              : std::string("这台电脑上的自定义短语已换成备份中的。");
      const std::string database = dataFolder_ + backup_files::kCustomDatabase;
      for (const char* side : {"-wal", "-shm", "-journal"}) {
        plan_.files.push_back({RestoreStep::customPhrases, database + side, ""});
      }
      plan_.files.push_back({RestoreStep::customPhrases, database, *source});
    }
  }

  void planLists() {
    if (auto source = check_.asset(field::kSilenceDict)) {
      plan_.files.push_back({RestoreStep::silence, dataFolder_ + backup_files::kSilence, *source});
    }
    if (auto source = check_.asset(field::kPunctuationMapping)) {
      plan_.files.push_back({RestoreStep::punctuation, dataFolder_ + backup_files::kPunctuation, *source});
    }
  }

  // The scheme the restored settings name must be one the input method can
  // type with: its next start reads it. A broken one stays out, and so does
  // the name of a scheme that neither the backup nor this computer has or
  // that is broken here.
  void planScheme() {
    const std::string name = plan_.settings.inputPlanName;
    const std::string schemeFile = "KeyMaps/" + name + ".plist";
    const std::string inUse =
        "正在使用的双拼方案仍是" +
        schemeTypedWith(current_.inputPlanName, [&](const std::string& n) { return schemeUsableHere(n); },
                        dataFolder_) +
        "。";
    if (auto source = check_.asset(field::kSPPlan)) {
      if (std::string why = tables::schemeFileProblem(*source, "“" + schemeFile + "”（备份中的）"); !why.empty()) {
        plan_.leftOut.push_back(why + "。这个文件没有恢复，" + inUse);
        if (name != current_.inputPlanName && !schemeUsableHere(name)) {
          plan_.settings.inputPlanName = current_.inputPlanName;
        }
      } else {
        plan_.hasScheme = true;
        plan_.files.push_back({RestoreStep::scheme, plan_.documentFolder + schemeFile, *source});
        plan_.files.push_back({RestoreStep::scheme, dataFolder_ + backup_files::kActiveScheme, *source});
      }
      return;
    }
    if (name == current_.inputPlanName) return;
    const std::string here = schemeHere(name);
    if (!pathExists(here)) {
      plan_.leftOut.push_back("备份中的设置用的双拼方案“" + name +
                              "”，备份中和这台电脑上都没有它的文件。备份中的双拼方案设置没有恢复，" + inUse);
      plan_.settings.inputPlanName = current_.inputPlanName;
    } else if (std::string why = tables::schemeFileProblem(here); !why.empty()) {
      plan_.leftOut.push_back(why + "。备份中的双拼方案设置没有恢复，" + inUse);
      plan_.settings.inputPlanName = current_.inputPlanName;
    }
  }

  void planClickSound() {
    if (!variant_.clickSound) return;
    if (auto source = check_.asset(field::kClickSound)) {
      const std::string sound = plan_.documentFolder + "KeySound/" + plan_.settings.clickSoundName +
                                soundExtension(head(*source, 12));
      plan_.files.push_back({RestoreStep::clickSound, sound, *source});
      plan_.files.push_back({RestoreStep::clickSound, dataFolder_ + backup_files::kClickSound, *source});
    }
  }

  RestorePlanResult result() {
    if (check_.failed()) return {std::nullopt, check_.error()};
    return {std::move(plan_), ""};
  }
  RestorePlanResult refusal() const { return {std::nullopt, refusal_}; }

 private:
  // A name stored as a text in the backup's configuration replaces the one
  // in use; one that is not a plain file name refuses the record.
  bool readNames(const PlistDict& dict) {
    for (const NamedSetting& setting : kNames) {
      auto it = dict.find(setting.key);
      const std::string* text = it == dict.end() ? nullptr : it->second.string();
      if (!text) continue;
      if (!isRestorableName(*text)) {
        return refuse(std::string("备份中的配置名称不可用: ") + setting.key + " = \"" + *text + "\"");
      }
      plan_.settings.*setting.name = *text;
    }
    if (auto it = dict.find("DocumentPath"); it != dict.end() && it->second.string()) {
      const std::string& path = *it->second.string();
      if (path.empty() || isRestorableDocumentPath(path)) plan_.settings.documentPath = path;
    }
    return true;
  }

  std::string schemeHere(const std::string& name) const {
    return tables::schemeFileOrShipped(plan_.documentFolder + "KeyMaps/" + name + ".plist", name);
  }
  bool schemeUsableHere(const std::string& name) const {
    const std::string file = schemeHere(name);
    return pathExists(file) && tables::schemeFileProblem(file).empty();
  }

  bool refuse(std::string why) {
    refusal_ = std::move(why);
    return false;
  }

  AssetCheck check_;
  const RestoreSettings& current_;
  const BackupVariant& variant_;
  const std::string dataFolder_;
  const PlatformPaths& paths_;
  RestorePlan plan_;
  std::string refusal_;
};

}  // namespace

std::string soundExtension(std::string_view bytes) {
  if (bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WAVE") return ".wav";
  if (bytes.substr(0, 4) == "OggS") return ".ogg";
  return ".m4a";
}

std::string inputModeName(const RestoreSettings& s) {
  if (!s.quanPin && s.disableDatabase) return "五笔（码表）";
  if (s.codeTableVersion >= 0 && !s.disableDatabase) return "专家（拼音+码表）";
  return s.quanPin ? "全拼" : "双拼";
}

RestorePlanResult planRestore(const CloudRecord& fetched, const RestoreSettings& current, const PlatformPaths& paths,
                              const BackupVariant& variant) {
  Planner planner(fetched, current, paths, variant);
  if (!planner.readConfig()) return planner.refusal();
  planner.placeDocumentFolder();
  planner.planTable(kAssistTable);
  planner.planBootButtons();
  planner.planTable(kMainTable);
  planner.planCustomPhrases();
  planner.planLists();
  planner.planScheme();
  planner.planClickSound();
  return planner.result();
}

}  // namespace zanvo::setting
