/*
 * Turns text files, dropped property lists and contacts into phrase rows and sends them all
 * through importRows(), which stores them, reads the list back and hands it to the UI. Work moves
 * between two threads: jobs given to background_ do the phrase-file reading, the storing and the
 * exporting, while calls made from a job to ui_ go through main_. runAndWait is used where the job
 * must not go on before the user has seen something, post where it need not wait.
 */
#include "tables/phrase_importer.h"

#include <utility>

#include "engine/utils/plist_tool.h"
#include "platform/file_io.h"
#include "tables/phrase_text.h"

namespace zanvo::tables {

PhraseImporter::PhraseImporter(ModelManager& manager, PhraseImportUi& ui, MainThread& main, Dispatch background)
    : manager_(manager), ui_(ui), main_(main), background_(std::move(background)) {}

void PhraseImporter::importTextFile(const std::string& path) {
  background_([this, path] {
    PhraseFileRead read = readPhraseFile(path);
    switch (read.status) {
      case PhraseFileRead::Status::unreadable:
        main_.runAndWait([this] { ui_.showFileError(); });
        return;
      case PhraseFileRead::Status::badLine:
        // read can be captured by reference because runAndWait returns only after the lambda has
        // run, while read is still alive.
        main_.runAndWait([this, &read] { ui_.showFormatError(read.badLineNumber, read.badLine); });
        return;
      case PhraseFileRead::Status::ok:
        importRows(std::move(read.rows));
        return;
    }
  });
}

void PhraseImporter::importTextReplacements(std::vector<CodeTable> rows) {
  background_([this, rows = std::move(rows)]() mutable { importRows(std::move(rows)); });
}

void PhraseImporter::importRows(std::vector<CodeTable> rows) {
  main_.runAndWait([this] { ui_.presentProgress(); });
  // insertCodes reports from inside its open transaction, so the reports are posted: waiting for
  // the main thread here would keep custom.db locked longer.
  WriteResult stored = manager_.insertCodes(
      rows, [this](double fraction) { main_.post([this, fraction] { ui_.setProgress(fraction); }); });
  // Read again after a refused insert too; the batch then stored nothing, so the pane gets the
  // list as it stands.
  std::vector<CodeTable> listed = manager_.allCodes();
  main_.post([this, listed = std::move(listed), stored = std::move(stored), rows = std::move(rows)]() mutable {
    ui_.installRows(std::move(listed));
    // The sheet goes before the failure shows, as that alert returns only once the user has closed
    // it.
    ui_.dismissProgress();
    if (stored) return;
    ui_.showStoreFailure({PhraseStep::import, std::move(stored), [this, rows = std::move(rows)] {
                            // The retry copies the rows into the new job and keeps its own, so it
                            // can be run again.
                            background_([this, rows]() mutable { importRows(std::move(rows)); });
                          }});
  });
}

void PhraseImporter::exportTextFile(const std::string& path, std::vector<CodeTable> rows) {
  background_([this, path, rows = std::move(rows)] {
    // The user's own words: readable by the user alone, as the user
    // dictionary's export is.
    if (!writeFileAtomically(path, exportPhraseText(rows), FileMode::ownerOnly)) return;
    main_.post([this, path] { ui_.showExported(path); });
  });
}

bool PhraseImporter::acceptsDrop(const std::vector<std::string>& files) { return files.size() == 1; }

bool PhraseImporter::dropFiles(const std::vector<std::string>& files) {
  if (!acceptsDrop(files)) return false;
  const FileContents contents = readWholeFile(files.front());
  if (contents.status != FileContents::Status::Ok) return false;
  PlistArray entries;
  try {
    entries = getPlistTool()->readPlistArrayFromData(contents.bytes);
  } catch (const std::exception&) {
    return false;  // not a property list, or its root is no array
  }
  // The reader answers an empty array for a file that is no array too.
  if (entries.empty()) return false;
  // No value means the array does not have the expected shape.
  auto rows = textReplacementRows(entries);
  if (!rows) return false;
  importTextReplacements(std::move(*rows));
  return true;
}

bool PhraseImporter::importContacts(ContactsManager& contacts) {
  std::vector<CodeTable> rows = contacts.importContacts();
  // Must come before replaceContacts(), which would otherwise delete the earlier contacts rows
  // with nothing to put in their place.
  if (rows.empty()) return false;
  replaceContacts(std::move(rows));
  return true;
}

void PhraseImporter::replaceContacts(std::vector<CodeTable> rows) {
  // The delete has to finish before the job starts: it takes every contacts row, the new ones
  // included.
  WriteResult deleted = manager_.deleteContacts();
  if (!deleted) {
    // Added beside the earlier contacts rows they would be there twice.
    ui_.showStoreFailure({PhraseStep::import, std::move(deleted),
                          [this, rows = std::move(rows)]() mutable { replaceContacts(std::move(rows)); }});
    return;
  }
  background_([this, rows = std::move(rows)]() mutable { importRows(std::move(rows)); });
}

}  // namespace zanvo::tables
