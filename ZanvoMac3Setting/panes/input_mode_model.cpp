#include "ZanvoMac3Setting/panes/input_mode_model.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

#include <QSettings>

#include "ZanvoMac3/candidates/formatting.h"
#include "ZanvoMac3Setting/panes/config_setters.h"
#include "engine/utils/resource_locator.h"
#include "platform/file_io.h"

namespace zanvo::setting {
namespace {

namespace fs = std::filesystem;
using K = ConfigKeys;

const std::string kMaskKeys[] = {"", "`", "z"};

bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Relative paths of the regular files below `folder`, at any depth.
StringList filesBelow(const std::string& folder) {
  StringList out;
  std::error_code error;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    std::error_code kind;
    if (!it->is_regular_file(kind)) continue;
    out.push_back(it->path().lexically_relative(folder).generic_string());
  }
  return out;
}

}  // namespace

const std::vector<InputModeModel::BuiltIn>& InputModeModel::builtInFiles() {
  static const std::vector<BuiltIn> files = {
      {"KeyMaps",
       {"智能ABC.plist", "小浪双拼.plist", "紫光拼音.plist", "自然码.plist", "拼音加加.plist", "微软双拼2003.plist",
        "微软双拼2003标准版.plist", "大牛双拼.plist", "键道3.plist", "星空键道6.plist", "国标双拼.plist",
        "小鹳双拼.plist"}},
      {"AssistCodes",
       {"86版五笔辅码.txt", "自然码辅码.txt", "三月辅助码.txt", "小牛形码.txt", "三月辅助码-纯单辅.txt",
        "小牛形码-纯单辅.txt"}},
      {"",
       {"自然码.txt", "雅虎倉頡.txt", "三月小浪.txt", "大牛双拼.txt", "键道3.txt", "逸码.txt", "键道3音笔.txt",
        "86版五笔-岫禾.txt", "98版五笔-岫禾.txt", "星空键道6.2.txt", "09五笔第一代.txt", "智能 ABC 固顶码.txt",
        "经典版 86 五笔.txt", "经典版 98 五笔.txt", "至善 98 五笔.txt", "盲文码表.txt"}},
  };
  return files;
}

StringList InputModeModel::commitMethods(int codeLength) {
  const std::string n = candidates::numeralLabel(codeLength).toStdString();
  const std::string m = candidates::numeralLabel(codeLength + 1).toStdString();
  return {"空格上屏", n + "码唯一上屏", "统一第" + m + "码顶", "空码顶字上屏", "空码直接上屏"};
}

int32_t InputModeModel::parseCodeLength(std::string_view text) {
  int32_t value = 0;
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return 4;
  return value;
}

