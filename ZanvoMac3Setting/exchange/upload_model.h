// UploadModel: the core of the upload sheet (UploadController), without
// widgets. The sheet shares a file of the document folder as a new public
// record (create mode), or changes the texts or the file of a record the
// user may edit, or deletes it (edit mode).
//
// Form: title (`name`), nickname, description (`des`) and the chosen file's
// name (`path`: "..." until one is chosen; "不变更" in edit mode until
// another is chosen). Only the file's name counts: the file is always read
// from the kind's folder of the document folder, wherever the user picked it.
//
// Create mode (doUpload with a complete form, else the alert "不能留空", or
// "还没有选择文件" when only the file is missing):
// a missing file does nothing; a file above the store's asset cap is refused
// with a message, and so is a file of a text kind (main, assist, extended)
// that is empty, not text or of no known encoding (the import's message for
// that cause); a title, description or nickname holding a forbidden word
// ("备份", "自用") is refused ("上传失败。") and the sheet stays for a change;
// so are texts longer than a shared record holds, in both modes.
// Otherwise a new record of the kind (RowCount for main, assist and
// extended: the file's lines, text of any encoding TextDecoder knows, lines
// ending at LF, CR, CR LF, NEL, U+2028 or U+2029)
// is saved under the progress sheet ("正在上传...").
//
// Edit mode (prepareEdit, then the record is fetched whole; until then the
// form is disabled and saving does nothing): saving writes the three texts,
// and with a new file its Data and, for the kinds that count rows, its
// RowCount; "不变更" leaves both. Edits are not checked for forbidden words
// (the store does not check them either). Only the changed keys are sent.
// After a successful save the shared ZvRecord shows the new values.
// doDelete asks "从澜星云中删除此条目" first; a confirmed deletion marks the
// ZvRecord deleted once the store has removed it.
//
// A save whose answer never came (a proxy's 504, a connection broken while
// the answer was awaited) may have been stored: the alert says so and offers
// "重试". Every later upload of the same sheet, after the first such save,
// goes under that save's record name and replaces it whole, so that the
// server keeps one record of the share however often it is sent.
//
// The store has the last word: a save or deletion it refuses (someone
// else's record, a forbidden word, a record gone) is shown in an alert, and
// the sheet stays open. Every way out of the sheet (a save that went
// through, a deletion that went through, the close action) runs the
// callback once.
//
// Thread-safety: main thread only. The store's answers reach the model
// through the main queue, and only while it lives.
#ifndef ZANVO_ZANVOMAC3SETTING_EXCHANGE_UPLOAD_MODEL_H_
#define ZANVO_ZANVOMAC3SETTING_EXCHANGE_UPLOAD_MODEL_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ZanvoMac3Setting/cloudui/main_queue_cloud.h"
#include "ZanvoMac3Setting/cloudui/sheet_ref.h"
#include "ZanvoMac3Setting/exchange/code_table_type.h"
#include "ZanvoMac3Setting/exchange/exchange_services.h"
#include "ZanvoMac3Setting/exchange/zv_record.h"

class QWidget;

namespace zanvo::setting {

namespace upload_texts {
inline constexpr const char* kNoFile = "...";
inline constexpr const char* kUnchanged = "不变更";
inline constexpr const char* kUpload = "上传";
inline constexpr const char* kSave = "保存";
// The title line in edit mode, before the kind's tab name: the sheet
// changes a record already shared.
inline constexpr const char* kEditTitlePrefix = "编辑你分享的";
inline constexpr const char* kIncompleteTitle = "不能留空";
inline constexpr const char* kIncompleteMessage = "所有内容都要填满哦";
inline constexpr const char* kNoFileTitle = "还没有选择文件";
inline constexpr const char* kNoFileMessage = "请点“选择文件…”，选出要分享的文件。";
inline constexpr const char* kRefused = "上传失败。";
inline constexpr const char* kForbidden = "标题、描述和昵称中不能含有“备份”或“自用”。";
inline constexpr const char* kTooLarge = "这个文件超过了云端接受的大小上限（%1 MB）。";
inline constexpr const char* kTooLong = "标题、描述和昵称合起来太长了：云端的每个分享最多存 16 KiB 文字（约五千个汉字）。请缩短描述后再试。";
inline constexpr const char* kNotYours = "云端拒绝了这次更改：只有分享者本人和管理员可以修改或删除这个条目。";
inline constexpr const char* kGone = "这个条目已不在云端，它可能已被删除。";
inline constexpr const char* kQuota = "你的账户在云端的空间或条目数已到上限。删除一些不再需要的分享或备份后再试。";
inline constexpr const char* kFailed = "这次更改没有保存：";
inline constexpr const char* kDeleteTitle = "从澜星云中删除此条目";
inline constexpr const char* kDeleteMessage = "如果你这么做，那么其他用户就不能够再下载你分享的这条配置了。";
inline constexpr const char* kDelete = "删除";
inline constexpr const char* kDeleteFailed = "删除失败。";
// A share or change whose answer never came.
inline constexpr const char* kMaybeShared = "可能已经分享";
inline constexpr const char* kMaybeSharedMessage = "不知道这次分享是否已经保存到澜星云。\n";
inline constexpr const char* kSharedAgainOnce = "点“重试”会再传一次同一个分享，澜星云上只会留下一份。";
inline constexpr const char* kMaybeChanged = "更改可能已经保存";
inline constexpr const char* kMaybeChangedMessage = "不知道这次更改是否已经保存到澜星云。\n";
inline constexpr const char* kChangedAgainOnce = "点“重试”会再传一次同样的更改。";
}  // namespace upload_texts

class UploadModel {
 public:
  struct Form {
    std::string name;
    std::string nickname;
    std::string des;
    std::string path = upload_texts::kNoFile;
  };

