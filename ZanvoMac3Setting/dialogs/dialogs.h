// Dialogs: every alert and chooser the settings program shows goes through
// this interface, so that panes and editors are tested with a scripted fake
// (ScriptedDialogs) and the program shows Qt's dialogs (QtDialogs).
//
// Two ways to show an alert:
//   runModal    application-modal; returns the answer (runConfirmAlert,
//               runTextInputAlert);
//   beginSheet  window-modal on the parent's window; returns at once and
//               calls `done` once, later, with the answer (the offers of the
//               input-mode pane, the probe alert, the editors' alerts).
// Buttons appear in the order given; `defaultButton` (the first unless said)
// answers Return, and a button titled "取消" answers Escape. An alert that
// asks before a destructive step makes the safe button the default. An alert closed without a button answers -1.
//
// The folder chooser is window-modal too: directories only, may create one.
// The file chooser is window-modal: existing files, several at once, those
// matching the name filters shown.
// So are the one-file choosers: one existing file of the given suffixes to
// read, one existing file of any name starting in a given folder, or a file
// to write (the suffix added to a name without it). Those without a folder
// of their own start in the user's documents folder (home without one),
// never in the folder the program was started from.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_DIALOGS_DIALOGS_H_
#define ZANVO_ZANVOMAC3SETTING_DIALOGS_DIALOGS_H_

#include <functional>
#include <optional>

#include <QString>
#include <QStringList>

class QWidget;

namespace zanvo::setting {

enum class AlertStyle { informational, warning, critical };

struct AlertSpec {
  AlertStyle style = AlertStyle::informational;
  QString message;      // the first, bold line
  QString informative;  // the text under it
  QStringList buttons;  // in order; never empty when shown ("好" is added)
  int defaultButton = 0;  // index into buttons
  // A one-line text field under the texts, 200 x 24 at least, with the
  // keyboard focus, preset with fieldText.
  bool hasTextField = false;
  QString fieldText;
  // Sheets of one topic replace each other: a sheet with a topic closes the
  // open sheet of that topic first (its `done` runs as when closed without
  // a button), so that a newer word on one matter (the input method's late
  // answer) takes the place of an older one. Empty: no topic.
  QString topic;
};

struct AlertAnswer {
  int button = -1;  // index into AlertSpec::buttons; -1 when closed otherwise
  QString text;     // the field's text, when there is a field
};

struct FolderChoice {
  QString selected;  // the folder the user chose
  QString shown;     // the folder the chooser showed when it was confirmed
};

class Dialogs {
 public:
  using AlertDone = std::function<void(const AlertAnswer&)>;
  using FolderDone = std::function<void(const std::optional<FolderChoice>&)>;
  using FilesDone = std::function<void(const std::optional<QStringList>&)>;
  using FileDone = std::function<void(const std::optional<QString>& path)>;

  virtual ~Dialogs() = default;

  virtual AlertAnswer runModal(const AlertSpec& alert) = 0;
  // `parent` may be null: the alert then runs application-modally, and
  // `done` still runs after this call has returned.
  virtual void beginSheet(QWidget* parent, const AlertSpec& alert, AlertDone done) = 0;
  // `done` gets none when the chooser was cancelled.
  virtual void chooseFolder(QWidget* parent, const QString& startFolder, FolderDone done) = 0;
  // `nameFilters`: patterns such as "*.desktop". `done` gets the chosen
  // files, or none when the chooser was cancelled.
  virtual void chooseFiles(QWidget* parent, const QString& startFolder, const QStringList& nameFilters,
                           FilesDone done) = 0;
  // One existing file whose name ends in "." and one of `suffixes` ("txt").
  virtual void chooseFile(QWidget* parent, const QStringList& suffixes, FileDone done) = 0;
  // One existing file of any name, the chooser starting in `startFolder`.
  virtual void chooseFileIn(QWidget* parent, const QString& startFolder, FileDone done) = 0;
  // A file to write, no name preset; `suffix` is added to a name without it.
  virtual void chooseSaveFile(QWidget* parent, const QString& suffix, FileDone done) = 0;
};

// A sheet over `parent`'s window (application-modal without one) with "好"
// alone, which needs no answer: what was done, or why it was not.
void beginNotice(Dialogs& dialogs, QWidget* parent, const QString& message, const QString& informative,
                 AlertStyle style = AlertStyle::informational, const QString& topic = {});
// A warning with "确定" and "取消", "取消" the default; true when "确定" was
// chosen.
bool runConfirmAlert(Dialogs& dialogs, const QString& message, const QString& informativeText);
// An alert with a text field (preset with defaultText), "确定" and, when
// withCancel, "取消": the field's text when "确定" was chosen, else none.
std::optional<QString> runTextInputAlert(Dialogs& dialogs, const QString& message, const QString& informativeText,
                                         bool withCancel, const QString& defaultText);

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_DIALOGS_DIALOGS_H_