InputModeModel::InputModeModel(SettingContext& context)
    : inputModeIndex(
          "inputModeIndex", [this] { return modeIndex(); }, [this](const int& i) { switchMode(i); }),
      expertQuanpinMode(
          "expertQuanpinMode", [this] { return config_.quanPin(); }, [this](const bool& v) { setExpertQuanpin(v); }),
      selectedSpPlan(
          "selectedSpPlan", [this] { return config_.inputPlanName(); },
          [this](const std::string& name) { applyScheme(name); }),
      spList("spList", [this] { return spList_; }),
      quickExtraComma(
          "quickExtraComma", [this] { return config_.extraCode().find(';') != std::string::npos; },
          [this](const bool& on) {
            std::string code = config_.extraCode();
            if (on) {
              code += ';';
            } else {
              code.erase(std::remove(code.begin(), code.end(), ';'), code.end());
            }
            config_.setExtraCode(code);
            save();
          }),
      selectedAssistPlan(
          "selectedAssistPlan", [this] { return config_.assistPlanName(); },
          [this](const std::string& name) { chooseAssistPlan(name); }),
      assistList("assistList", [this] { return assistList_; }),
      codetableSelected(
          "codetableSelected", [this] { return config_.codeTableName(); },
          [this](const std::string& name) { chooseCodeTable(name); }),
      mainCodeTableList("mainCodeTableList", [this] { return mainCodeTableList_; }),
      upMethodsList("upMethodsList", [this] { return upMethodsList_; }),
      onScreenMode(
          "onScreenMode", [this] { return static_cast<int>(config_.fourCode()); },
          [this](const int& v) {
            setConfigInt(config_, v, K::FourCode);
            canEmptyClean.announce();
          }),
      canEmptyClean("canEmptyClean", [this] { return config_.fourCode() == 1 || config_.fourCode() == 2; }),
      switchEmptyClean(
          "switchEmptyClean", [this] { return config_.emptyClean() || config_.spaceClean(); },
          [this](const bool& on) {
            emptyClean.set(on);
            if (!on) emptyCleanSpace.set(false);
          }),
      emptyClean(
          "emptyClean", [this] { return config_.emptyClean(); },
          [this](const bool& v) { setConfigBoolExclusive(config_, v, K::EmptyClean, emptyCleanSpace); }),
      emptyCleanSpace(
          "emptyCleanSpace", [this] { return config_.spaceClean(); },
          [this](const bool& v) { setConfigBoolExclusive(config_, v, K::SpaceClean, emptyClean); }),
      codeLength(
          "codeLength", [this] { return std::to_string(config_.codeLength()); },
          [this](const std::string& text) {
            setConfigInt(config_, parseCodeLength(text), K::CodeLength);
            upMethodsList_ = commitMethods(config_.codeLength());
            upMethodsList.announce();
          }),
      maskKeyList("maskKeyList",
                  [] {
                    return StringList{"不使用通配", "使用 ` 键通配", "使用 z 键通配"};
                  }),
      maskKeySelectedIndex(
          "maskKeySelectedIndex",
          [this] {
            const std::string key = config_.maskKey();
            if (key == "`") return 1;
            if (key == "z") return 2;
            return 0;
          },
          [this](const int& i) {
            if (i < 0 || i > 2) return;
            config_.setMaskKey(kMaskKeys[i]);
            save();
            maskOnlyCharacterEnable.announce();
          }),
      maskOnlyCharacterEnable("maskOnlyCharacterEnable", [this] { return !config_.maskKey().empty(); }),
      ZANVO_BOOL_PROPERTY(maskOnlyCharacter, MaskOnlyCharacter),
      ZANVO_BOOL_PROPERTY(maskAutoReplace, MaskAutoReplace),
      ZANVO_BOOL_PROPERTY(revealCode, RevealCode),
      ZANVO_BOOL_PROPERTY(emptySlide, EmptySlide),
      ZANVO_BOOL_PROPERTY(codetableInUserDict, CodetableInUserDict),
      ZANVO_INT_PROPERTY(assistMode, AssistMode),
      ZANVO_BOOL_PROPERTY(revealAssist, RevealAssist),
      revealAssistFirst(
          "revealAssistFirst", [this] { return !config_.revealAssistLast(); },
          [this](const bool& v) {
            setConfigBool(config_, !v, K::RevealAssistLast);
            if (v) revealAssistLast.set(false);
          }),
      revealAssistLast(
          "revealAssistLast", [this] { return config_.revealAssistLast(); },
          [this](const bool& v) { setConfigBoolExclusive(config_, v, K::RevealAssistLast, revealAssistFirst); }),
      ZANVO_BOOL_PROPERTY(revealedAssistIndicator, RevealedAssistIndicate),
      ZANVO_BOOL_PROPERTY(assistUserDict, AssistInUserDict),
      ZANVO_BOOL_PROPERTY(dupToBack, MoveBack),
      ZANVO_BOOL_PROPERTY(wordFirst, WordFirst),
      ZANVO_BOOL_PROPERTY(fullPhrase, FullPhrase),
      ZANVO_INT_PROPERTY(pinyinCorrectionLevel, PinyinCorrectionLevel),
      ZANVO_BOOL_PROPERTY(uen2un, Uen2un),
      ZANVO_BOOL_PROPERTY(iou2iu, Iou2iu),
      ZANVO_BOOL_PROPERTY(mg2ng, Mg2ng),
      ZANVO_BOOL_PROPERTY(gn2ng, Gn2ng),
      ZANVO_BOOL_PROPERTY(uei2ui, Uei2ui),
      canReloadSP("canReloadSP", [this] { return !config_.inputPlanName().empty(); }),
      canReloadCodeTable("canReloadCodeTable", [this] { return config_.codeTableVersion() >= 0; }),
      canReloadAssist("canReloadAssist", [this] { return config_.assistCodePlanVersion() >= 0; }),
      context_(context),
      config_(context.config) {
  upMethodsList_ = commitMethods(config_.codeLength());
  installBuiltInFiles();
  lowerTableExtensions();
  fillLists();
}

