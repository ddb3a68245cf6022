#include "ZanvoMac3Setting/panes/keys_model.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include <QUrl>

#include "ZanvoMac3Setting/panes/config_setters.h"
#include "ZanvoMac3Setting/panes/pane_widgets.h"
#include "platform/file_io.h"

namespace zanvo::setting {

namespace {

using K = ConfigKeys;

}  // namespace

KeysModel::KeysModel(SettingContext& context, KeySoundLibrary library, KeySoundPreview& preview)
    : ZANVO_BOOL_PROPERTY(enChSwitchSoundVO, EnChVoiceOverSound),
      ZANVO_INT_PROPERTY(voiceOverLibVersion, VoiceOverLibVersion),
      ZANVO_INT_PROPERTY(readingStyle, VoiceOverReadStyle),
      ZANVO_BOOL_PROPERTY(hideBufferWhenVO, VoiceOverHideBuffer),
      ZANVO_BOOL_PROPERTY(shiftSwitchMode, ShiftSwitchMode),
      ZANVO_BOOL_PROPERTY(controlSwitchMode, ControlSwitchMode),
      ZANVO_BOOL_PROPERTY(controlShiftSwitchMode, ControlShiftSwitchMode),
      ZANVO_BOOL_PROPERTY(capslockSwitchMode, CapslockSwitchMode),
      capslockEnabled("capslockEnabled", [] { return true; }),
      ZANVO_BOOL_PROPERTY(djPage, DjPage),
      ZANVO_BOOL_PROPERTY(khPage, KhPage),
      ZANVO_BOOL_PROPERTY(jdPage, JdPage),
      ZANVO_BOOL_PROPERTY(tabPage, TabPage),
      ZANVO_BOOL_PROPERTY(djMove, DjMove),
      ZANVO_BOOL_PROPERTY(jdMove, JdMove),
      ZANVO_BOOL_PROPERTY(dj23, DJ23),
      ZANVO_BOOL_PROPERTY(kh23, KH23),
      ZANVO_BOOL_PROPERTY(jd23, JD23),
      ZANVO_BOOL_PROPERTY(xg23, XG23),
      ZANVO_BOOL_PROPERTY(shift23, Shift23),
      ZANVO_BOOL_PROPERTY(control23, Control23),
      ZANVO_BOOL_PROPERTY(command23, Command23),
      ZANVO_BOOL_PROPERTY(shiftWords2Char, ShiftWords2Char),
      ZANVO_BOOL_PROPERTY(controlWords2Char, ControlWords2Char),
      ZANVO_BOOL_PROPERTY(commandWords2Char, CommandWords2Char),
      ZANVO_BOOL_PROPERTY(shiftWords2CharReverse, ShiftWords2CharReverse),
      ZANVO_BOOL_PROPERTY(controlWords2CharReverse, ControlWords2CharReverse),
      ZANVO_BOOL_PROPERTY(commandWords2CharReverse, CommandWords2CharReverse),
      closeBootButtonSecond(
          "closeBootButtonSecond", [this] { return config_.closeBootButtonSecond(); },
          [this](const bool& v) {
            if (!v && config_.quanPin()) {
              AlertSpec alert;
              alert.style = AlertStyle::informational;
              alert.message = qText(kCloseBootButtonSecondNote);
              alert.buttons = {QStringLiteral("好")};
              context_.dialogs.runModal(alert);
            }
            setConfigBool(config_, v, K::CloseBootButtonSecond);
          }),
      ZANVO_BOOL_PROPERTY(secondCandidateBlank, SecondCandidateBlank),
      ZANVO_BOOL_PROPERTY(internetPoint, InternetPoint),
      ZANVO_BOOL_PROPERTY(numberPadOnScreen, NumberPadOnScreen),
      ZANVO_BOOL_PROPERTY(numberPadHalfPunc, NumberPadHalfPunc),
      ZANVO_BOOL_PROPERTY(clickSound, ClickSound),
      clickSoundIndex(
          "clickSoundIndex", [this] { return library_.indexOf(config_.clickSoundName()); },
          [this](const int& index) { chooseSound(index); }),
      keySoundList("keySoundList", [this] { return library_.names(); }),
      context_(context),
      config_(context.config),
      library_(std::move(library)),
      preview_(preview) {}

void KeysModel::chooseSound(int index) {
  const std::vector<std::string>& names = library_.names();
  if (index < 0 || index >= static_cast<int>(names.size())) return;
  const std::string& name = names[index];
  const std::string source = library_.sourceFile(name);
  if (KeySoundLibrary::formatOf(source) == KeySoundLibrary::SoundFormat::other) {
    AlertSpec alert;
    alert.style = AlertStyle::warning;
    alert.message = qText(kUnsupportedSoundMessage);
    alert.informative = QStringLiteral("“%1”不是 WAV、Ogg Vorbis 或 AAC 格式的声音，或者无法读取。"
                                      "按键音只能使用 WAV（.wav）、Ogg Vorbis（.ogg）或 AAC（.m4a）格式的文件。")
                           .arg(QString::fromStdString(name));
    alert.buttons = {QStringLiteral("好")};
    context_.dialogs.beginSheet(presenter_, alert, [](const AlertAnswer&) {});
    return;
  }
  preview_.playOnce(source);
  const std::string target = config_.dataFilePath(std::string(kClickSoundFile));
  std::error_code made;
  std::filesystem::create_directories(config_.paths().dataFolder(), made);
  std::string error;
  if (!copyFileAtomically(source, target, &error)) {
    std::fprintf(stderr, "the click sound was not copied to %s: %s\n", target.c_str(), error.c_str());
  }
  config_.setClickSoundName(name);
  config_.saveConfig();
}

void KeysModel::openKeySoundDir() {
  const std::string folder = config_.userDocumentPath("KeySound");
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  context_.workspace.openUrl(QUrl::fromLocalFile(QString::fromStdString(folder)));
}

void KeysModel::openCheckAccessWindow() { config_.sender().post(SettingsCommand::openAccessCheckWindow); }

}  // namespace zanvo::setting
