// PhraseProgressSheet ("progress1"): the small sheet the custom-phrase pane
// shows while an import writes its rows: a bar and nothing else, its first
// child. The import sets the bar to the fraction written (0 to 1, shown in
// hundredths) and dismisses the sheet itself; the user cannot close it.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_EDITORS_PHRASE_PROGRESS_SHEET_H_
#define ZANVO_ZANVOMAC3SETTING_EDITORS_PHRASE_PROGRESS_SHEET_H_

#include <QDialog>

class QProgressBar;

namespace zanvo::setting {

class PhraseProgressSheet final : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kMaximum = 100;

  explicit PhraseProgressSheet(QWidget* parent);

  // Shows it window-modally over the parent's window.
  void present();
  void setFraction(double fraction);
  void dismiss();

  QProgressBar* bar() const { return bar_; }

 protected:
  void reject() override {}  // Escape does not close it
  void closeEvent(QCloseEvent* event) override;

 private:
  QProgressBar* bar_;
  bool dismissing_ = false;
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_EDITORS_PHRASE_PROGRESS_SHEET_H_