InputModeModel::~InputModeModel() {
  *alive_ = false;
  for (JobHandle& job : refreshes_) job.cancel();
}

std::string InputModeModel::keyMapsFolder() { return config_.userDocumentPath("KeyMaps"); }

std::string InputModeModel::documentFolder() { return config_.userDocumentPath(""); }

void InputModeModel::save() {
  config_.saveConfig();
  noteOwnWrite();
}

void InputModeModel::refreshLists() {
  const StringList sp = spList_, assist = assistList_, main = mainCodeTableList_;
  lowerTableExtensions();
  fillLists();
  if (spList_ != sp) spList.announce();
  if (assistList_ != assist) assistList.announce();
  if (mainCodeTableList_ != main) mainCodeTableList.announce();
}

std::vector<std::string> InputModeModel::listedFolders() {
  return {documentFolder(), config_.userDocumentPath("AssistCodes"), keyMapsFolder()};
}

int InputModeModel::settingsMode() {
  if (!config_.quanPin() && config_.disableDatabase()) return mabiao;
  if (config_.isCodeTableModeOn() && !config_.disableDatabase()) return expert;
  return config_.quanPin() ? quanpin : shuangpin;
}

int InputModeModel::modeIndex() {
  // A mode chosen here holds while the settings say what they said after
  // this pane's last write (expert without a code table reads as pinyin);
  // once the input method's menu switched the mode, the settings' mode is
  // shown.
  const int now = settingsMode();
  if (chosen_ >= 0 && now == settingsModeWritten_) return chosen_;
  chosen_ = -1;
  return now;
}

void InputModeModel::noteOwnWrite() {
  if (chosen_ >= 0) settingsModeWritten_ = settingsMode();
}

void InputModeModel::switchMode(int index) {
  // Controls never offer another index; one that arrives changes nothing.
  if (index < quanpin || index > expert) return;
  chosen_ = index;
  const bool assistNamed = config_.assistPlanName() != kNoAssistPlan;
  const bool tableNamed = config_.codeTableName() != kNoCodeTable;
  auto scheduleRefresh = [this](bool value) {
    std::weak_ptr<bool> alive = alive_;
    refreshes_.push_back(context_.queue.postAfter(kRefreshDelay, [this, alive, value] {
      if (auto a = alive.lock(); a && *a) expertQuanpinMode.set(value);
    }));
  };
  switch (index) {
    case quanpin:
      config_.setQuanPin(true), save();
      config_.setCodeTableVersion(-1), save();
      config_.setDisableDatabase(false), save();
      config_.setAssistCodePlanVersion(-1), save();
      scheduleRefresh(true);
      offerSuperSP(true);
      break;
    case shuangpin:
      config_.setQuanPin(false), save();
      config_.setCodeTableVersion(-1), save();
      config_.setDisableDatabase(false), save();
      if (assistNamed) config_.setAssistCodePlanVersion(0), save();
      scheduleRefresh(false);
      offerSuperSP(false);
      break;
    case mabiao:
      config_.setQuanPin(false), save();
      config_.setDisableDatabase(true), save();
      config_.setAssistCodePlanVersion(-1), save();
      if (tableNamed) config_.setCodeTableVersion(0), save();
      offerSuperSP(false);
      break;
    case expert:
      config_.setDisableDatabase(false), save();
      if (tableNamed) config_.setCodeTableVersion(0), save();
      if (!config_.quanPin() && assistNamed) config_.setAssistCodePlanVersion(0), save();
      break;
  }
  noteOwnWrite();
  config_.sender().post(SettingsCommand::needsReloadDBLink);
  canReloadSP.announce();
  canReloadAssist.announce();
  canReloadCodeTable.announce();
}