  // The words a new shared record may not hold, in order.
  static const std::vector<std::string>& forbiddenShareWords();
  static bool containsForbiddenWord(const CloudRecord& record);
  // Whether the title, nickname and description take more room than a
  // shared record has (the server keeps public records to 16 KiB).
  static bool textsTooLong(const Form& form);
  // The lines of a text file, as RowCount counts them.
  static int64_t countRows(const std::string& path);

  // `progressSheet` finds the progress sheet shown over the upload sheet.
  UploadModel(ExchangeServices services, SheetRef::Resolve progressSheet);
  ~UploadModel();
  UploadModel(const UploadModel&) = delete;
  UploadModel& operator=(const UploadModel&) = delete;

  // Create mode: the pane sets the kind and the callback.
  void setCodeTableType(CodeTableType type) { codeTableType_ = type; }
  void setCallback(std::function<void()> callback) { callback_ = std::move(callback); }
  // Edit mode, before the sheet is shown: fetches the record.
  void prepareEdit(std::shared_ptr<ZvRecord> record, CodeTableType type, std::function<void()> callback);

  // The store's cap on a file; the default cap until the pane knows it.
  void setMaxAssetBytes(int64_t bytes) { maxAssetBytes_ = bytes; }
  // The window alerts belong to (none: application-modal).
  void setAlertParent(std::function<QWidget*()> parent) { alertParent_ = std::move(parent); }
  // Runs after the form or its state changed (fill the widgets again).
  void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }
  // Closes the sheet's window.
  void setOnDismiss(std::function<void()> onDismiss) { onDismiss_ = std::move(onDismiss); }

  // The sheet's state.
  CodeTableType codeTableType() const { return codeTableType_; }
  // The title line: the kind's share title, or in edit mode what is edited.
  std::string hit() const {
    return isEditMode_ ? upload_texts::kEditTitlePrefix + std::string(tabName(codeTableType_))
                       : std::string(shareTitle(codeTableType_));
  }
  bool isEditMode() const { return isEditMode_; }
  bool formEnabled() const { return formEnabled_; }
  bool deleteVisible() const { return deleteVisible_; }
  bool spinning() const { return spinning_; }
  bool busy() const { return busy_; }
  std::string uploadTitle() const { return isEditMode_ ? upload_texts::kSave : upload_texts::kUpload; }
  // The form as the user typed it; the view writes into it.
  Form& form() { return form_; }
  const std::optional<CloudRecord>& record() const { return record_; }
  const std::shared_ptr<ZvRecord>& localRecord() const { return localRecord_; }
  // The kind's folder, where files are chosen and read.
  std::string kindFolder() const;

  // Actions.
  void viewDidLoad();
  void selectFile();
  // The chooser's answer: `path` names the chosen file.
  void fileChosen(const std::string& path);
  void doUpload();
  void doDelete();
  void dismissController();

 private:
  void fillForm(const CloudRecord& record);
  void createRecord();
  void updateRecord();
  // The chosen file in the kind's folder, when it is there and not too big;
  // a file above the cap is refused here.
  std::optional<std::string> chosenFile();
  // The rows of a text kind's file, or none (and the refusal shown).
  std::optional<int64_t> rowsToShare(const std::string& path);
  void save(CloudRecord record, SavePolicy policy);
  void finishUpload(const CloudResult<CloudRecord>& saved);
  void showUploadRefused(const std::string& why);
  void showFailure(const char* title, const CloudError& error);
  void showUnsure(const CloudError& error);
  void runCallback();
  void changed();
  QWidget* alertParent() const;

  ExchangeServices services_;
  std::shared_ptr<SheetRef> pbar_;
  MainQueueCloud cloud_;
  CodeTableType codeTableType_ = CodeTableType::main;
  std::optional<CloudRecord> record_;
  // Create mode: the name of a share that may be stored already.
  std::optional<std::string> maybeStoredName_;
  std::shared_ptr<ZvRecord> localRecord_;
  std::function<void()> callback_;
  bool callbackRan_ = false;
  bool isEditMode_ = false;
  bool formEnabled_ = true;
  bool deleteVisible_ = false;
  bool spinning_ = false;
  bool busy_ = false;
  int64_t maxAssetBytes_;
  Form form_;
  std::function<QWidget*()> alertParent_;
  std::function<void()> onChange_;
  std::function<void()> onDismiss_;
  // False once the model is gone: an alert answered later does nothing.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_EXCHANGE_UPLOAD_MODEL_H_
