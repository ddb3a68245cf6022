// UISettingView: the appearance pane ("界面设定"): a live preview of the
// candidate bar at its top and three boxes below it: the candidate bar, the
// candidate text (size, font, offset, colours) and the other signals (the
// buffer, the Return key, the status item, the hints, the touch bar). Its
// controls are bound to UISettingModel; the pane is the model's Preview.
//
// Layout: the preview's top centre 20 below the pane's top; a preview wider
// than the pane is drawn scaled by their ratio from the pane's left edge.
// The boxes follow 30 below the preview's room, 10 apart, as wide as the
// pane and as high as what they hold; the pane is as high as all of it. The
// room is the taller of the horizontal and the vertical preview at the
// current size (or the preview itself when taller), so that switching
// 横排/竖排 leaves the boxes, and the button just clicked, in place.
//
// Fades run on the main queue (animateGroup): animatePreviewReload fades
// the preview out over 0.3 s, rebuilds it, lays the pane out over 0.3 s and
// fades the new preview in over 0.3 s. "ThemeChanged" rebuilds it 1.0 s
// later. The colour and font dialogs are non-modal, one of each for the
// whole program; a font picked there gives only its family.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_PANES_UI_SETTING_VIEW_H_
#define ZANVO_ZANVOMAC3SETTING_PANES_UI_SETTING_VIEW_H_

#include <memory>
#include <vector>

#include <QPointer>

#include "ZanvoMac3Setting/panes/ui_candidate_view.h"
#include "ZanvoMac3Setting/panes/ui_setting_model.h"
#include "ZanvoMac3Setting/shell/setting_ui.h"

class QColorDialog;
class QFontDialog;
class QGroupBox;
class QPushButton;

namespace zanvo::setting {

class UISettingView : public SettingUI, public UISettingModel::Preview {
  Q_OBJECT

 public:
  static constexpr auto kFade = std::chrono::milliseconds(300);
  static constexpr auto kThemeDelay = std::chrono::milliseconds(1000);
  static constexpr int kPreviewTop = 20;
  static constexpr int kBelowPreview = 30;

  // The ten sample candidates of the preview, in order.
  static const std::vector<std::string>& sampleCandidates();

  explicit UISettingView(SettingContext& context);
  ~UISettingView() override;

  UISettingModel& model() { return *model_; }
  UI_CandidateView* candidateView() const { return candidateView_; }
  const std::vector<tables::CodeTable>& candidates() const { return candidates_; }
  QGroupBox* candidateBarSettingBox() const { return candidateBarSettingBox_; }
  QGroupBox* candidateWordSettingBox() const { return candidateWordSettingBox_; }
  QGroupBox* otherSettingBox() const { return otherSettingBox_; }
  QPushButton* colorButtonLight() const { return colorButtonLight_; }
  QPushButton* colorButtonDark() const { return colorButtonDark_; }
  QPushButton* colorButtonSelected() const { return colorButtonSelected_; }

  // The actions of the font and colour buttons, by tag (selectFont: 0 opens
  // the font dialog, any other tag returns to the system font; changeColor:
  // 0 light, 3 highlight, 2 reset, any other the dark colour).
  void selectFont(int tag);
  void changeColor(int tag);
  // A face picked in the font dialog.
  void changeFont(const QFont& font);
  // The program's colour and font dialogs, once opened.
  static QColorDialog* colorPanel();
  static QFontDialog* fontPanel();

  // UISettingModel::Preview.
  void animatePreviewReload() override;
  void reloadPreview() override;
  void refreshCellsAnimated() override;
  void refreshCellsFaded() override;
  void reselectAnimated() override;
  void fontChanged() override;
  void setCandidatesAgain() override;
  void showHighlightColor(const QColor& color) override;
  void showTextColors(const QColor& light, const QColor& dark) override;

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void buildCandidateBarBox();
  void buildCandidateWordBox();
  void buildOtherBox();
  // Places the preview and the boxes for the pane's width.
  void layoutPane();
  // The height kept for the preview (see above).
  int previewRoom() const;
  // Font size, cells and colours of the preview again.
  void refreshCells();
  void setUpSwatches();
  void scheduleThemeReload();
  void setSwatch(QPushButton* swatch, const QColor& color);

  std::unique_ptr<UISettingModel> model_;
  QPointer<UI_CandidateView> candidateView_;
  std::vector<tables::CodeTable> candidates_;
  QGroupBox* candidateBarSettingBox_ = nullptr;
  QGroupBox* candidateWordSettingBox_ = nullptr;
  QGroupBox* otherSettingBox_ = nullptr;
  QPushButton* colorButtonLight_ = nullptr;
  QPushButton* colorButtonDark_ = nullptr;
  QPushButton* colorButtonSelected_ = nullptr;
  bool inWindow_ = false;
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_PANES_UI_SETTING_VIEW_H_
