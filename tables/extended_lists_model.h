// ExtendedListsModel: the rows of the extended word-list pane, without its
// widgets. Two places hold the truth: the text files of the document
// folder's "Extended" folder and the catalogue of extended.db. The rows are
// the imported lists (the catalogue, by name descending), then the names of
// the ".txt" files not imported, in path order (subfolders included:
// "sub/a.txt" is the list "sub/a").
//
// reload() rebuilds both only while ExtendedDict is on and the folder can be
// listed; otherwise the rows stay as they were (at first none). On the way
// it renames "x.TXT" to "x.txt": only the extension changes, and an existing
// "x.txt" is never replaced (the upper-case file then stays as it is and
// the row shows the ".txt" one).
//
// Files the user adds are copied into the folder atomically under their own
// name; a name that is not a plain file name ending in ".txt" is refused.
//
// Thread-safety: main thread only (the catalogue read runs its handshake).
#ifndef ZANVO_TABLES_EXTENDED_LISTS_MODEL_H_
#define ZANVO_TABLES_EXTENDED_LISTS_MODEL_H_

#include <cstddef>
#include <string>
#include <vector>

#include "config/app_config_manager.h"
#include "tables/extended_database_manager.h"

namespace zanvo::tables {

class ExtendedListsModel {
 public:
  static constexpr const char* kUnknownCount = "-- 条";

  ExtendedListsModel(AppConfigManager& config, ExtendedDatabaseManager& database);

  // False when the rows were kept (ExtendedDict off, no folder).
  bool reload();

  size_t rowCount() const { return cells_.size() + dicts_.size(); }
  bool isImported(size_t row) const { return row < cells_.size(); }
  // The list's name (the file name less ".txt").
  const std::string& name(size_t row) const;
  // rowCount + " 条" for an imported list, "-- 条" for a file.
  std::string countText(size_t row) const;
  // The imported list of `row`; only when isImported(row).
  const CellDict& cell(size_t row) const { return cells_[row]; }

  const std::vector<CellDict>& cells() const { return cells_; }
  const std::vector<std::string>& dicts() const { return dicts_; }

  // The document folder's "Extended" folder, ending in "/".
  std::string folder();

  struct AddOutcome {
    std::vector<std::string> added;    // file names copied in
    std::vector<std::string> refused;  // "name: why", for the user
  };
  // Copies each file (an absolute path) into the folder, replacing a file
  // of the same name. Does not reload.
  AddOutcome addFiles(const std::vector<std::string>& paths);
  // Deletes the list's text file; a file already gone is no error. The name
  // must stay inside the folder.
  bool removeFile(const std::string& name);

 private:
  AppConfigManager& config_;
  ExtendedDatabaseManager& database_;
  std::vector<CellDict> cells_;
  std::vector<std::string> dicts_;
};

}  // namespace zanvo::tables

#endif  // ZANVO_TABLES_EXTENDED_LISTS_MODEL_H_
