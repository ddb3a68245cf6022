/*
 * Keeps one scheme as a property-list dictionary in memory and turns cell reads and edits into
 * lookups and replacements of whole tables in it. An edit takes a copy from table(), changes it
 * and stores it back through toDict(). Loading replaces the dictionary, and the boot key is
 * derived from it afterwards. save() cleans and checks copies of the three tables, and puts them
 * into mapDict_ and on disk only once they pass. Rows of the special table are positions in the
 * sorted codes, so adding, renaming or deleting a code can shift them.
 */
#include "tables/scheme_editor_model.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/file_io.h"
#include "platform/safe_path.h"

namespace zanvo::tables {
namespace {

namespace fs = std::filesystem;

// The order here is the row order of the key table. The length must equal kKeyRows (26 letters and
// the semicolon make 27), because rows are checked against kKeyRows alone before they index
// alphaKeys_.
constexpr std::string_view kKeys = "qwertyuiopasdfghjklzxcvbnm;";
constexpr std::string_view kExtension = ".plist";

PlistDict toDict(const SchemeTable& table) {
  PlistDict dict;
  for (const auto& [k, v] : table) dict.emplace(k, v);
  return dict;
}

// Plain range comparisons do not depend on the locale, and they accept a negative char, for which
// std::isalpha would be undefined.
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The scheme file of `name` below KeyMaps, or why there is none.
InsidePath schemePath(const std::string& keyMapsFolder, const std::string& name) {
  // The extension is added before the check, so for "sub/x" it is "sub/x.plist" that is examined.
  return pathInside(keyMapsFolder, name + std::string(kExtension), true);
}

}  // namespace

SchemeEditorModel::SchemeEditorModel(std::string keyMapsFolder, std::vector<std::string> builtInNames)
    : keyMapsFolder_(std::move(keyMapsFolder)), builtInNames_(std::move(builtInNames)), mapDict_(defaultScheme()) {
  for (char key : kKeys) alphaKeys_.emplace_back(1, key);
}

bool SchemeEditorModel::isBuiltIn(const std::string& name) const {
  return std::find(builtInNames_.begin(), builtInNames_.end(), name) != builtInNames_.end();
}

std::string SchemeEditorModel::freeNameFor(const std::string& base) const {
  for (int n = 1;; ++n) {
    const std::string name = base + "（我的" + (n == 1 ? std::string() : std::to_string(n)) + "）";
    const InsidePath path = schemePath(keyMapsFolder_, name);
    std::error_code error;
    // A refused path ends the search too; otherwise a base that is refused under every number
    // would keep the loop running forever. A failing exists() answers false and ends it as well.
    if (!path || !fs::exists(path.path, error)) return name;
  }
}

void SchemeEditorModel::open(const std::string& activeName) {
  collectSchemeNames();
  loadScheme(activeName);
  refreshBootKey();
}

SchemeTable SchemeEditorModel::table(const char* key) const {
  // The result is a copy: a caller that changes it has to store it back in mapDict_.
  return schemeTable(mapDict_, key).value_or(SchemeTable{});
}

std::string SchemeEditorModel::keyCell(int row, int column) const {
  if (row < 0 || row >= kKeyRows) return {};
  const std::string& key = alphaKeys_[static_cast<size_t>(row)];
  if (column == keyColumn) return key;
  // Other columns must leave here, since the choice below takes whatever is not shengColumn for
  // the finals.
  if (column != shengColumn && column != yunColumn) return {};
  const SchemeTable t = table(column == shengColumn ? kShengKey : kYunKey);
  auto it = t.find(key);
  return it == t.end() ? std::string() : it->second;
}

void SchemeEditorModel::editKeyCell(int row, int column, const std::string& text) {
  if (row < 0 || row >= kKeyRows || (column != shengColumn && column != yunColumn)) return;
  const char* name = column == shengColumn ? kShengKey : kYunKey;
  SchemeTable t = table(name);
  // An empty text stays as an entry with an empty value. In the initials, refreshBootKey() would
  // take such an entry for a boot key; save() removes it.
  t[alphaKeys_[static_cast<size_t>(row)]] = text;
  mapDict_[name] = toDict(t);
}

std::vector<std::string> SchemeEditorModel::sortedSpecialCodes() const {
  std::vector<std::string> codes;
  for (const auto& entry : table(kSpecialKey)) codes.push_back(entry.first);  // a map: already sorted
  return codes;
}

int SchemeEditorModel::specialRowCount() const { return static_cast<int>(table(kSpecialKey).size()); }

std::string SchemeEditorModel::specialCell(int row, int column) const {
  const std::vector<std::string> codes = sortedSpecialCodes();
  if (row < 0 || row >= static_cast<int>(codes.size())) return {};
  const std::string& code = codes[static_cast<size_t>(row)];
  if (column == codeColumn) return code;
  // at() cannot throw: the code was just taken from the same table.
  if (column == syllablesColumn) return table(kSpecialKey).at(code);
  return {};
}

SchemeEditorModel::Edit SchemeEditorModel::editSpecialCell(int row, int column, const std::string& text) {
  SchemeTable special = table(kSpecialKey);
  const std::vector<std::string> codes = sortedSpecialCodes();
  const bool rowExists = row >= 0 && row < static_cast<int>(codes.size());
  const std::string oldCode = rowExists ? codes[static_cast<size_t>(row)] : std::string();
  if (column == codeColumn) {
    // This has to come before the duplicate test, because the row's own code is in the table and
    // would be reported as a duplicate.
    if (rowExists && text == oldCode) return Edit::unchanged;  // ended editing without a change
    if (special.count(text)) return Edit::duplicateCode;
    if (text.empty()) return Edit::unchanged;
    std::string syllables(kPlaceholderPinyin);
    if (rowExists) {
      // A rename is an erase and an insert, so the row may move: with codes "ee" and "oa",
      // renaming row 0 to "xe" makes it row 1.
      syllables = special[oldCode];
      special.erase(oldCode);
    }
    special[text] = syllables;
  } else if (column == syllablesColumn) {
    if (text.empty() || !rowExists) return Edit::unchanged;
    special[oldCode] = text;
  } else {
    return Edit::unchanged;
  }
  mapDict_[kSpecialKey] = toDict(special);
  return Edit::changed;
}

void SchemeEditorModel::addSpecialRow() {
  SchemeTable special = table(kSpecialKey);
  special[std::string(kPlaceholderCode)] = std::string(kPlaceholderPinyin);
  mapDict_[kSpecialKey] = toDict(special);
}

void SchemeEditorModel::deleteSpecialRows(const std::vector<int>& rows) {
  // The codes are listed once before anything is erased, so the indexes keep their meaning: {0, 1}
  // removes the first two rows, not the first and the third. A repeated index erases nothing more.
  const std::vector<std::string> codes = sortedSpecialCodes();
  SchemeTable special = table(kSpecialKey);
  for (int row : rows) {
    if (row >= 0 && row < static_cast<int>(codes.size())) special.erase(codes[static_cast<size_t>(row)]);
  }
  mapDict_[kSpecialKey] = toDict(special);
}

const std::string& SchemeEditorModel::checkBootKey(const std::string& fieldText) {
  // The size counts bytes, so a single character outside ASCII, three bytes for "中" in UTF-8, is
  // refused like a longer text.
  if (fieldText.empty() || (fieldText.size() == 1 && isAsciiLetter(fieldText[0]))) bootButton_ = fieldText;
  return bootButton_;
}

const std::string& SchemeEditorModel::refreshBootKey() {
  bootButton_.clear();
  for (const auto& [key, value] : table(kShengKey)) {
    if (value.empty()) {
      bootButton_ = key;
      break;
    }
  }
  return bootButton_;
}

void SchemeEditorModel::collectSchemeNames() {
  std::vector<std::string> found;
  std::error_code error;
  const fs::path root(keyMapsFolder_);
  // The error_code overloads make a missing or unreadable folder end the walk instead of throwing.
  // An entry whose type cannot be read is only skipped, because increment() sets the error anew.
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    if (!it->is_regular_file(error)) continue;
    const std::string relative = it->path().lexically_relative(root).string();
    // The whole relative path is searched, so a folder such as "hints_rev" hides everything below
    // it.
    if (!relative.ends_with(kExtension) || relative.find("_rev") != std::string::npos) continue;
    found.push_back(relative.substr(0, relative.size() - kExtension.size()));
  }
  std::sort(found.begin(), found.end());
  spList_.insert(spList_.end(), found.begin(), found.end());
}

