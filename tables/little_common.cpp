#include "tables/little_common.h"

#include "platform/platform_paths.h"

#include <atomic>
#include <exception>
#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>

#include "engine/utils/resource_locator.h"
#include "platform/file_io.h"
#include "platform/safe_path.h"
#include "tables/code_table_importer.h"
#include "tables/code_table_rebuild.h"
#include "tables/double_pinyin_scheme.h"

namespace zanvo::tables {
namespace {

constexpr CodeTableFiles kMain{"", false, "codetable.database", "mainCodeTable.database",
                               ConfigKeys::CodeTableName, ConfigKeys::CodeTableVersion, false};
constexpr CodeTableFiles kAssist{"AssistCodes", true, "assist.database", "assist.database",
                                 ConfigKeys::AssistPlanName, ConfigKeys::AssistCodePlanVersion, true};

std::string refusedNameText(const char* what, const std::string& name, const std::string& why) {
  return std::string(what) + "名称不可用（" + why + "）: \"" + name + "\"";
}

bool isFile(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

}  // namespace

const CodeTableFiles& codeTableFiles(CodeTableKind kind) { return kind == CodeTableKind::main ? kMain : kAssist; }

void removeCodeTableLeftovers(const std::string& dataFolder) {
  for (CodeTableKind kind : {CodeTableKind::main, CodeTableKind::assist}) {
    removeOrphanedTemporaries((std::filesystem::path(dataFolder) / codeTableFiles(kind).databaseName).string());
  }
}

void LittleCommon::onNewThread(std::function<void()> job) { std::thread(std::move(job)).detach(); }

LittleCommon::LittleCommon(AppConfigManager& config, NotificationSender& sender, MainThread& main,
                           Dispatch background)
    : config_(config), sender_(sender), main_(main), background_(std::move(background)) {}

void LittleCommon::reloadMainCodeTable(const std::string& name, ProgressSheet& sheet, bool presentSheet,
                                       Completion completion) {
  reload(CodeTableKind::main, name, sheet, presentSheet, std::move(completion));
}

void LittleCommon::reloadAssistCodeTable(const std::string& name, ProgressSheet& sheet, bool presentSheet,
                                         Completion completion) {
  reload(CodeTableKind::assist, name, sheet, presentSheet, std::move(completion));
}

void LittleCommon::reload(CodeTableKind kind, const std::string& name, ProgressSheet& sheet, bool presentSheet,
                          Completion completion) {
  const CodeTableFiles& files = codeTableFiles(kind);
  InsidePath text = pathInside(config_.userDocumentPath(files.textFolder), name + ".txt", files.subfolders);
  if (name.empty()) text = {"", "名称为空"};  // ".txt" would pass as a name
  if (!text) {
    if (presentSheet) sheet.present();
    sheet.progress().setText(refusedNameText("码表", name, text.error));
    sheet.enableDone();
    if (completion) completion(false);
    return;
  }

  auto handshake = std::make_shared<DatabaseHandshake>(sender_, DatabaseClosing::reloadThenOk);
  const std::string dataFolder = config_.paths().dataFolder();
  std::error_code ignored;
  std::filesystem::create_directories(dataFolder, ignored);
  auto rebuild = std::make_shared<CodeTableRebuild>(
      ResourceLocator::pathForResource(files.templateName, "").value_or(""), dataFolder + files.databaseName);
  if (presentSheet) sheet.present();
  if (!rebuild->ok()) {
    sheet.progress().setText(rebuild->error());
    finishCodeTableImport(false, name, sheet, completion, files, *handshake);
    return;
  }

  auto cancel = std::make_shared<std::atomic<bool>>(false);
  sheet.setCancel([cancel] { cancel->store(true); });
  auto imported = [this, name, &sheet, completion, &files, rebuild, handshake, cancel](bool success) {
    sheet.setCancel({});
    if (success && cancel->load()) {  // a cancel that came after the last row
      success = false;
      sheet.progress().setText(std::string(CodeTableImporter::kCancelled));
    }
    if (success && !rebuild->commit()) {
      success = false;
      sheet.progress().setText(rebuild->error());
    }
    rebuild->abandon();
    finishCodeTableImport(success, name, sheet, completion, files, *handshake);
  };
  auto job = [this, textPath = text.path, &sheet, &files, rebuild, imported, cancel]() {
    CodeTableImporter::importTable(textPath, rebuild->temporaryPath(), files.isAssist, sheet.progress(), main_,
                                   imported, cancel.get());
  };
  try {
    background_(std::move(job));
  } catch (const std::exception& e) {
    sheet.setCancel({});
    sheet.progress().setText(CodeTableImporter::databaseErrorText(e.what()));
    finishCodeTableImport(false, name, sheet, completion, files, *handshake);
  }
}

void LittleCommon::finishCodeTableImport(bool success, const std::string& name, ProgressSheet& sheet,
                                         const Completion& completion, const CodeTableFiles& files,
                                         DatabaseHandshake& handshake) {
  // The input method is let back in whatever the completion does.
  struct CloseAtEnd {
    DatabaseHandshake& handshake;
    ~CloseAtEnd() { handshake.close(); }
  } closeAtEnd{handshake};

  if (success) {
    config_.setValue(files.nameSetting, PlistValue(name));
    config_.saveConfig();
    config_.setValue(files.versionSetting, PlistValue(int32_t{1}));
    config_.saveConfig();
    sheet.dismiss();
  } else {
    // The old table is still in place: its name and version stay true. The
    // save keeps the command the input method expects. Nothing of the
    // import is in effect: the bar says so.
    sheet.progress().setValue(0);
    config_.saveConfig();
    sheet.enableDone();
  }
  if (completion) completion(success);
}

std::string LittleCommon::applyDoublePinyinScheme(const std::string& name, int64_t request) {
  const InsidePath source = pathInside(config_.userDocumentPath("KeyMaps"), name + ".plist", true);
  if (!source) return refusedNameText("方案", name, source.error);
  if (!isFile(source.path)) {
    return "找不到方案文件 " + name + ".plist（文件夹 " + folderAsShown(config_.userDocumentPath("KeyMaps")) + "）";
  }
  // A file the input method cannot type with never becomes the plan: at its
  // next start it would read that file and type no double pinyin at all.
  if (std::string why = schemeFileProblem(source.path); !why.empty()) {
    return why + "。\n\n没有做任何改动：正在使用的双拼方案仍是“" + config_.inputPlanName() + "”。";
  }
  const std::string dataFolder = config_.paths().dataFolder();
  std::error_code ignored;
  std::filesystem::create_directories(dataFolder, ignored);
  std::string why;
  if (!copyFileAtomically(source.path, dataFolder + kActiveSchemeFile, &why)) return "方案复制失败: " + why;
  config_.setInputPlanName(name);
  config_.saveConfig();
  if (request != 0) {
    sender_.post(SettingsCommand::needReloadPlan, {{"request", PlistValue(request)}});
  } else {
    sender_.post(SettingsCommand::needReloadPlan);
  }
  return {};
}

}  // namespace zanvo::tables
