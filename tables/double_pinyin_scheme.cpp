#include "tables/double_pinyin_scheme.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>
#include <set>
#include <string_view>
#include <vector>

#include "engine/pyData/py_code.h"
#include "engine/pyData/v_spelling.h"
#include "engine/utils/plist_tool.h"
#include "engine/utils/resource_locator.h"
#include "platform/file_io.h"
#include "platform/platform_paths.h"

namespace zanvo::tables {

PlistDict defaultScheme() {
  return {{kSpecialKey, PlistDict{}}, {kShengKey, PlistDict{}}, {kYunKey, PlistDict{}},
          {kSchemeVersionKey, kSchemeVersion}};
}

PlistDict readSchemeFile(const std::string& path, std::string* problem) {
  std::string why;
  PlistDict file;
  const FileContents contents = readWholeFile(path);
  if (contents.status == FileContents::Status::Error) {
    why = "方案文件读不出来（" + contents.error + "）: " + path;
  } else if (contents.status == FileContents::Status::Ok) {
    std::optional<PlistDict> parsed;
    try {
      parsed = parsePlistDict(contents.bytes);
    } catch (const std::exception&) {
      parsed.reset();
    }
    if (parsed) {
      file = std::move(*parsed);
    } else {
      why = "方案文件不是属性列表（plist）字典: " + path;
    }
  }
  if (problem) *problem = why;
  const PlistValue* version = file.count(kSchemeVersionKey) ? &file.at(kSchemeVersionKey) : nullptr;
  if (version && version->string() && *version->string() == kSchemeVersion) return file;
  PlistDict scheme = defaultScheme();
  PlistDict special;
  for (const auto& [key, value] : file) {
    if (value.string()) special.emplace(key, value);
  }
  scheme[kSpecialKey] = std::move(special);
  return scheme;
}

std::optional<SchemeTable> schemeTable(const PlistDict& scheme, const std::string& key) {
  auto it = scheme.find(key);
  if (it == scheme.end() || !it->second.dict()) return std::nullopt;
  SchemeTable table;
  for (const auto& [k, v] : *it->second.dict()) {
    if (!v.string()) return std::nullopt;
    table.emplace(k, *v.string());
  }
  return table;
}

namespace {

// The spellings of the engine's syllable model, from its compile-time
// tables (the settings program does not link the engine).
struct SyllableModel {
  std::set<std::string, std::less<>> initials;
  std::set<std::string, std::less<>> finals;
  std::set<std::string, std::less<>> syllables;

  SyllableModel() {
#define ZANVO_SCHEME_FINAL(name, code) finals.insert(#name);
    ZANVO_PY_FINALS(ZANVO_SCHEME_FINAL)
#undef ZANVO_SCHEME_FINAL
#define ZANVO_SCHEME_SYLLABLE(name, sheng, yun) syllables.insert(std::string(#sheng) + #yun);
#define ZANVO_SCHEME_ALONE(final) syllables.insert(#final);
#define ZANVO_SCHEME_INITIAL(initial) initials.insert(#initial);
    ZANVO_PY_SYLLABLES(ZANVO_SCHEME_SYLLABLE, ZANVO_SCHEME_ALONE, ZANVO_SCHEME_INITIAL)
#undef ZANVO_SCHEME_SYLLABLE
#undef ZANVO_SCHEME_ALONE
#undef ZANVO_SCHEME_INITIAL
    // Spellings with v the engine takes for the u after j, q, x and y.
    for (const char* v : {"jv", "qv", "xv", "jve", "qve", "xve", "yve", "lve", "nve"}) syllables.insert(v);
  }
};

const SyllableModel& syllableModel() {
  static const SyllableModel model;
  return model;
}

std::vector<std::string> schemeAlternatives(const std::string& value) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t bar = value.find('|'); bar != std::string::npos; bar = value.find('|', start)) {
    out.push_back(value.substr(start, bar - start));
    start = bar + 1;
  }
  out.push_back(value.substr(start));
  return out;
}

bool isSchemeCodeKey(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ';'; }

}  // namespace

std::string schemeValueProblem(const SchemeTable& sheng, const SchemeTable& yun, const SchemeTable& special) {
  const SyllableModel& model = syllableModel();
  for (const auto& [key, value] : sheng) {
    if (value.empty()) continue;  // the boot key
    for (const std::string& part : schemeAlternatives(value)) {
      if (!model.initials.contains(part)) {
        return "按键 " + key + " 的声母“" + value + "”中，“" + part + "”不是拼音的声母。";
      }
    }
  }
  for (const auto& [key, value] : yun) {
    for (const std::string& part : schemeAlternatives(value)) {
      if (!model.finals.contains(respelledV(part))) {
        return "按键 " + key + " 的韵母“" + value + "”中，“" + part + "”不是拼音的韵母。";
      }
    }
  }
  for (const auto& [code, value] : special) {
    const bool keys = (code.size() == 1 || code.size() == 2) &&
                      std::all_of(code.begin(), code.end(), isSchemeCodeKey);
    if (!keys) return "特殊编码“" + code + "”不是一个或两个按键（字母或分号）。";
    for (const std::string& part : schemeAlternatives(value)) {
      if (!model.syllables.contains(respelledV(part))) {
        return "特殊编码 " + code + " 的拼音“" + value + "”中，“" + part + "”不是一个拼音音节。";
      }
    }
  }
  return {};
}

