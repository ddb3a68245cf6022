#include "ZanvoMac3Setting/panes/function_setting_model.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <QUrl>

#include "ZanvoMac3Setting/panes/config_setters.h"

namespace zanvo::setting {
namespace {

using K = ConfigKeys;

bool isFolder(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

}  // namespace

const std::vector<std::string>& FunctionSettingModel::s2tTypes() {
  static const std::vector<std::string> types = {"台湾正体", "香港繁体", "繁体出简", "普通繁体", "火星文", "台正+词"};
  return types;
}

FunctionSettingModel::FunctionSettingModel(SettingContext& context)
    : customCodetable(
          "customCodetable", [this] { return config_.customCodeTableVersion() >= 0; },
          [this](const bool& on) { setConfigInt(config_, on ? 1 : -1, K::CustomCodeTableVersion); }),
      bootTable(
          "bootTable", [this] { return !config_.disableBootButton(); },
          [this](const bool& on) { setConfigBool(config_, !on, K::DisableBootButton); }),
      ZANVO_BOOL_PROPERTY(extendedDict, ExtendedDict),
      ZANVO_BOOL_PROPERTY(s2t, S2T),
      s2tType(
          "s2tType",
          [this] {
            const int32_t type = config_.s2tType();
            return type >= 0 && type < static_cast<int32_t>(s2tTypes().size()) ? s2tTypes()[type] : std::string();
          },
          [this](const std::string& text) {
            const auto& types = s2tTypes();
            const auto it = std::find(types.begin(), types.end(), text);
            setConfigInt(config_, it == types.end() ? 0 : it - types.begin(), K::S2tType);
          }),
      ZANVO_BOOL_PROPERTY(s2tShowS, S2tShowS),
      ZANVO_BOOL_PROPERTY(smartEmoji, EmojiCandidates),
      ZANVO_BOOL_PROPERTY(smartEmojiUserDict, EmojiInUserDict),
      ZANVO_BOOL_PROPERTY(smartEnglish, MixEnglishInput),
      ZANVO_BOOL_PROPERTY(smartEnglishUserDict, EnglishInUserDict),
      ZANVO_BOOL_PROPERTY(sjrq, SJRQXQ),
      ZANVO_BOOL_PROPERTY(superJP, SuperSP),
      ZANVO_BOOL_PROPERTY(autoSpace, AutoBlank),
      ZANVO_BOOL_PROPERTY(zRepeat, ZRepeat),
      ZANVO_BOOL_PROPERTY(zPinyin, ZFullSpell),
      ZANVO_BOOL_PROPERTY(zPinyinWithZ, ZGoScreen),
      ZANVO_BOOL_PROPERTY(bigWordsSet, BigCharacterSet),
      ZANVO_BOOL_PROPERTY(forceQwerty, ForceQwerty),
      startingMode(
          "startingMode", [this] { return static_cast<int>(config_.startingMode()); },
          [this](const int& mode) {
            setConfigInt(config_, mode, K::StartingMode);
            silenceList.announce();
            showGlobalSameHintButton.announce();
          }),
      silenceList("silenceList", [this] { return config_.startingMode() == 1; }),
      showGlobalSameHintButton("showGlobalSameHintButton", [this] { return config_.startingMode() == 2; }),
      ZANVO_BOOL_PROPERTY(an2ang, An2ang),
      ZANVO_BOOL_PROPERTY(en2eng, En2eng),
      ZANVO_BOOL_PROPERTY(in2ing, In2ing),
      ZANVO_BOOL_PROPERTY(z2zh, Z2zh),
      ZANVO_BOOL_PROPERTY(c2ch, C2ch),
      ZANVO_BOOL_PROPERTY(s2sh, S2sh),
      ZANVO_BOOL_PROPERTY(r2l, R2l),
      ZANVO_BOOL_PROPERTY(l2n, L2n),
      ZANVO_BOOL_PROPERTY(f2h, F2h),
      ZANVO_BOOL_PROPERTY(autoNestedPunc, AutoNestedPunc),
      ZANVO_BOOL_PROPERTY(autoHalfPuncAfterNumber, AutoHalfPuncAfterNumber),
      shiftLetterBufferStyle(
          "shiftLetterBufferStyle", [this] { return static_cast<int>(config_.shiftLetterBufferStyle()); },
          [this](const int& v) { setConfigInt(config_, v, K::ShiftLetterBufferStyle); }),
      currentPath(
          "currentPath",
          [this] {
            const std::string stored = config_.documentPath();
            return stored.empty() ? defaultDocumentFolder() : stored;
          },
          [this](const std::string& path) { storeDocumentPath(path); }),
      context_(context),
      config_(context.config) {}

FunctionSettingModel::~FunctionSettingModel() { *alive_ = false; }

std::string FunctionSettingModel::defaultDocumentFolder() const {
  return config_.paths().documentsDir + "/" + std::string(kDocumentFolderName) + "/";
}

void FunctionSettingModel::storeDocumentPath(const std::string& path) {
  // Only a folder that is there, or the default (""), is stored.
  if (!path.empty() && !isFolder(path)) return;
  config_.setDocumentPath(path);
  config_.saveConfig();
  config_.sender().postConfigAndPathChanged();
}

bool FunctionSettingModel::open(std::string_view identifier) {
  if (!presenter_) return false;
  return context_.editors.present(identifier, context_, presenter_) != nullptr;
}

bool FunctionSettingModel::openCustomCodetable() { return open(kSheetCustomCodetable); }
bool FunctionSettingModel::openExtended() { return open(kSheetExtended); }
bool FunctionSettingModel::openSilence() { return open(kSheetSilence); }
bool FunctionSettingModel::openBootButton() { return open(kSheetBootButtons); }
bool FunctionSettingModel::openPuncMapButton() { return open(kSheetPuncMap); }

void FunctionSettingModel::changePathDidTap() {
  std::weak_ptr<bool> alive = alive_;
  context_.dialogs.chooseFolder(presenter_, QString::fromStdString(currentPath.get()),
                                [this, alive](const std::optional<FolderChoice>& choice) {
                                  auto still = alive.lock();
                                  if (!still || !*still || !choice) return;
                                  std::string chosen = choice->selected.toStdString();
                                  if (!isFolder(chosen)) return;
                                  if (chosen + "/" == defaultDocumentFolder()) chosen.clear();
                                  currentPath.set(chosen);
                                });
}

void FunctionSettingModel::pathButtonDidTap() {
  context_.workspace.openUrl(QUrl::fromLocalFile(QString::fromStdString(currentPath.get())));
}

void FunctionSettingModel::backToDefaultDidTap() { currentPath.set(""); }

}  // namespace zanvo::setting
