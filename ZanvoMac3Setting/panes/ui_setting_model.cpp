#include "ZanvoMac3Setting/panes/ui_setting_model.h"

#include <algorithm>
#include <cstdio>

#include "ZanvoMac3/candidates/formatting.h"
#include "ZanvoMac3Setting/panes/config_setters.h"

namespace zanvo::setting {

namespace {

using K = ConfigKeys;

constexpr int64_t kWhite = 0xFFFFFF;
constexpr int64_t kBlack = 0;

}  // namespace

#define ZANVO_GET_BOOL(key) [this] { return configBool(config_, K::key); }
#define ZANVO_GET_INT(key) [this] { return static_cast<int>(configInt(config_, K::key)); }

UISettingModel::UISettingModel(ConfigManager& config, Preview& preview)
    : candidateLayout("candidateLayout", ZANVO_GET_BOOL(VerticalCandidates),
                      [this](const bool& v) { setBoolAndReload(v, K::VerticalCandidates); }),
      skinColorAuto("skinColorAuto", ZANVO_GET_INT(SkinColor),
                    [this](const int& v) {
                      config_.setSkinColor(v);
                      config_.saveConfig();
                      preview_.refreshCellsAnimated();
                    }),
      highlightMode("highlightMode", ZANVO_GET_BOOL(SelectNoBG),
                    [this](const bool& v) {
                      config_.setSelectNoBG(v);
                      config_.saveConfig();
                      preview_.reselectAnimated();
                    }),
      pageButton("pageButton", ZANVO_GET_BOOL(PageButton),
                 [this](const bool& v) { setBoolAndReload(v, K::PageButton); }),
      minBufferLengthForCandidateBar("minBufferLengthForCandidateBar", ZANVO_GET_INT(MinBufferLengthForCandidateBar),
                                     [this](const int& v) { setConfigInt(config_, v, K::MinBufferLengthForCandidateBar); }),
      candidateNumber("candidateNumber", ZANVO_GET_INT(CandidateNumber),
                      [this](const int& v) {
                        config_.setCandidateNumber(v);
                        config_.saveConfig();
                        preview_.refreshCellsFaded();
                      }),
      candidateFontSize(
          "candidateFontSize",
          [this] {
            const auto it = std::find(kFontSizes.begin(), kFontSizes.end(), config_.fontSize());
            return it == kFontSizes.end() ? 0 : static_cast<int>(it - kFontSizes.begin());
          },
          [this](const int& index) {
            if (index < 0 || index >= static_cast<int>(kFontSizes.size())) return;
            config_.setFontSize(kFontSizes[index]);
            config_.saveConfig();
            config_.sender().post(SettingsCommand::reloadCandidatesPanel);
            preview_.animatePreviewReload();
          }),
      candidateFontName(
          "candidateFontName",
          [this]() -> std::optional<std::string> {
            std::string name = config_.candidateFontName();
            if (name.empty()) return std::nullopt;
            return name;
          },
          [this](const std::optional<std::string>& name) {
            if (!name) return;
            config_.setCandidateFontName(*name);
            config_.saveConfig();
            preview_.fontChanged();
            config_.sender().post(SettingsCommand::reloadCandidatesPanel);
          }),
      candidateFontOffsetStr("candidateFontOffsetStr",
                             [this] {
                               char text[16];
                               std::snprintf(text, sizeof text, "%+d", config_.candidateOffset());
                               return std::string(text);
                             }),
      candidateFontOffset("candidateFontOffset", ZANVO_GET_INT(CandidateOffset),
                          [this](const int& v) {
                            config_.setCandidateOffset(v);
                            config_.saveConfig();
                            candidateFontOffsetStr.announce();
                            preview_.setCandidatesAgain();
                          }),
      colorNeedsReset(
          "colorNeedsReset",
          [this] { return config_.candidateFontColorLight() == kBlack && config_.candidateFontColorDark() == kWhite; },
          [this](const bool& v) {
            if (v) resetColors();
          }),
      bufferStyle(
          "bufferStyle",
          [this] {
            const int stored = config_.bufferDisplayMode();
            return stored == 0 ? 0 : stored + 1;
          },
          [this](const int& v) {
            config_.setBufferDisplayMode(v <= 1 ? 0 : v - 1);
            config_.saveConfig();
          }),
      returnAction("returnAction", ZANVO_GET_INT(ReturnKeyBufferAction),
                   [this](const int& v) { setConfigInt(config_, v, K::ReturnKeyBufferAction); }),
      bufferUpperCase("bufferUpperCase", ZANVO_GET_BOOL(LockUpperCase),
                      [this](const bool& v) { setConfigBool(config_, v, K::LockUpperCase); }),
      bufferDisplayPosition("bufferDisplayPosition", ZANVO_GET_INT(BufferDisplayPosition),
                            [this](const int& v) {
                              config_.setBufferDisplayPosition(v);
                              config_.saveConfig();
                              preview_.animatePreviewReload();
                              config_.sender().post(SettingsCommand::reloadCandidatesPanel);
                            }),
      statusBarHint("statusBarHint", ZANVO_GET_BOOL(StatusBarHint),
                    [this](const bool& v) { setBoolAndPost(v, K::StatusBarHint, SettingsCommand::updateStatusBar); }),
      switchHint("switchHint", ZANVO_GET_BOOL(SwitchEnChHint),
                 [this](const bool& v) { setConfigBool(config_, v, K::SwitchEnChHint); }),
      hintOnStart("hintOnStart", ZANVO_GET_BOOL(StatusHint),
                  [this](const bool& v) { setConfigBool(config_, v, K::StatusHint); }),
      touchBarSupport("touchBarSupport", ZANVO_GET_BOOL(TouchBarSupport),
                      [this](const bool& v) { setBoolAndPost(v, K::TouchBarSupport, SettingsCommand::updateTouchBar); }),
      selectedColorAuto(
          "selectedColorAuto", [this] { return config_.selectedColor() == -1; },
          [this](const bool& v) {
            if (v) automaticHighlight();
          }),
      hideCandidateNumber("hideCandidateNumber", ZANVO_GET_BOOL(CandidateHideNumber),
                          [this](const bool& v) {
                            config_.setCandidateBarHideNumber(v);
                            config_.saveConfig();
                            preview_.setCandidatesAgain();
                          }),
      config_(config),
      preview_(preview) {}

#undef ZANVO_GET_BOOL
#undef ZANVO_GET_INT

void UISettingModel::setBoolAndReload(bool value, ConfigKeys key) {
  config_.setValue(key, PlistValue(value));
  config_.saveConfig();
  preview_.animatePreviewReload();
  config_.sender().post(SettingsCommand::reloadCandidatesPanel);
}

void UISettingModel::setBoolAndPost(bool value, ConfigKeys key, SettingsCommand command) {
  config_.setValue(key, PlistValue(value));
  config_.saveConfig();
  config_.sender().post(command);
}

void UISettingModel::setLightColor(const QColor& color) { storePickedFontColor(color, true); }

void UISettingModel::setDarkColor(const QColor& color) { storePickedFontColor(color, false); }

void UISettingModel::storePickedFontColor(const QColor& color, bool light) {
  preview_.setCandidatesAgain();
  const int64_t value = candidates::colorToRGBValue(color);
  if (light) {
    config_.setCandidateFontColorLight(value);
  } else {
    config_.setCandidateFontColorDark(value);
  }
  preview_.showTextColors(candidates::colorFromRGBValue(config_.candidateFontColorLight()),
                          candidates::colorFromRGBValue(config_.candidateFontColorDark()));
  colorNeedsReset.announce();
  config_.saveConfig();
}

void UISettingModel::setSelectedColor(const QColor& color) {
  const int64_t value = candidates::colorToRGBValue(color);
  // White would hide the selected candidate's white text.
  if (value == kWhite) return;
  std::printf("%lld\n", static_cast<long long>(value));
  std::fflush(stdout);
  preview_.showHighlightColor(candidates::colorFromRGBValue(value));
  selectedColorAuto.announce();
  config_.setSelectedColor(static_cast<int32_t>(value));
  config_.saveConfig();
}

void UISettingModel::resetColors() {
  preview_.setCandidatesAgain();
  config_.setCandidateFontColorLight(kBlack);
  config_.saveConfig();
  config_.setCandidateFontColorDark(kWhite);
  config_.saveConfig();
  preview_.showTextColors(candidates::colorFromRGBValue(kBlack), candidates::colorFromRGBValue(kWhite));
}

void UISettingModel::automaticHighlight() {
  config_.setSelectedColor(-1);
  config_.saveConfig();
  preview_.reloadPreview();
  preview_.animatePreviewReload();
  preview_.showHighlightColor(QColor());
}

}  // namespace zanvo::setting
