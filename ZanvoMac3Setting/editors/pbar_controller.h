// PbarController: the progress sheet of long jobs (code-table imports, word
// lists, cloud transfers): a bar, a status line and a Done button, shown
// window-modally over the settings window.
//
// Jobs report through progress(), from any thread, in doubles (imports step
// by 0.5); the sheet shows the latest state a few times per event-loop turn
// (CoalescedProgress), the bar in hundredths of a step. A job that succeeds
// dismisses the sheet; one that fails leaves it with its message and enables
// Done, which closes it. While a job runs, Done is disabled and the
// window's close button does nothing; a job that can stop (setCancel) shows
// "取消", which Escape also presses: it asks the job to stop once and stays
// disabled until the job has ended.
//
// Between jobs the sheet keeps its last bar and text. A pane that goes away
// releases its sheet with releaseWhenIdle: it is deleted once no job uses it
// and it is closed.
//
// A progress update queued for the sheet dies with it (CoalescedProgress).
// Views reach their sheet through a PbarSlot, which never touches a view or
// a sheet that is gone.
//
// Thread-safety: progress() and observeFractionCompleted from any thread;
// the rest on the main thread.
#ifndef ZANVO_ZANVOMAC3SETTING_EDITORS_PBAR_CONTROLLER_H_
#define ZANVO_ZANVOMAC3SETTING_EDITORS_PBAR_CONTROLLER_H_

#include <functional>
#include <memory>

#include <QDialog>
#include <QPointer>

#include "tables/little_common.h"
#include "tables/progress_sink.h"
#include "tables/qt_main_thread.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace zanvo::setting {

struct SettingContext;

class PbarController final : public QDialog, public tables::ProgressSheet {
  Q_OBJECT

 public:
  // Bar units per unit of progress.
  static constexpr double kScale = 100;

  explicit PbarController(QWidget* parent);
  ~PbarController() override;

  tables::ProgressSink& progress() override { return progress_; }
  void present() override;
  void dismiss() override;
  void enableDone() override;
  void setCancel(std::function<void()> cancel) override;

  // A transfer's "fractionCompleted" changed to `newValue`: a real number v
  // shows as v x 100, anything else changes nothing.
  void observeFractionCompleted(const PlistValue* newValue);

  void releaseWhenIdle();
  bool isBusy() const { return busy_; }

  // What the sheet shows.
  const tables::ProgressState& shown() const { return shown_; }
  QProgressBar* bar() const { return bar_; }
  QLabel* text() const { return text_; }
  QPushButton* doneButton() const { return doneButton_; }
  QPushButton* cancelButton() const { return cancelButton_; }

 protected:
  void reject() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void apply(const tables::ProgressState& state);
  void becameIdle();
  void cancelJob();

  tables::QtMainThread main_;
  QProgressBar* bar_;
  QLabel* text_;
  QPushButton* doneButton_;
  QPushButton* cancelButton_;
  std::function<void()> cancel_;
  tables::ProgressState shown_;
  tables::CoalescedProgress progress_;
  bool busy_ = false;
  bool released_ = false;
};

// PbarSlot: a view's progress sheet, made on first use over the window of
// `presenter` and kept there. The resolver may be handed to jobs and models
// that outlive the view: it answers null once the view or the sheet is gone,
// and makes no sheet for a view that is gone.
class PbarSlot {
 public:
  PbarSlot(SettingContext& context, QWidget* presenter);

  std::function<tables::ProgressSheet*()> resolver() const;
  PbarController* get() const;
  // Lets the sheet go once its job has ended (the view is going away).
  void releaseWhenIdle() const;

 private:
  struct State {
    SettingContext* context;
    QPointer<QWidget> presenter;
    QPointer<PbarController> sheet;
  };
  std::shared_ptr<State> state_;
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_EDITORS_PBAR_CONTROLLER_H_
