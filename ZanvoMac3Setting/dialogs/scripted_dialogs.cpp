/*
 * Stands in for the dialogs without showing anything. Each request is recorded and its callback is
 * put in a queue; the answer methods later take the oldest callback of their kind and run it. A
 * modal alert cannot wait like that, so its answer has to be in the script before the call.
 */
#include "ZanvoMac3Setting/dialogs/scripted_dialogs.h"

namespace zanvo::setting {

AlertAnswer ScriptedDialogs::runModal(const AlertSpec& alert) {
  shown_.push_back({alert, false, nullptr});
  // The alert is recorded before this check, so one without a scripted answer still appears in
  // messages(), and its caller gets a default answer.
  if (script_.empty()) return {};
  AlertAnswer answer = std::move(script_.front());
  script_.pop_front();
  return answer;
}

void ScriptedDialogs::beginSheet(QWidget* parent, const AlertSpec& alert, AlertDone done) {
  shown_.push_back({alert, true, parent});
  if (!alert.topic.isEmpty()) {
    for (auto it = sheets_.begin(); it != sheets_.end(); ++it) {
      if (it->topic != alert.topic) continue;
      // The callback is moved out and its entry erased before it runs, so it may itself begin a
      // sheet. The iterator is dead after the erase, hence the break; one match is enough, since
      // each new sheet removes the earlier one of its topic.
      AlertDone closed = std::move(it->done);
      sheets_.erase(it);
      if (closed) closed(AlertAnswer{});
      break;
    }
  }
  // A replacement joins the end of the queue: with A and B open, a new A leaves B, then A, and
  // answer() reaches B first.
  sheets_.push_back({alert.topic, std::move(done)});
}

void ScriptedDialogs::chooseFolder(QWidget*, const QString& startFolder, FolderDone done) {
  chooserStarts_.push_back(startFolder);
  choosers_.push_back(std::move(done));
}

void ScriptedDialogs::chooseFiles(QWidget*, const QString& startFolder, const QStringList& nameFilters,
                                  FilesDone done) {
  fileChooserStarts_.emplace_back(startFolder, nameFilters);
  fileChoosers_.push_back(std::move(done));
}

void ScriptedDialogs::chooseFile(QWidget*, const QStringList& suffixes, FileDone done) {
  pathChooserSuffixes_.push_back(suffixes);
  pathChoosers_.push_back(std::move(done));
}

void ScriptedDialogs::chooseFileIn(QWidget*, const QString& startFolder, FileDone done) {
  // An empty entry keeps the suffix list in step with the requests, as three kinds of chooser
  // share the pathChoosers_ queue.
  pathChooserSuffixes_.push_back({});
  pathChooserStarts_.push_back(startFolder);
  pathChoosers_.push_back(std::move(done));
}

void ScriptedDialogs::chooseSaveFile(QWidget*, const QString& suffix, FileDone done) {
  pathChooserSuffixes_.push_back({suffix});
  pathChoosers_.push_back(std::move(done));
}

// Returns false when no chooser is waiting. The entry leaves the queue before the callback runs,
// so the callback may open another chooser.
bool ScriptedDialogs::answerPathChooser(const std::optional<QString>& path) {
  if (pathChoosers_.empty()) return false;
  FileDone done = std::move(pathChoosers_.front());
  pathChoosers_.pop_front();
  if (done) done(path);
  return true;
}

// Answers sheets only; modal alerts take theirs from the script.
bool ScriptedDialogs::answer(int button, const QString& text) {
  if (sheets_.empty()) return false;
  AlertDone done = std::move(sheets_.front().done);
  sheets_.pop_front();
  if (done) done(AlertAnswer{button, text});
  return true;
}

bool ScriptedDialogs::answerChooser(const std::optional<FolderChoice>& choice) {
  if (choosers_.empty()) return false;
  FolderDone done = std::move(choosers_.front());
  choosers_.pop_front();
  if (done) done(choice);
  return true;
}

bool ScriptedDialogs::answerFileChooser(const std::optional<QStringList>& files) {
  if (fileChoosers_.empty()) return false;
  FilesDone done = std::move(fileChoosers_.front());
  fileChoosers_.pop_front();
  if (done) done(files);
  return true;
}

// Lists modal alerts and sheets together in the order they were asked for, including those already
// answered.
QStringList ScriptedDialogs::messages() const {
  QStringList out;
  for (const Shown& s : shown_) out << s.alert.message;
  return out;
}

}  // namespace zanvo::setting
