// ScriptedDialogs: the Dialogs of tests. It records every alert and chooser
// it is asked to show. runModal answers from the script (answers queued with
// script(); -1 when none is left). Sheets and choosers wait, as the real ones
// do, until the test answers them, oldest first.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_DIALOGS_SCRIPTED_DIALOGS_H_
#define ZANVO_ZANVOMAC3SETTING_DIALOGS_SCRIPTED_DIALOGS_H_

#include <deque>
#include <utility>
#include <vector>

#include "ZanvoMac3Setting/dialogs/dialogs.h"

namespace zanvo::setting {

class ScriptedDialogs final : public Dialogs {
 public:
  struct Shown {
    AlertSpec alert;
    bool sheet = false;
    QWidget* parent = nullptr;
  };

  AlertAnswer runModal(const AlertSpec& alert) override;
  void beginSheet(QWidget* parent, const AlertSpec& alert, AlertDone done) override;
  void chooseFolder(QWidget* parent, const QString& startFolder, FolderDone done) override;
  void chooseFiles(QWidget* parent, const QString& startFolder, const QStringList& nameFilters,
                   FilesDone done) override;
  void chooseFile(QWidget* parent, const QStringList& suffixes, FileDone done) override;
  void chooseFileIn(QWidget* parent, const QString& startFolder, FileDone done) override;
  void chooseSaveFile(QWidget* parent, const QString& suffix, FileDone done) override;

  // The next answer of runModal.
  void script(AlertAnswer answer) { script_.push_back(std::move(answer)); }
  // Answers the oldest open sheet; false when none is open. A sheet with
  // the topic of an open one closes that one first, as QtDialogs does.
  bool answer(int button, const QString& text = {});
  // Answers the oldest open chooser; none cancels it.
  bool answerChooser(const std::optional<FolderChoice>& choice);

  const std::vector<Shown>& shown() const { return shown_; }
  // The messages of the alerts shown, in order.
  QStringList messages() const;
  int openSheets() const { return static_cast<int>(sheets_.size()); }
  const std::vector<QString>& chooserStarts() const { return chooserStarts_; }
  int openChoosers() const { return static_cast<int>(choosers_.size()); }
  // Answers the oldest open file chooser; none cancels it.
  bool answerFileChooser(const std::optional<QStringList>& files);
  // The start folder and filters of each file chooser shown.
  const std::vector<std::pair<QString, QStringList>>& fileChooserStarts() const { return fileChooserStarts_; }
  int openFileChoosers() const { return static_cast<int>(fileChoosers_.size()); }
  // Answers the oldest open one-file chooser (reading or writing); none
  // cancels it.
  bool answerPathChooser(const std::optional<QString>& path);
  int openPathChoosers() const { return static_cast<int>(pathChoosers_.size()); }
  // The suffixes each one-file chooser offered, in order (one for a save,
  // none for a chooser of any name).
  const std::vector<QStringList>& pathChooserSuffixes() const { return pathChooserSuffixes_; }
  // The start folder of each chooser of any name, in order.
  const std::vector<QString>& pathChooserStarts() const { return pathChooserStarts_; }
  void clear() { shown_.clear(); }

 private:
  std::deque<AlertAnswer> script_;
  std::vector<Shown> shown_;
  struct OpenSheet {
    QString topic;
    AlertDone done;
  };
  std::deque<OpenSheet> sheets_;
  std::deque<FolderDone> choosers_;
  std::vector<QString> chooserStarts_;
  std::deque<FilesDone> fileChoosers_;
  std::vector<std::pair<QString, QStringList>> fileChooserStarts_;
  std::deque<FileDone> pathChoosers_;
  std::vector<QStringList> pathChooserSuffixes_;
  std::vector<QString> pathChooserStarts_;
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_DIALOGS_SCRIPTED_DIALOGS_H_
