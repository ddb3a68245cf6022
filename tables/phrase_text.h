// The custom-phrase exchange formats, without windows or database.
//
// Phrase text file: one phrase a line, fields split at every TAB:
//   phrase TAB code [TAB weight]
// Reading (decoded by TextDecoder, lines by splitLines without NEL):
//   - an empty line, and a line whose first field is exactly "//", are
//     skipped ("//" TAB comment is a comment; "// comment" is not);
//   - any other line needs two or three fields, else the whole file is
//     refused at that line and no row is taken, not even the earlier ones;
//   - in the phrase, backslash-n becomes a line feed (nothing else is
//     unescaped); the code is taken as it is; nothing is trimmed;
//   - the weight is the third field when it is a number (isNumberText),
//     else 0.
// Writing: UTF-8 without a mark, every line ended by LF: the phrase with
// each line feed written as backslash-n, TAB, the code, TAB, the weight as a
// whole number rounded toward zero (exportedWeight). TABs and backslashes
// inside a phrase or code are written as they are.
//
// Text-replacement file: a property-list array of dictionaries of texts;
// "shortcut" is the code and "phrase" the text of a row of weight 0.
//
// Thread-safety: stateless; any thread.
#ifndef ZANVO_TABLES_PHRASE_TEXT_H_
#define ZANVO_TABLES_PHRASE_TEXT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/utils/plist_value.h"
#include "tables/code_table_record.h"

namespace zanvo::tables {

struct PhraseText {
  static constexpr std::string_view kFileError = "文件不存在或编码不正确！";
  static constexpr std::string_view kFileErrorButton = "好";
  // The format error: "第" N "行格式不对：" and the line (its TABs shown as
  // kTabSign), with the hint; the button is "好".
  static constexpr std::string_view kTabSign = "⇥";
  static constexpr std::string_view kFormatHint =
      "每行是：短语、Tab、编码，可以再加一个 Tab 和权重（一个数字，不写就是 0）。"
      "短语中的换行写作 \\n；以 // 和 Tab 开头的行是注释。\n"
      "文件中的短语都没有导入。请改正这一行后再导入。";
  static constexpr std::string_view kExported = "导出成功！";
  static constexpr std::string_view kExportedButton = "好";
};

// A number is a text that does not begin with white space (space, TAB, LF,
// VT, FF, CR or NUL) and that strtod in the C locale reads to its end:
// "12", "-1.5e3", "0x1p3", "inf" and "nan" are; "", " 12", "12 " and "12a"
// are not. The value goes to `value` when given.
bool isNumberText(std::string_view text, double* value = nullptr);

// The weight as the pane's cell shows it: the shortest text that reads back
// as the same value, whole numbers with ".0" ("0.0", "2.0", "1.5").
std::string weightText(double weight);

// The weight as the text file carries it: rounded toward zero; NaN is 0, and
// a value past the 64-bit range (infinities included) is its nearest end.
int64_t exportedWeight(double weight);

struct PhraseTextRead {
  std::vector<CodeTable> rows;
  // The first line with a wrong number of fields, as read, and its number
  // (from 1, every line counted); no rows then.
  std::optional<std::string> badLine;
  size_t badLineNumber = 0;
};

// Rows of a decoded phrase text, in file order; isContact false.
PhraseTextRead parsePhraseText(std::string_view text);

struct PhraseFileRead {
  enum class Status { ok, unreadable, badLine };
  Status status = Status::unreadable;
  std::vector<CodeTable> rows;
  std::string badLine;
  size_t badLineNumber = 0;
};

// The title of the format error: "第 N 行格式不对：" and the line, its TABs
// shown as kTabSign and a long line cut after 80 characters.
std::string badLineText(size_t lineNumber, std::string_view line);

// Reads and decodes the file at `path`, then parses it.
PhraseFileRead readPhraseFile(const std::string& path);

// The whole file for `rows`, in their order; the empty text for none.
std::string exportPhraseText(const std::vector<CodeTable>& rows);

// Rows of a text-replacement array, in array order. None when an element is
// not a dictionary whose values are all texts; an entry without "shortcut"
// or without "phrase" is skipped.
std::optional<std::vector<CodeTable>> textReplacementRows(const PlistArray& entries);

}  // namespace zanvo::tables

#endif  // ZANVO_TABLES_PHRASE_TEXT_H_
