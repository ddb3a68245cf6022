// CodeTableType: the six kinds of tables users share through the public
// exchange ("澜星云"), and everything that depends on the kind:
//
//   kind        record type        tab        document folder   downloaded as
//   main        "MainCodeTables"   主码表     (the folder)      B.txt
//   assist      "AssistCodeTables" 词汇辅码   AssistCodes/      B.txt
//   rev         "MapRev"           按键映射   KeyMaps/          B_rev.plist
//   map         "KeyboardMaps"     双拼方案   KeyMaps/          B.plist
//   bootButton  "BootButtons"      点划引导   BootButtons/      B.plist
//   extended    "ExtendedTables"   扩展词库   Extended/         B.txt
//
// B is the downloaded file's base name, made from the record's Name and
// UploadUserName by downloadBaseName. Rows are counted (RowCount) for main,
// assist and extended only.
//
// Thread-safety: constants and pure functions.
#ifndef ZANVO_ZANVOMAC3SETTING_EXCHANGE_CODE_TABLE_TYPE_H_
#define ZANVO_ZANVOMAC3SETTING_EXCHANGE_CODE_TABLE_TYPE_H_

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zanvo::setting {

enum class CodeTableType { main, assist, rev, map, bootButton, extended };

inline constexpr std::array<CodeTableType, 6> kCodeTableTypes = {
    CodeTableType::main, CodeTableType::assist,     CodeTableType::rev,
    CodeTableType::map,  CodeTableType::bootButton, CodeTableType::extended};

// The record type of the kind's records.
std::string_view rawValue(CodeTableType type);
// Exactly one of the six raw values makes a kind; anything else none.
std::optional<CodeTableType> codeTableTypeFromRawValue(std::string_view raw);

// The tab of the browser pane, and the kind a tab name selects.
std::string_view tabName(CodeTableType type);
std::optional<CodeTableType> codeTableTypeFromTabName(std::string_view tab);

// The title line of the upload sheet.
std::string_view shareTitle(CodeTableType type);

// The kind's folder, relative to the document folder: "" for main, else a
// name ending in "/".
std::string_view documentSubfolder(CodeTableType type);

// Whether a shared file of the kind carries RowCount.
bool countsRows(CodeTableType type);

// The downloaded file's name inside the kind's folder ("B.txt", "B_rev.plist"
// ...), and its path relative to the document folder.
std::string downloadedFileName(CodeTableType type, std::string_view base);
std::string downloadedRelativePath(CodeTableType type, std::string_view base);

// Base names stay below this many bytes, so that every file name the kinds
// make of them fits the usual 255-byte limit.
inline constexpr size_t kMaxBaseNameBytes = 200;

// B: name + "-" + nickName, made a plain file name. Both texts come from any
// uploader, and B becomes a file name, a setting and a path to delete later:
// "/", control characters (U+0000..U+001F, U+007F..U+009F) and bytes that
// are not UTF-8 become "_", and the result is cut to kMaxBaseNameBytes at a
// character boundary. It is never "." nor ".." (either would hold "-").
std::string downloadBaseName(std::string_view name, std::string_view nickName);

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_EXCHANGE_CODE_TABLE_TYPE_H_