size_t schemeSyllableCount(const SchemeTable& sheng, const SchemeTable& yun, const SchemeTable& special) {
  const SyllableModel& model = syllableModel();
  std::set<std::string, std::less<>> typed;
  for (const auto& [code, value] : special) {
    for (const std::string& part : schemeAlternatives(value)) {
      if (model.syllables.contains(respelledV(part))) typed.insert(respelledV(part));
    }
  }
  std::set<std::string, std::less<>> finals;
  for (const auto& [key, value] : yun) {
    for (const std::string& part : schemeAlternatives(value)) finals.insert(respelledV(part));
  }
  for (const auto& [key, value] : sheng) {
    // The boot key's empty value stands for no initial.
    for (const std::string& initial : value.empty() ? std::vector<std::string>{""} : schemeAlternatives(value)) {
      for (const std::string& final : finals) {
        if (model.syllables.contains(initial + final)) typed.insert(initial + final);
      }
    }
  }
  return typed.size();
}

std::string schemeProblem(const PlistDict& scheme) {
  const auto version = scheme.find(kSchemeVersionKey);
  const std::string* text = version == scheme.end() ? nullptr : version->second.string();
  if (!text || *text != kSchemeVersion) {
    return "不是 2.0 版的双拼方案（旧格式的方案在“编辑方案”中打开再保存一次即成 2.0 版）";
  }
  SchemeTable tables[3];
  const char* keys[3] = {kShengKey, kYunKey, kSpecialKey};
  for (int i = 0; i < 3; ++i) {
    if (!scheme.count(keys[i])) continue;  // read as empty
    std::optional<SchemeTable> table = schemeTable(scheme, keys[i]);
    if (!table) return std::string("“") + keys[i] + "”不是由文字组成的字典";
    tables[i] = std::move(*table);
  }
  if (std::string problem = schemeValueProblem(tables[0], tables[1], tables[2]); !problem.empty()) return problem;
  if (schemeSyllableCount(tables[0], tables[1], tables[2]) == 0) {
    return "方案没有映射任何音节（没有一对按键或特殊编码能打出拼音）";
  }
  return {};
}

std::optional<PlistDict> readUsableSchemeFile(const std::string& path, std::string* problem,
                                              const std::string& shownAs) {
  // The user knows the file by its name, and its folder below the home.
  const std::filesystem::path file(path);
  const std::string name = shownAs.empty() ? file.filename().string() : shownAs;
  const std::string where =
      shownAs.empty() ? "（文件在 " + folderAsShown(file.parent_path().string()) + " 中）" : std::string();
  const auto bad = [&](const std::string& why) -> std::optional<PlistDict> {
    if (problem) *problem = "双拼方案文件 " + name + " 不能用：" + why + where;
    return std::nullopt;
  };
  if (problem) problem->clear();
  std::error_code error;
  if (std::filesystem::is_regular_file(path, error) && std::filesystem::file_size(path, error) > kMostSchemeBytes) {
    return bad("文件太大，不是双拼方案");
  }
  const FileContents contents = readWholeFile(path);
  if (contents.status == FileContents::Status::Missing) return bad("找不到这个文件");
  if (contents.status == FileContents::Status::Error) return bad("读不出来（" + contents.error + "）");
  std::optional<PlistDict> parsed;
  try {
    parsed = parsePlistDict(contents.bytes);
  } catch (const std::exception&) {
    parsed.reset();
  }
  if (!parsed) return bad("不是属性列表（plist）字典（文件是空的、不完整或不是方案）");
  if (std::string why = schemeProblem(*parsed); !why.empty()) return bad(why);
  return parsed;
}

std::string schemeFileProblem(const std::string& path, const std::string& shownAs) {
  std::string problem;
  readUsableSchemeFile(path, &problem, shownAs);
  return problem;
}

std::string schemeFileOrShipped(const std::string& userFile, const std::string& name) {
  // The document folder is filled only by the settings program: a scheme the
  // user keeps no file of is the shipped one.
  std::error_code error;
  if (std::filesystem::exists(userFile, error) || name.find('/') != std::string::npos) return userFile;
  return ResourceLocator::pathForResource(name, "plist").value_or(userFile);
}

bool writeSchemeFile(const std::string& path, const PlistDict& scheme, std::string* error) {
  PlistBytes bytes;
  try {
    bytes = getPlistTool()->writePlistToData(PlistValue(scheme));
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
  return writeFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                             error);
}

}  // namespace zanvo::tables
