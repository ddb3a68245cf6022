// UISettingModel: the bound properties and colour actions of the appearance
// pane (UISettingView) apart from its widgets. Every property reads the
// configuration when asked; a change is stored and saved at once (the save
// posts "configNeedsReload"), some post one more command, and the preview
// follows through the Preview interface, which the pane implements.
//
// Commands beyond the save: "reloadCandidatesPanel" for candidateLayout,
// pageButton, candidateFontSize, candidateFontName and
// bufferDisplayPosition; "updateStatusBar" for statusBarHint;
// "updateTouchBar" for touchBarSupport.
//
// Odd ones: bufferStyle reads 0 for 0 and the setting + 1 otherwise, and
// stores 0 for 0 and 1, the value - 1 otherwise; candidateFontSize is the
// index of the stored size among the six (0 for any other size) and ignores
// an index outside 0 .. 5; candidateFontName none changes nothing;
// colorNeedsReset and selectedColorAuto set to false only announce. A
// highlight colour of pure white is refused silently.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_PANES_UI_SETTING_MODEL_H_
#define ZANVO_ZANVOMAC3SETTING_PANES_UI_SETTING_MODEL_H_

#include <array>
#include <optional>
#include <string>

#include <QColor>

#include "ZanvoMac3Setting/panes/bindable.h"
#include "config/setting_config_manager.h"

namespace zanvo::setting {

class UISettingModel {
 public:
  // What the preview and the swatches do in answer to changes.
  class Preview {
   public:
    virtual ~Preview() = default;
    // Fade out, rebuild, lay out, fade in.
    virtual void animatePreviewReload() = 0;
    // Rebuild at once (transparent until the next fade in).
    virtual void reloadPreview() = 0;
    // Font size, cells and colours again, in a 0.3 s group (skin).
    virtual void refreshCellsAnimated() = 0;
    // The same between a fade out and a fade in (candidate number).
    virtual void refreshCellsFaded() = 0;
    // Select the first candidate again, in a 0.3 s group (highlight mode).
    virtual void reselectAnimated() = 0;
    // The font size again (drops the font cache), then the candidates.
    virtual void fontChanged() = 0;
    // The sample candidates again.
    virtual void setCandidatesAgain() = 0;
    // The highlight background of the preview and the highlight swatch; an
    // invalid colour: the swatch takes the preview's automatic highlight.
    virtual void showHighlightColor(const QColor& color) = 0;
    // The light and the dark swatch.
    virtual void showTextColors(const QColor& light, const QColor& dark) = 0;
  };

  // Index = the candidateFontSize value.
  static constexpr std::array<int, 6> kFontSizes = {14, 16, 18, 24, 32, 36};

  UISettingModel(ConfigManager& config, Preview& preview);
  UISettingModel(const UISettingModel&) = delete;
  UISettingModel& operator=(const UISettingModel&) = delete;

  // A colour picked in the colour panel.
  void setLightColor(const QColor& color);
  void setDarkColor(const QColor& color);
  void setSelectedColor(const QColor& color);

  Bindable<bool> candidateLayout;
  Bindable<int> skinColorAuto;
  Bindable<bool> highlightMode;
  Bindable<bool> pageButton;
  Bindable<int> minBufferLengthForCandidateBar;
  Bindable<int> candidateNumber;
  Bindable<int> candidateFontSize;
  Bindable<std::optional<std::string>> candidateFontName;
  Bindable<std::string> candidateFontOffsetStr;
  Bindable<int> candidateFontOffset;
  Bindable<bool> colorNeedsReset;
  Bindable<int> bufferStyle;
  Bindable<int> returnAction;
  Bindable<bool> bufferUpperCase;
  Bindable<int> bufferDisplayPosition;
  Bindable<bool> statusBarHint;
  Bindable<bool> switchHint;
  Bindable<bool> hintOnStart;
  Bindable<bool> touchBarSupport;
  Bindable<bool> selectedColorAuto;
  Bindable<bool> hideCandidateNumber;

 private:
  void setBoolAndReload(bool value, ConfigKeys key);
  void setBoolAndPost(bool value, ConfigKeys key, SettingsCommand command);
  void storePickedFontColor(const QColor& color, bool light);
  void resetColors();
  void automaticHighlight();

  ConfigManager& config_;
  Preview& preview_;
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_PANES_UI_SETTING_MODEL_H_