void InputModeModel::setExpertQuanpin(bool value) {
  // Outside expert mode this only refreshes the bound control.
  if (modeIndex() != expert) return;
  config_.setQuanPin(value);
  save();
}

void InputModeModel::offerSuperSP(bool turnOn) {
  const QString mark = QString::fromUtf8(turnOn ? kOpenSuperSPMark : kCloseSuperSPMark);
  if (offerOpen_ || config_.superSP() == turnOn || context_.userDefaults.value(mark, false).toBool()) return;
  AlertSpec alert;
  alert.style = AlertStyle::informational;
  if (turnOn) {
    alert.message = "启用超级简拼?";
    alert.informative =
        "通常来讲，超级简拼会略微增加全拼输入法的输入效率，您要不要顺手启用超级简拼？\n"
        "您随时可在“功能定制”页面再次关闭它。";
    alert.buttons = {"关闭", "启用"};
  } else {
    alert.message = "关闭超级简拼?";
    alert.informative =
        "通常来讲，超级简拼会略微增加双拼或码表输入法的重码率，这可能会导致输入体验下降，"
        "您要不要顺手关闭超级简拼？\n您随时可在“功能定制”页面重新开启它。";
    alert.buttons = {"关闭", "保留"};
  }
  offerOpen_ = true;
  std::weak_ptr<bool> alive = alive_;
  ConfigManager& config = config_;
  QSettings& defaults = context_.userDefaults;
  context_.dialogs.beginSheet(presenter_, alert, [this, alive, turnOn, mark, &config, &defaults](const AlertAnswer& a) {
    if (turnOn && a.button == 1) {
      config.setSuperSP(true);
      config.saveConfig();
    } else if (!turnOn && a.button == 0) {
      config.setSuperSP(false);
      config.saveConfig();
    }
    defaults.setValue(mark, true);
    defaults.sync();
    if (auto still = alive.lock(); still && *still) offerOpen_ = false;
  });
}

void InputModeModel::tell(const QString& message, const QString& informative) {
  beginNotice(context_.dialogs, presenter_, message, informative);
}

