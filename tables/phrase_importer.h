// PhraseImporter: the custom-phrase pane's imports and its export, apart
// from the windows (PhraseImportUi) that show them.
//
// Every import appends rows through importRows(), on a background job:
//   1. main thread, waited for: the progress sheet ("progress1") shows;
//   2. ModelManager::insertCodes writes the rows in one transaction; each
//      progress report goes to the sheet's bar on the main thread;
//   3. the whole list is read again;
//   4. main thread: the list is installed and the sheet dismissed; when
//      custom.db refused the rows (a full disk), none is stored and the UI
//      says so (showStoreFailure) with a retry that imports the same rows
//      again.
// An import compares nothing with the stored rows: importing a file twice
// stores it twice. The contacts import deletes the earlier contacts rows
// first (on the main thread, before the job starts); when that delete is
// refused nothing is imported and the UI says so.
//
// Text import: the file is read and parsed in full before anything is
// written (phrase_text.h); an unreadable or undecodable file shows the file
// error, a bad line the format error, each modal while the job waits, and
// nothing is written. A file with no rows still shows and dismisses the
// sheet.
//
// Dropped file: accepted when the drag holds exactly one file. Its content
// must be a property-list array of dictionaries of texts (a text-replacement
// export); anything else is ignored without a word.
//
// Export: the rows given (a copy taken on the main thread) are written
// atomically in UTF-8, readable by the user alone (0600); on success
// "导出成功！" shows, on failure nothing.
//
// Thread-safety: call on the main thread. The importer, its ModelManager and
// its UI must outlive every job they start.
#ifndef ZANVO_TABLES_PHRASE_IMPORTER_H_
#define ZANVO_TABLES_PHRASE_IMPORTER_H_

#include <functional>
#include <string>
#include <vector>

#include "engine/utils/plist_value.h"
#include "tables/code_table_record.h"
#include "tables/contacts_manager.h"
#include "tables/main_thread.h"
#include "tables/model_manager.h"
#include "tables/phrase_store_failure.h"

namespace zanvo::tables {

// What the pane shows for an import or export. Every call is on the main
// thread; the two alerts return once the user has closed them.
class PhraseImportUi {
 public:
  virtual ~PhraseImportUi() = default;
  virtual void presentProgress() = 0;
  virtual void setProgress(double fraction) = 0;
  virtual void dismissProgress() = 0;
  // The new list of the pane.
  virtual void installRows(std::vector<CodeTable> rows) = 0;
  // "文件不存在或编码不正确！"
  virtual void showFileError() = 0;
  // badLineText of the line, with the format hint.
  virtual void showFormatError(size_t lineNumber, const std::string& line) = 0;
  // "导出成功！", saying where the file went.
  virtual void showExported(const std::string& path) = 0;
  // custom.db refused the import's rows (phraseFailureText says what to tell).
  virtual void showStoreFailure(PhraseStoreFailure failure) = 0;
};

class PhraseImporter {
 public:
  using Dispatch = std::function<void(std::function<void()>)>;

  PhraseImporter(ModelManager& manager, PhraseImportUi& ui, MainThread& main, Dispatch background);

  // Each starts a background job and returns.
  void importTextFile(const std::string& path);
  void importTextReplacements(std::vector<CodeTable> rows);
  void exportTextFile(const std::string& path, std::vector<CodeTable> rows);

  // A drag of these local files may drop: exactly one.
  static bool acceptsDrop(const std::vector<std::string>& files);
  // Reads the one dropped file and starts its import when it is a
  // text-replacement array. Answers whether an import started.
  bool dropFiles(const std::vector<std::string>& files);

  // The contacts choice with access granted: the contacts' rows replace the
  // earlier contacts rows. No contact with a number changes nothing. Answers
  // whether an import started.
  bool importContacts(ContactsManager& contacts);

  // The shared procedure, run on a background job.
  void importRows(std::vector<CodeTable> rows);

 private:
  // The contacts' rows in place of the earlier contacts rows.
  void replaceContacts(std::vector<CodeTable> rows);

  ModelManager& manager_;
  PhraseImportUi& ui_;
  MainThread& main_;
  Dispatch background_;
};

}  // namespace zanvo::tables

#endif  // ZANVO_TABLES_PHRASE_IMPORTER_H_
