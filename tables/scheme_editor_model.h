// SchemeEditorModel: everything the double-pinyin scheme editor does, without
// its widgets. The sheet shows a key table (27 rows: the keys of
// "qwertyuiopasdfghjklzxcvbnm;", columns key / initials / finals), a table of
// special codes (sorted by code; columns code / syllables), an editable name
// box listing the schemes of KeyMaps, and a boot-key field. It calls this
// model for every cell it shows, every edit and each button, and shows what
// comes back; nothing here knows of widgets.
//
// The model edits one scheme (mapDict, see double_pinyin_scheme.h) in
// memory; only save() writes, and it tells the input method nothing (a
// scheme takes effect when it is applied). Edits are not checked as they are
// made; save() cleans: the untouched "code" -> "pinyin" placeholder and empty
// values go, spaces become "|", and the boot key is written as the "Sheng"
// entry with the empty value; then it checks every value against the
// syllable model, refuses a scheme that types no syllable, and refuses the
// name of a built-in scheme.
//
// A table that is not a dictionary of texts shows as empty, and an edit or a
// save replaces it by one. A scheme file that cannot be read opens as the
// default scheme, and loadProblem() says why, so that the sheet can warn;
// a save under a name whose file cannot be read first renames that file
// (moveAside of platform/file_io.h) instead of replacing it.
//
// Thread-safety: main thread only.
#ifndef ZANVO_TABLES_SCHEME_EDITOR_MODEL_H_
#define ZANVO_TABLES_SCHEME_EDITOR_MODEL_H_

#include <string>
#include <string_view>
#include <vector>

#include "engine/utils/plist_value.h"
#include "tables/double_pinyin_scheme.h"

namespace zanvo::tables {

class SchemeEditorModel {
 public:
  static constexpr int kKeyRows = 27;
  static constexpr std::string_view kNewSchemeName = "new";
  static constexpr std::string_view kPlaceholderCode = "code";
  static constexpr std::string_view kPlaceholderPinyin = "pinyin";

  // The duplicate-code alert (critical, as a sheet on the editor).
  static constexpr std::string_view kDuplicateCodeMessage = "同编码映射请写在同一条中用竖线“|”分隔。";
  static constexpr std::string_view kDuplicateCodeInformative = "错误！";
  static constexpr std::string_view kDuplicateCodeButton = "好";
  // The two help popovers.
  static constexpr std::string_view kKeyTableHelp =
      "双击声母或韵母位置以编辑，同按键多个配置用竖线（|）分割，不使用请留空。";
  static constexpr std::string_view kSpecialHelp =
      "添加你需要的特殊处理组合，比如 ea=a 这类，同编码对应多个拼音的，则用竖线（|）分割。";

  enum KeyColumn { keyColumn = 0, shengColumn = 1, yunColumn = 2 };
  enum SpecialColumn { codeColumn = 0, syllablesColumn = 1 };
  enum class Edit { changed, unchanged, duplicateCode };

  struct SaveResult {
    enum class Kind { saved, noName, refusedName, badValue, builtInName, writeFailed };
    Kind kind = Kind::noName;
    std::string path;   // the file written
    std::string error;  // what the sheet shows when not saved (empty for noName)
    // builtInName: a free name to offer instead ("自然码（我的）").
    std::string suggestedName;
    // The sheet closes only after a save; otherwise it stays for the user.
    bool closesSheet() const { return kind == Kind::saved; }
  };

  // `keyMapsFolder`: the document folder's "KeyMaps". `builtInNames`: the
  // schemes the program ships, whose files it puts back when they differ
  // from its own: an edit is never saved under one of these names.
  explicit SchemeEditorModel(std::string keyMapsFolder, std::vector<std::string> builtInNames = {});

  bool isBuiltIn(const std::string& name) const;
  // `base` + "（我的）" ("（我的2）", ... when taken): a name no file of
  // KeyMaps has.
  std::string freeNameFor(const std::string& base) const;

  // Opening the sheet: collects the scheme names, loads `activeName` (the
  // inputPlanName setting) and derives the boot key.
  void open(const std::string& activeName);

  const std::vector<std::string>& alphaKeys() const { return alphaKeys_; }
  const PlistDict& mapDict() const { return mapDict_; }
  const std::string& bootButton() const { return bootButton_; }
  const std::string& mapName() const { return mapName_; }
  const std::vector<std::string>& spList() const { return spList_; }

  // Key table. A missing entry, or a table that is not one of texts, shows "".
  std::string keyCell(int row, int column) const;
  // Initials (column 1) or finals (column 2) of the row's key := text, the
  // empty text included; column 0 and rows out of range change nothing.
  void editKeyCell(int row, int column, const std::string& text);

  // Special table, rows in ascending order of code.
  int specialRowCount() const;
  std::string specialCell(int row, int column) const;
  // Column 0 renames the row's code (keeping its syllables; a row that is not
  // there adds the code with "pinyin"); a code that another row has is
  // refused (duplicateCode: show the alert). Column 1 sets the syllables.
  // Empty text changes nothing.
  Edit editSpecialCell(int row, int column, const std::string& text);
  // Adds the placeholder "code" -> "pinyin" (again: the same placeholder).
  void addSpecialRow();
  // Removes the rows at these indexes of the current order.
  void deleteSpecialRows(const std::vector<int>& rows);

  // The boot-key field ended editing with `fieldText`: empty or one ASCII
  // letter is taken; anything else is reverted. Answers what the field shows.
  const std::string& checkBootKey(const std::string& fieldText);
  // bootButton := the first "Sheng" key (in key order) whose value is empty,
  // or "". Answers what the field shows.
  const std::string& refreshBootKey();

  // Appends the names of KeyMaps' schemes to spList: every file below it,
  // at any depth, whose relative path ends in ".plist" and has no "_rev"
  // (key-hint tables), without the ".plist", in path order.
  void collectSchemeNames();
  // mapDict := the scheme of that name (missing or unreadable: the default
  // scheme); mapName := name; loadProblem := why the file could not be
  // read ("" when it was, or is missing).
  void loadScheme(const std::string& name);
  const std::string& loadProblem() const { return loadProblem_; }
  // "New": the default scheme named "new", no boot key, no load problem.
  // spList stays.
  void resetToNewScheme();
  // "Reload": loads the scheme the name box names and refreshes the boot key.
  void reloadSelectedScheme(const std::string& nameBoxText);
  // A name picked in the name box only renames what is edited.
  void selectName(const std::string& nameBoxText) { mapName_ = nameBoxText; }

  // "Save", with the boot-key field's and the name box's texts. The name may
  // name a subfolder ("sub/x", made when missing) but must stay inside
  // KeyMaps; the file is replaced atomically. Nothing is written, and the
  // scheme in memory stays as edited, when a value is not pinyin
  // (badValue, schemeValueProblem says which), the scheme types no syllable
  // at all (badValue: an empty scheme), or the name is a built-in
  // scheme's (builtInName, with a free name to offer).
  SaveResult save(const std::string& bootFieldText, const std::string& nameBoxText);

 private:
  SchemeTable table(const char* key) const;
  std::vector<std::string> sortedSpecialCodes() const;

  std::string keyMapsFolder_;
  std::vector<std::string> builtInNames_;
  std::vector<std::string> alphaKeys_;
  PlistDict mapDict_;
  std::string loadProblem_;
  std::string bootButton_;
  std::string mapName_;
  std::vector<std::string> spList_;
};

}  // namespace zanvo::tables

#endif  // ZANVO_TABLES_SCHEME_EDITOR_MODEL_H_
