/*
 * Merges the catalogue of imported lists with a scan of the text-file folder into one run of row
 * numbers: cells_ fills the first rows and dicts_ the rest. reload() gathers the file names before
 * it touches either vector, so a scan that cannot start leaves the old rows in place. addFiles()
 * and removeFile() change only the disk, so the rows follow at the next successful reload().
 */
#include "tables/extended_lists_model.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string_view>
#include <system_error>

#include "platform/file_io.h"
#include "platform/safe_path.h"

namespace zanvo::tables {
namespace {

namespace fs = std::filesystem;

bool endsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

ExtendedListsModel::ExtendedListsModel(AppConfigManager& config, ExtendedDatabaseManager& database)
    : config_(config), database_(database) {}

std::string ExtendedListsModel::folder() { return config_.userDocumentPath(ExtendedDatabaseManager::kFolder) + "/"; }

// Needs row < rowCount(), which is not checked here. With two imported lists, row 3 is dicts_[1].
// A reload() refills both vectors, so the reference must not be kept across one.
const std::string& ExtendedListsModel::name(size_t row) const {
  return isImported(row) ? cells_[row].name : dicts_[row - cells_.size()];
}

std::string ExtendedListsModel::countText(size_t row) const {
  return isImported(row) ? std::to_string(cells_[row].rowCount) + " 条" : kUnknownCount;
}

bool ExtendedListsModel::reload() {
  if (!config_.extendedDict()) return false;
  const std::string base = folder();
  std::error_code error;
  fs::recursive_directory_iterator it(base, error);
  if (error) return false;
  std::vector<std::string> entries;
  for (; it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (error) break;
    if (!it->is_regular_file(error)) continue;
    entries.push_back(it->path().lexically_relative(base).string());
  }
  // Directory iteration has no fixed order. Sorting settles the order of the rows and puts "a.TXT"
  // ahead of "a.txt", since upper case comes first in byte order.
  std::sort(entries.begin(), entries.end());

  dicts_.clear();
  cells_ = database_.allLists();
  std::set<std::string> names;
  for (const CellDict& c : cells_) names.insert(c.name);
  for (const std::string& entry : entries) {
    const bool upper = endsWith(entry, ".TXT");
    if (!upper && !endsWith(entry, ".txt")) continue;
    const std::string name = entry.substr(0, entry.size() - 4);
    if (upper && entry.find('/') == std::string::npos) renameWithoutReplacing(base + entry, base + name + ".txt");
    // The set starts with the imported names, so the file of an imported list adds no second row.
    // It also folds "a.TXT" and "a.txt" into one.
    if (names.insert(name).second) dicts_.push_back(name);
  }
  return true;
}

ExtendedListsModel::AddOutcome ExtendedListsModel::addFiles(const std::vector<std::string>& paths) {
  AddOutcome out;
  const std::string base = folder();
  std::error_code ignored;
  fs::create_directories(base, ignored);
  for (const std::string& path : paths) {
    const std::string fileName = fs::path(path).filename().string();
    InsidePath target = pathInside(base, fileName, false);
    if (target && !endsWith(fileName, ".txt") && !endsWith(fileName, ".TXT")) target.error = "不是 txt 文件";
    if (!target) {
      out.refused.push_back(fileName + ": " + target.error);
      continue;
    }
    std::string why;
    if (copyFileAtomically(path, target.path, &why)) {
      out.added.push_back(fileName);
    } else {
      out.refused.push_back(fileName + ": " + why);
    }
  }
  return out;
}

bool ExtendedListsModel::removeFile(const std::string& name) {
  const InsidePath file = database_.listFile(name);
  if (!file) return false;
  std::error_code error;
  // A missing file makes remove() return false with error left clear, so error alone decides the
  // result.
  fs::remove(file.path, error);
  return !error;
}

}  // namespace zanvo::tables