void InputModeModel::chooseCodeTable(const std::string& name) {
  if (name == kNoCodeTable) {
    reloading_ = false;
    config_.setCodeTableName(std::string(kNoCodeTable)), save();
    config_.setCodeTableVersion(-1), save();
    codetableSelected.announce();
    canReloadCodeTable.announce();
    return;
  }
  const bool reloading = std::exchange(reloading_, false);
  tables::ProgressSheet* sheet = name.empty() || !sheet_ ? nullptr : sheet_();
  if (!sheet) {
    canReloadCodeTable.announce();
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  context_.tables.reloadMainCodeTable(name, *sheet, presenter_ != nullptr, [this, alive, name, reloading](bool success) {
    auto still = alive.lock();
    if (!still || !*still) return;
    // The import stored the table's version: the chosen mode holds on it.
    noteOwnWrite();
    // The control shows the stored name: the new one, or after a failure the
    // one still in use.
    if (success) {
      codetableSelected.announce();
      if (reloading) {
        tell("码表已重新载入", QString::fromStdString("主码表“" + name + "”已从文件重新导入，输入法现在使用它。"));
      }
    } else {
      codetableSelected.set("");
    }
    canReloadCodeTable.announce();
  });
}

void InputModeModel::chooseAssistPlan(const std::string& name) {
  if (name == kNoAssistPlan) {
    config_.setAssistPlanName(std::string(kNoAssistPlan)), save();
    config_.setAssistCodePlanVersion(-1), save();
  } else if (tables::ProgressSheet* sheet = name.empty() || !sheet_ ? nullptr : sheet_()) {
    std::weak_ptr<bool> alive = alive_;
    const bool reloading = std::exchange(reloading_, false);
    context_.tables.reloadAssistCodeTable(name, *sheet, presenter_ != nullptr, [this, alive, name,
                                                                                reloading](bool success) {
      auto still = alive.lock();
      if (!still || !*still) return;
      if (success) {
        selectedAssistPlan.announce();
        if (reloading) {
          tell("辅码已重新载入", QString::fromStdString("辅码“" + name + "”已从文件重新导入，输入法现在使用它。"));
        }
      } else {
        selectedAssistPlan.set("");
      }
      canReloadAssist.announce();
    });
  }
  canReloadAssist.announce();
  canReloadCodeTable.announce();
}

void InputModeModel::applyScheme(const std::string& name) {
  const std::optional<std::pair<QString, QString>> inForce = std::exchange(schemeInForce_, std::nullopt);
  std::weak_ptr<bool> alive = alive_;
  // The scheme becomes the input plan only when its file could be applied.
  // Every word about the input method's answer has one topic: a late answer
  // replaces the "no answer" warning with what is true.
  const QString topic = kSchemeAnswerTopic;
  const std::string error = context_.tables.applyDoublePinyinScheme(
      name, [this, alive, name, inForce, topic](const PlanReloadWatch::Answer& answer) {
        auto still = alive.lock();
        if (!still || !*still) return;
        if (answer.outcome == PlanReloadWatch::Outcome::inForce) {
          if (inForce) {
            beginNotice(context_.dialogs, presenter_, inForce->first, inForce->second, AlertStyle::informational,
                        topic);
          } else if (answer.late) {
            const SchemeWarning done = schemeInForceAtLast(name);
            beginNotice(context_.dialogs, presenter_, QString::fromStdString(done.message),
                        QString::fromStdString(done.informative), AlertStyle::informational, topic);
          }
          return;
        }
        const SchemeWarning warning = schemeNotInForce(name, answer);
        beginNotice(context_.dialogs, presenter_, QString::fromStdString(warning.message),
                    QString::fromStdString(warning.informative), AlertStyle::warning, topic);
      });
  if (!error.empty()) {
    beginNotice(context_.dialogs, presenter_, "无法使用这个双拼方案", QString::fromStdString(error), AlertStyle::warning);
  }
  canReloadSP.announce();
}

void InputModeModel::reloadButtonDidClick(int tag) {
  switch (tag) {
    case reloadScheme: {
      const std::string name = selectedSpPlan.get();
      schemeInForce_.emplace("双拼方案已重新载入",
                             QString::fromStdString("输入法已按方案文件重新载入双拼方案“" + name + "”。"));
      selectedSpPlan.set(name);
      schemeInForce_.reset();
      break;
    }
    case reloadAssist:
      reloading_ = true;
      selectedAssistPlan.set(selectedAssistPlan.get());
      break;
    case reloadCodeTable:
      reloading_ = true;
      codetableSelected.set(codetableSelected.get());
      break;
    default:
      break;
  }
  reloading_ = false;
}

void InputModeModel::schemeSaved(const std::string& name) {
  listSchemes();
  spList.announce();
  const std::string inUse = config_.inputPlanName();
  const QString saved = QString::fromStdString("双拼方案“" + name + "”已保存");
  if (name == inUse) {
    schemeInForce_.emplace(saved, "这是正在使用的方案，输入法已改用修改后的内容。");
    applyScheme(name);
    selectedSpPlan.announce();
    return;
  }
  AlertSpec alert;
  alert.message = saved;
  alert.informative = QString::fromStdString("正在使用的双拼方案仍是“" + inUse + "”。要使用“" + name +
                                             "”，请点“使用此方案”，或以后在“双拼方案”中选择它。");
  alert.buttons = {"好", "使用此方案"};
  std::weak_ptr<bool> alive = alive_;
  context_.dialogs.beginSheet(presenter_, alert, [this, alive, name](const AlertAnswer& answer) {
    auto still = alive.lock();
    if (!still || !*still || answer.button != 1) return;
    selectedSpPlan.set(name);
  });
  selectedSpPlan.announce();
}

void InputModeModel::reloadIfPossible(int tag) {
  const bool can = (tag == reloadScheme && canReloadSP.get()) || (tag == reloadAssist && canReloadAssist.get()) ||
                   (tag == reloadCodeTable && canReloadCodeTable.get());
  if (can) reloadButtonDidClick(tag);
}

void InputModeModel::installBuiltInFiles() {
  for (const BuiltIn& group : builtInFiles()) {
    const std::string folder = config_.userDocumentPath(group.folder);
    for (const char* file : group.files) {
      const std::optional<std::string> source = ResourceLocator::pathForResource(file, "");
      if (!source) continue;  // not shipped by this build
      const std::string target = (fs::path(folder) / file).string();
      try {
        if (candidates::filesHaveSameSize(*source, target)) continue;
      } catch (const std::system_error&) {
        // Missing or unreadable: copied below.
      }
      std::error_code ignored;
      fs::create_directories(folder, ignored);
      std::string why;
      if (!copyFileAtomically(*source, target, &why)) {
        std::fprintf(stderr, "built-in file %s not copied: %s\n", target.c_str(), why.c_str());
      }
    }
  }
}

void InputModeModel::listSchemes() {
  spList_.clear();
  for (const std::string& f : filesBelow(keyMapsFolder())) {
    if (endsWith(f, ".plist") && f.find("_rev") == std::string::npos) spList_.push_back(f.substr(0, f.size() - 6));
  }
  std::sort(spList_.begin(), spList_.end());
}

void InputModeModel::fillLists() {
  assistList_ = {std::string(kNoAssistPlan)};
  StringList assist;
  for (const std::string& f : filesBelow(config_.userDocumentPath("AssistCodes"))) {
    if (endsWith(f, ".txt")) assist.push_back(f.substr(0, f.size() - 4));
  }
  std::sort(assist.begin(), assist.end());
  assistList_.insert(assistList_.end(), assist.begin(), assist.end());

  listSchemes();

  // Top-level tables only.
  const std::string folder = documentFolder();
  std::set<std::string> tables;
  std::error_code error;
  for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator(); it.increment(error)) {
    std::error_code kind;
    if (!it->is_regular_file(kind)) continue;
    const std::string name = it->path().filename().string();
    if (endsWith(name, ".txt")) tables.insert(name.substr(0, name.size() - 4));
  }
  // As the assist list offers no assist table, so the main list offers none.
  mainCodeTableList_ = {std::string(kNoCodeTable)};
  mainCodeTableList_.insert(mainCodeTableList_.end(), tables.begin(), tables.end());
}

void InputModeModel::lowerTableExtensions() {
  // The import opens name + ".txt": "x.TXT" becomes "x.txt", in one step
  // that never replaces what is there by that name.
  const std::string folder = documentFolder();
  std::vector<fs::path> upper;
  std::error_code error;
  for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator(); it.increment(error)) {
    std::error_code kind;
    if (it->is_regular_file(kind) && endsWith(it->path().filename().string(), ".TXT")) upper.push_back(it->path());
  }
  for (const fs::path& path : upper) {
    const std::string name = path.filename().string();
    renameWithoutReplacing(path.string(), (path.parent_path() / (name.substr(0, name.size() - 4) + ".txt")).string());
  }
}

}  // namespace zanvo::setting