void SchemeEditorModel::loadScheme(const std::string& name) {
  const InsidePath path = schemePath(keyMapsFolder_, name);
  // Cleared first because a refused path takes the default scheme without calling
  // readSchemeFile(), and the problem of the scheme before would remain.
  loadProblem_.clear();
  mapDict_ = path ? readSchemeFile(path.path, &loadProblem_) : defaultScheme();
  mapName_ = name;
}

void SchemeEditorModel::resetToNewScheme() {
  mapDict_ = defaultScheme();
  loadProblem_.clear();
  mapName_ = std::string(kNewSchemeName);
  bootButton_.clear();
}

void SchemeEditorModel::reloadSelectedScheme(const std::string& nameBoxText) {
  loadScheme(nameBoxText);
  refreshBootKey();
}

// The returns before the tables are stored leave mapDict_ as edited, but bootButton_ and mapName_
// have by then taken over the texts of the fields. An empty name returns the default kind, noName.
SchemeEditorModel::SaveResult SchemeEditorModel::save(const std::string& bootFieldText,
                                                      const std::string& nameBoxText) {
  SaveResult result;
  checkBootKey(bootFieldText);  // the field ends editing before the button acts
  mapName_ = nameBoxText;
  if (mapName_.empty()) return result;
  const InsidePath path = schemePath(keyMapsFolder_, mapName_);
  if (!path) {
    result.kind = SaveResult::Kind::refusedName;
    result.error = "方案名称不可用（" + path.error + "）: \"" + mapName_ + "\"";
    return result;
  }

  SchemeTable sheng = table(kShengKey);
  SchemeTable yun = table(kYunKey);
  SchemeTable special = table(kSpecialKey);
  // The pair is dropped only while both halves are as addSpecialRow() made them; with either one
  // edited it stays and is checked like other entries.
  if (auto it = special.find(std::string(kPlaceholderCode)); it != special.end() && it->second == kPlaceholderPinyin) {
    special.erase(it);
  }
  // Pointers, so that the loop changes the three tables themselves and not copies in the list.
  for (SchemeTable* t : {&sheng, &yun, &special}) {
    for (auto it = t->begin(); it != t->end();) {
      if (it->second.empty()) {
        it = t->erase(it);
        continue;
      }
      // Each space becomes one bar: "zh ch" turns into "zh|ch", while two spaces in a row leave an
      // empty alternative between two bars.
      std::replace(it->second.begin(), it->second.end(), ' ', '|');
      ++it;
    }
  }
  // Set after the loop, which would erase the empty value, and before the check, so the initial it
  // replaces is not examined. Older boot entries are gone by now, which leaves at most one.
  if (!bootButton_.empty()) sheng[bootButton_] = "";
  if (std::string problem = schemeValueProblem(sheng, yun, special); !problem.empty()) {
    result.kind = SaveResult::Kind::badValue;
    result.error = std::move(problem);
    return result;
  }
  // A file that types nothing would be a broken scheme, and under the name
  // in use the one the input method reads at its next start.
  if (schemeSyllableCount(sheng, yun, special) == 0) {
    result.kind = SaveResult::Kind::badValue;
    result.error = "这个方案没有映射任何音节（没有一对按键或特殊编码能打出拼音），没有保存，原来的方案文件没有改动。"
                   "请至少为一个按键填上声母、为一个按键填上韵母，或添加特殊编码。";
    return result;
  }
  // Asked only after the value checks, so a free name is offered only for a scheme that could be
  // saved under it.
  if (isBuiltIn(mapName_)) {
    result.kind = SaveResult::Kind::builtInName;
    result.suggestedName = freeNameFor(mapName_);
    return result;
  }
  // Only these three entries are replaced; other root keys of the loaded scheme are written back
  // unchanged.
  mapDict_[kShengKey] = toDict(sheng);
  mapDict_[kYunKey] = toDict(yun);
  mapDict_[kSpecialKey] = toDict(special);

  std::error_code ignored;
  fs::create_directories(fs::path(path.path).parent_path(), ignored);  // "sub/x" may be new
  // A file there that cannot be read may still be worth something to its
  // owner: it is kept beside, under another name, not replaced.
  std::string unreadable;
  // Only the problem text matters here. A folder at this path is not moved aside; it is left for
  // the write below to fail on.
  if (fs::is_regular_file(path.path, ignored)) readSchemeFile(path.path, &unreadable);
  // An empty answer from moveAside() means the file is still in place, so the save stops before
  // the write would replace it.
  if (!unreadable.empty() && moveAside(path.path).empty()) {
    result.kind = SaveResult::Kind::writeFailed;
    result.error = "方案保存失败: 读不出来的原文件无法改名留存（" + path.path + "）";
    return result;
  }
  std::string why;
  if (!writeSchemeFile(path.path, mapDict_, &why)) {
    result.kind = SaveResult::Kind::writeFailed;
    result.error = "方案保存失败: " + why;
    return result;
  }
  result.kind = SaveResult::Kind::saved;
  result.path = path.path;
  return result;
}

}  // namespace zanvo::tables
