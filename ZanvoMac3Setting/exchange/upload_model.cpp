/*
 * Takes the typed form through checks to a single store request and turns the answer into a closed
 * sheet or an alert. doUpload picks creating or updating by whether record_ is set, both paths
 * build a CloudRecord and meet in save, and the answer comes back through finishUpload. busy_ goes
 * up before a save or deletion is sent and down when its answer arrives; until then uploading,
 * deleting and closing are ignored. Leaving the sheet means onDismiss_ first and then runCallback,
 * while a refused request keeps the sheet open for another try.
 */
#include "ZanvoMac3Setting/exchange/upload_model.h"

#include <cstdint>
#include <filesystem>
#include <limits>
#include <system_error>

#include <QString>

#include "ZanvoMac3Setting/cloudui/cloud_problem.h"
#include "tables/double_pinyin_scheme.h"
#include "cloud/cloud_rules.h"
#include "cloud/record_codec.h"
#include "platform/file_io.h"
#include "platform/safe_path.h"
#include "tables/line_splitter.h"
#include "tables/text_file.h"

namespace zanvo::setting {
namespace {

namespace text = upload_texts;
namespace field = zv_fields;

QString q(const std::string& s) { return QString::fromStdString(s); }
QString q(const char* s) { return QString::fromUtf8(s); }

}  // namespace

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference.
const std::vector<std::string>& UploadModel::forbiddenShareWords() {
  static const std::vector<std::string> words = kDefaultForbiddenWords;
  return words;
}

// A word counts wherever it stands in a text: "我的备份" is caught by "备份". A field the record lacks
// is skipped, so the record must have its texts set before this is asked.
bool UploadModel::containsForbiddenWord(const CloudRecord& record) {
  for (const std::string& word : forbiddenShareWords()) {
    for (const char* key : {field::kDescription, field::kName, field::kUploadUserName}) {
      const std::optional<std::string> value = record.getString(key);
      if (value && value->find(word) != std::string::npos) return true;
    }
  }
  return false;
}

// The texts are measured as JSON, so keys, quotes and escapes count too; a typed line break takes
// two bytes. With 16 KiB for a record, 16384 - 512 leaves 15872 bytes: a description of 16000
// letters is too long, one of 15000 passes beside a short title and nickname.
bool UploadModel::textsTooLong(const Form& form) {
  // The rest of a shared record (its file's id and size, the counters and
  // the row count) takes well under this room.
  constexpr int64_t kRoomForTheRest = 512;
  const CloudFields texts = {{field::kName, form.name}, {field::kUploadUserName, form.nickname},
                             {field::kDescription, form.des}};
  return static_cast<int64_t>(fieldsToJson(texts).dump().size()) > kMaxPublicRecordBytes - kRoomForTheRest;
}

// Reads without a size limit and shows no alert. A file that cannot be read or decoded gives 0,
// the same as an empty one; rowsToShare is the variant that tells them apart.
int64_t UploadModel::countRows(const std::string& path) {
  const tables::TextFile text = tables::TextFile::read(path, std::numeric_limits<uint64_t>::max());
  if (text.problem != tables::TextFile::Problem::none) return 0;
  return static_cast<int64_t>(tables::countLines(text.utf8, tables::NextLine::endsLine));
}

// An empty result means the alert is already shown, so callers simply stop. The file is read under
// the store's cap, and its lines are counted by the same rule as in countRows.
std::optional<int64_t> UploadModel::rowsToShare(const std::string& path) {
  // A file its kind's import would refuse is not shared: others would
  // download something they cannot use.
  const tables::TextFile text = tables::TextFile::read(path, static_cast<uint64_t>(maxAssetBytes_));
  // The noun makes the alert name the kind of file the user is sharing; callers come here just for
  // kinds that count rows.
  if (text.problem != tables::TextFile::Problem::none) {
    const char* noun = codeTableType_ == CodeTableType::extended ? "词库文件"
                       : codeTableType_ == CodeTableType::assist ? "辅码文件"
                                                                  : "码表文件";
    showUploadRefused(text.problemText(noun, static_cast<uint64_t>(maxAssetBytes_)));
    return std::nullopt;
  }
  return static_cast<int64_t>(tables::countLines(text.utf8, tables::NextLine::endsLine));
}

// The initializers read services_, not the parameter, which has been moved from by then; services_
// must therefore stay declared before pbar_ and cloud_. pbar_ is shared because the progress
// callback in save holds its own copy.
UploadModel::UploadModel(ExchangeServices services, SheetRef::Resolve progressSheet)
    : services_(std::move(services)),
      pbar_(std::make_shared<SheetRef>(services_.queue, std::move(progressSheet))),
      cloud_(services_.database, services_.queue),
      maxAssetBytes_(kDefaultMaxAssetBytes) {}

// Writes through the shared flag instead of dropping it: a retry alert still open holds a copy of
// the pointer and reads the value when it is answered.
UploadModel::~UploadModel() { *alive_ = false; }

void UploadModel::changed() {
  if (onChange_) onChange_();
}

QWidget* UploadModel::alertParent() const { return alertParent_ ? alertParent_() : nullptr; }

std::string UploadModel::kindFolder() const {
  return services_.config.userDocumentPath(std::string(documentSubfolder(codeTableType_)));
}

// If the fetch was answered before the sheet appears, record_ is set and the filled form stays
// enabled; the loading state is put back just while the record is still awaited.
void UploadModel::viewDidLoad() {
  if (isEditMode_ && !record_) {
    formEnabled_ = false;
    spinning_ = true;
  }
  changed();
}

// The loading state is set before the fetch starts, since fillForm is what lifts it. Without a
// local record nothing is fetched and the form stays disabled.
void UploadModel::prepareEdit(std::shared_ptr<ZvRecord> record, CodeTableType type, std::function<void()> callback) {
  codeTableType_ = type;
  localRecord_ = std::move(record);
  callback_ = std::move(callback);
  isEditMode_ = true;
  formEnabled_ = false;
  spinning_ = true;
  if (!localRecord_) return;
  // A record that cannot be fetched leaves the form disabled; closing works.
  cloud_.fetch(localRecord_->recordId, {}, [this](CloudResult<CloudRecord> fetched) {
    if (!fetched) return;
    record_ = std::move(fetched.value());
    fillForm(*record_);
  });
}

// A field the record lacks becomes an empty text, which doUpload then asks the user to fill. The
// path becomes kUnchanged, which differs from kNoFile, so an edit counts as having a file without
// choosing one.
void UploadModel::fillForm(const CloudRecord& record) {
  form_.name = record.getString(field::kName).value_or("");
  form_.nickname = record.getString(field::kUploadUserName).value_or("");
  form_.des = record.getString(field::kDescription).value_or("");
  form_.path = text::kUnchanged;
  formEnabled_ = true;
  deleteVisible_ = true;
  spinning_ = false;
  changed();
}

void UploadModel::selectFile() {
  services_.dialogs.chooseFileIn(alertParent(), q(kindFolder()), [this](const std::optional<QString>& path) {
    if (path) fileChosen(path->toStdString());
  });
}

// Drops the folder: "/somewhere/else/共享.txt" is kept as "共享.txt", and chosenFile later looks for
// that name in the kind's folder.
void UploadModel::fileChosen(const std::string& path) {
  form_.path = std::filesystem::path(path).filename().string();
  changed();
}

// The checks run from cheap to costly: state, empty fields, length, and then the file inside
// createRecord or updateRecord. Just empty texts are refused; blanks pass.
void UploadModel::doUpload() {
  if (busy_ || (isEditMode_ && !record_)) return;
  const bool textsFilled = !form_.nickname.empty() && !form_.des.empty() && !form_.name.empty();
  const bool fileChosen = form_.path != text::kNoFile;
  if (!textsFilled || !fileChosen) {
    AlertSpec alert;
    alert.style = AlertStyle::informational;
    // Texts all typed: only the file is missing, and the alert says so.
    alert.message = q(textsFilled ? text::kNoFileTitle : text::kIncompleteTitle);
    alert.informative = q(textsFilled ? text::kNoFileMessage : text::kIncompleteMessage);
    alert.buttons = {q(exchange_texts::kOk)};
    services_.dialogs.runModal(alert);
    return;
  }
  if (textsTooLong(form_)) {
    showUploadRefused(text::kTooLong);
    return;
  }
  // record_ is filled by the edit fetch alone, and finishUpload replaces it but does not create
  // it, so a new share never turns into an update.
  if (record_) {
    updateRecord();
  } else {
    createRecord();
  }
}

// An empty result has two meanings, and callers stop on both: the file is not there, which is
// silent, or it was refused, and the alert is already up.
std::optional<std::string> UploadModel::chosenFile() {
  const InsidePath path = pathInside(kindFolder(), form_.path, false);
  if (!path || !std::filesystem::is_regular_file(path.path)) return std::nullopt;
  std::error_code ec;
  const auto size = std::filesystem::file_size(path.path, ec);
  if (!ec && static_cast<int64_t>(size) > maxAssetBytes_) {
    // The cap is shown in whole units of 1 << 20 bytes, rounded down: 26214400 bytes reads as 25.
    showUploadRefused(q(text::kTooLarge).arg(maxAssetBytes_ / (1 << 20)).toStdString());
    return std::nullopt;
  }
  // Others would download a scheme that types nothing.
  if (codeTableType_ == CodeTableType::map) {
    if (std::string why = tables::schemeFileProblem(path.path, "“" + form_.path + "”"); !why.empty()) {
      showUploadRefused(why + "。没有上传。");
      return std::nullopt;
    }
  }
  return path.path;
}

// Nothing is sent until the file, its rows and the texts have passed. After a save of unknown
// outcome the record takes that save's name instead of a fresh one, so a repeat lands on the same
// record.
void UploadModel::createRecord() {
  CloudRecord record(std::string(rawValue(codeTableType_)), maybeStoredName_.value_or(CloudRecord::newRecordName()));
  const std::optional<std::string> file = chosenFile();
  if (!file) return;
  if (countsRows(codeTableType_)) {
    const std::optional<int64_t> rows = rowsToShare(*file);
    if (!rows) return;
    record.set(field::kRowCount, *rows);
  }
  record.set(field::kData, CloudAsset::fromFile(*file));
  record.set(field::kDescription, form_.des);
  record.set(field::kDownloadTimes, int64_t{0});
  record.set(field::kName, form_.name);
  record.set(field::kUploadUserName, form_.nickname);
  record.set(field::kVoteDownTimes, int64_t{0});
  record.set(field::kVoteUpTimes, int64_t{0});
  // Runs last because it reads the texts from the record, not from the form.
  if (containsForbiddenWord(record)) {
    showUploadRefused(text::kForbidden);
    return;
  }
  // A share that may be stored already is replaced by itself: a record
  // stored once, whatever the answers.
  save(std::move(record), maybeStoredName_ ? SavePolicy::AllKeys : SavePolicy::IfUnchanged);
}

// Works on a copy, so a refused file or a failed save leaves record_ as it was fetched and the
// next attempt starts from there.
void UploadModel::updateRecord() {
  CloudRecord record = *record_;
  // The marks are cleared before the fields are set, so that just the keys set below count as
  // changed and are sent under ChangedKeys.
  record.clearChangedKeys();
  record.set(field::kDescription, form_.des);
  record.set(field::kName, form_.name);
  record.set(field::kUploadUserName, form_.nickname);
  if (form_.path != text::kUnchanged) {
    const std::optional<std::string> file = chosenFile();
    if (!file) return;
    if (countsRows(codeTableType_)) {
      const std::optional<int64_t> rows = rowsToShare(*file);
      if (!rows) return;
      record.set(field::kRowCount, *rows);
    }
    record.set(field::kData, CloudAsset::fromFile(*file));
  }
  // Only what the form changed goes back, so downloads counted meanwhile
  // neither block the edit nor are undone by it.
  save(std::move(record), SavePolicy::ChangedKeys);
}

// busy_ is raised before changed() so that the view already sees the running state when it
// refreshes.
void UploadModel::save(CloudRecord record, SavePolicy policy) {
  busy_ = true;
  changed();
  pbar_->present();
  pbar_->showFraction(0);
  pbar_->progress().setText(exchange_texts::kUploading);
  // Taken now because the record is moved into the call below, while the answer still needs its
  // name.
  const std::string name = record.recordName();
  cloud_.save(
      std::move(record), policy, [sheet = pbar_](double fraction) { sheet->showFraction(fraction); },
      [this, name](const CloudResult<CloudRecord>& saved) {
        // Just a new share needs its name remembered, as an edit goes to the fetched record's name
        // anyway. The name is kept for later attempts even if one of them fails plainly.
        if (!saved && saved.error().outcomeUnknown && !record_) maybeStoredName_ = name;
        finishUpload(saved);
      });
}

// The progress sheet goes away before an alert is shown over the same window. busy_ is already
// down then, so the alert's retry can pass the check in doUpload.
void UploadModel::finishUpload(const CloudResult<CloudRecord>& saved) {
  busy_ = false;
  pbar_->dismiss();
  if (!saved) {
    if (saved.error().outcomeUnknown) {
      showUnsure(saved.error());
    } else {
      showFailure(text::kRefused, saved.error());
    }
    changed();
    return;
  }
  if (localRecord_) localRecord_->refresh(saved.value());
  // Replaced in edit mode only; setting it after a new share would make the model treat the next
  // upload as an update.
  if (record_) record_ = saved.value();
  if (onDismiss_) onDismiss_();
  runCallback();
}

void UploadModel::showUploadRefused(const std::string& why) {
  AlertSpec alert;
  alert.style = AlertStyle::warning;
  alert.message = q(text::kRefused);
  alert.informative = q(why);
  alert.buttons = {q(exchange_texts::kOk)};
  services_.dialogs.beginSheet(alertParent(), alert, {});
}

// Saving and deleting share this mapping from error code to explanation and differ in the title.
// Codes without a text of their own get kFailed followed by the general problem text.
void UploadModel::showFailure(const char* title, const CloudError& error) {
  std::string why;
  switch (error.code) {
    case CloudErrorCode::PermissionDenied:
      why = text::kNotYours;
      break;
    case CloudErrorCode::ContentRefused:
      why = text::kForbidden;
      break;
    case CloudErrorCode::NotFound:
      why = text::kGone;
      break;
    case CloudErrorCode::LimitExceeded:
      why = text::kQuota;
      break;
    case CloudErrorCode::AssetTooLarge:
      why = q(text::kTooLarge).arg(maxAssetBytes_ / (1 << 20)).toStdString();
      break;
    default:
      why = std::string(text::kFailed) + cloudProblemText(error).toStdString();
  }
  AlertSpec alert;
  alert.style = AlertStyle::warning;
  alert.message = q(title);
  alert.informative = q(why);
  alert.buttons = {q(exchange_texts::kOk)};
  services_.dialogs.beginSheet(alertParent(), alert, {});
}

void UploadModel::showUnsure(const CloudError& error) {
  AlertSpec alert;
  alert.style = AlertStyle::warning;
  alert.message = q(isEditMode_ ? text::kMaybeChanged : text::kMaybeShared);
  alert.informative = q(isEditMode_ ? text::kMaybeChangedMessage : text::kMaybeSharedMessage) +
                      q(error.behindProxy ? cloud_texts::kNoAnswerBehindProxy : cloud_texts::kNoAnswer) + u'\n' +
                      q(isEditMode_ ? text::kChangedAgainOnce : text::kSharedAgainOnce);
  alert.buttons = {q(cloud_texts::kRetry), q(exchange_texts::kOk)};
  // The flag is tested before any member is touched, since the sheet may be gone by the time of
  // the answer. Retrying runs doUpload from the start, with the form as it stands then and all
  // checks repeated.
  services_.dialogs.beginSheet(alertParent(), alert, [this, alive = alive_](const AlertAnswer& answer) {
    if (*alive && answer.button == 0) doUpload();
  });
}

// busy_ rises after the confirmation, so a cancelled deletion changes nothing. The local record is
// marked deleted once the store has confirmed, before the callback runs.
void UploadModel::doDelete() {
  if (busy_ || !record_) return;
  AlertSpec confirm;
  confirm.style = AlertStyle::warning;
  confirm.message = q(text::kDeleteTitle);
  confirm.informative = q(text::kDeleteMessage);
  confirm.buttons = {q(text::kDelete), q(exchange_texts::kCancel)};
  // Button 1 is cancel, so the default answer keeps the record.
  confirm.defaultButton = 1;
  if (services_.dialogs.runModal(confirm).button != 0) return;
  busy_ = true;
  changed();
  cloud_.remove(record_->recordName(), [this](CloudStatus removed) {
    busy_ = false;
    if (!removed) {
      showFailure(text::kDeleteFailed, removed.error());
      changed();
      return;
    }
    if (localRecord_) localRecord_->isDeleted = true;
    if (onDismiss_) onDismiss_();
    runCallback();
  });
}

void UploadModel::dismissController() {
  if (busy_) return;
  if (onDismiss_) onDismiss_();
  runCallback();
}

void UploadModel::runCallback() {
  if (callbackRan_) return;
  // Set before the call, so a callback that leads back here does not run a second time.
  callbackRan_ = true;
  if (callback_) callback_();
}

}  // namespace zanvo::setting
