/*
 * Exercises the scheme editor model against real files in a scratch KeyMaps folder. A typical test
 * writes a scheme, opens it, edits cells, saves, and then compares both the returned result and
 * the file read back from disk. Many steps depend on the state left by earlier ones, because the
 * model keeps its edits after a refused save and special rows are renumbered as codes change.
 * Refusals are checked from two sides: the kind and message returned, and the file or the scheme
 * in memory staying as it was.
 */
#include "tables/scheme_editor_model.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/double_pinyin_schemes.h"
#include "engine/utils/plist_tool.h"
#include "tables/double_pinyin_scheme.h"
#include "tables/tables_test_support.h"

namespace zanvo::tables {
namespace {

namespace fs = std::filesystem;
using Model = SchemeEditorModel;
using Names = std::vector<std::string>;

PlistDict dictOf(const SchemeTable& t) {
  PlistDict d;
  for (const auto& [k, v] : t) d.emplace(k, v);
  return d;
}

class SchemeEditorModelTest : public ::testing::Test {
 protected:
  SchemeEditorModelTest() { fs::create_directories(folder()); }
  std::string folder() const { return dir.file("KeyMaps"); }
  std::string file(const std::string& name) const { return folder() + "/" + name + ".plist"; }
  void writeScheme(const std::string& name, const PlistDict& root) const {
    fs::create_directories(fs::path(file(name)).parent_path());
    // The assertion returns only from this helper, not from the test that called it, which carries
    // on with the failure recorded.
    ASSERT_TRUE(getPlistTool()->writePlist(file(name), PlistValue(root)));
  }
  PlistDict readBack(const std::string& name) const { return getPlistTool()->readPlistDict(file(name)); }
  SchemeTable tableOf(const std::string& name, const char* key) const {
    return schemeTable(readBack(name), key).value_or(SchemeTable{{"<not a table>", ""}});
  }
  int row(char key) const { return static_cast<int>(std::string_view("qwertyuiopasdfghjklzxcvbnm;").find(key)); }

  // Must be declared before model, whose initializer calls folder() and so needs the directory to
  // exist as an object already.
  testing::ScratchDir dir;
  Model model{folder()};
};

TEST_F(SchemeEditorModelTest, KeyTableAndCellEdits) {
  writeScheme("小鹤", {{"Version", "2.0"},
                       {"Sheng", dictOf({{"v", "zh"}, {"i", "ch"}, {"o", "o"}, {"u", "sh"}})},
                       {"Yun", dictOf({{"q", "iu"}, {"w", "ei"}})},
                       {"Special", dictOf({{"aa", "a"}})},
                       {"Author", "someone"}});
  // None of the initials is empty, so opening leaves the boot key empty until checkBootKey() sets
  // it below.
  model.open("小鹤");
  EXPECT_EQ(model.mapName(), "小鹤");
  ASSERT_EQ(model.alphaKeys().size(), 27u);
  std::string keys;
  for (int r = 0; r < Model::kKeyRows; ++r) keys += model.keyCell(r, Model::keyColumn);
  EXPECT_EQ(keys, "qwertyuiopasdfghjklzxcvbnm;");
  EXPECT_EQ(model.keyCell(row('v'), Model::shengColumn), "zh");
  EXPECT_EQ(model.keyCell(row('q'), Model::yunColumn), "iu");
  EXPECT_EQ(model.keyCell(row('q'), Model::shengColumn), "");
  // Row 27 is one past the last, as the rows run from 0 to 26.
  EXPECT_EQ(model.keyCell(27, Model::keyColumn), "");

  model.editKeyCell(row('v'), Model::shengColumn, "zh ch");  // one key, two initials
  model.editKeyCell(row('i'), Model::shengColumn, "");       // cleared
  // If this edit were taken for the other columns, the final "ei" of w would be lost; the check of
  // the saved finals would show it.
  model.editKeyCell(row('w'), Model::keyColumn, "x");        // the key column is not editable
  model.editKeyCell(-1, Model::yunColumn, "x");
  EXPECT_EQ(model.keyCell(row('v'), Model::shengColumn), "zh ch") << "cleaned only on save";
  EXPECT_EQ(model.checkBootKey("o"), "o");

  Model::SaveResult saved = model.save("o", "小鹤");
  ASSERT_EQ(saved.kind, Model::SaveResult::Kind::saved) << saved.error;
  EXPECT_TRUE(saved.closesSheet());
  EXPECT_EQ(tableOf("小鹤", "Sheng"), (SchemeTable{{"o", ""}, {"u", "sh"}, {"v", "zh|ch"}}))
      << "zh ch is saved as zh|ch, the cleared key goes, the boot key o loses its initial";
  EXPECT_EQ(tableOf("小鹤", "Yun"), (SchemeTable{{"q", "iu"}, {"w", "ei"}}));
  EXPECT_EQ(readBack("小鹤").at("Author"), PlistValue("someone")) << "other root keys survive";
  EXPECT_EQ(readBack("小鹤").at("Version"), PlistValue("2.0"));
  // Searching backwards from position 0 can match only at the very start, so this tests what the
  // file begins with.
  EXPECT_EQ(testing::readFile(file("小鹤")).rfind("<?xml", 0), 0u) << "an XML property list";
}

TEST_F(SchemeEditorModelTest, BootKey) {
  const struct {
    std::string entry;
    std::string shown;  // after an earlier "k"
  } cases[] = {{"o", "o"}, {"O", "O"}, {"", ""}, {"ab", "k"}, {"1", "k"}, {";", "k"}, {"中", "k"}, {" ", "k"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    // Sets a known key before each case: an accepted entry replaces "k", and a rejected one leaves
    // it showing.
    model.checkBootKey("k");
    EXPECT_EQ(model.checkBootKey(c.entry), c.shown);
    EXPECT_EQ(model.bootButton(), c.shown);
  }

  // The final on a is needed as well: with b it gives "ba", without which the save below could be
  // refused for typing no syllable.
  writeScheme("boot", {{"Version", "2.0"}, {"Sheng", dictOf({{"b", "b"}, {"e", ""}, {"o", ""}})}, {"Yun", dictOf({{"a", "a"}})}});
  model.reloadSelectedScheme("boot");
  EXPECT_EQ(model.bootButton(), "e") << "the first key with an empty value";
  // "ab" typed and saved at once is reverted to the boot key in use.
  ASSERT_TRUE(model.save("ab", "boot").closesSheet());
  // The empty entry of o is gone although it was in the file: save() drops the empty values and
  // writes back only the boot key, which is still e.
  EXPECT_EQ(tableOf("boot", "Sheng"), (SchemeTable{{"b", "b"}, {"e", ""}}));
}

TEST_F(SchemeEditorModelTest, SpecialCodes) {
  writeScheme("s", {{"Version", "2.0"}, {"Special", dictOf({{"oa", "a"}, {"ee", "e"}})}});
  model.open("s");
  ASSERT_EQ(model.specialRowCount(), 2);
  EXPECT_EQ(model.specialCell(0, Model::codeColumn), "ee") << "rows in code order";
  EXPECT_EQ(model.specialCell(1, Model::syllablesColumn), "a");

  // Row 0 is "ee" here, and "oa" belongs to row 1.
  EXPECT_EQ(model.editSpecialCell(0, Model::codeColumn, "oa"), Model::Edit::duplicateCode);
  EXPECT_EQ(model.specialCell(0, Model::syllablesColumn), "e") << "a refused code changes nothing";
  EXPECT_EQ(model.editSpecialCell(0, Model::codeColumn, "ee"), Model::Edit::unchanged) << "its own code";
  EXPECT_EQ(model.editSpecialCell(0, Model::codeColumn, ""), Model::Edit::unchanged);
  EXPECT_EQ(model.editSpecialCell(0, Model::codeColumn, "xe"), Model::Edit::changed);  // renamed, syllables kept
  // The codes are now "oa" and "xe", so the renamed row has moved from 0 to 1.
  EXPECT_EQ(model.specialCell(1, Model::codeColumn), "xe");
  EXPECT_EQ(model.specialCell(1, Model::syllablesColumn), "e");
  // A row that is not there adds its code with the syllables "pinyin", giving "oa", "xe" and "zz".
  EXPECT_EQ(model.editSpecialCell(5, Model::codeColumn, "zz"), Model::Edit::changed);  // no such row
  // Row 0 is "oa" by now, whose "a o" is saved as "a|o" further down.
  EXPECT_EQ(model.editSpecialCell(0, Model::syllablesColumn, "a o"), Model::Edit::changed);
  EXPECT_EQ(model.editSpecialCell(0, Model::syllablesColumn, ""), Model::Edit::unchanged);

  model.addSpecialRow();
  model.addSpecialRow();
  EXPECT_EQ(model.specialRowCount(), 4) << "the placeholder is one row";
  // With "code" sorted first, the rows are "code", "oa", "xe" and "zz". The last has to go before
  // the save, since its "pinyin" is dropped silently only under the code "code".
  model.deleteSpecialRows({3, 9});  // "zz" and a row that is not there
  ASSERT_TRUE(model.save("", "s").closesSheet());
  EXPECT_EQ(tableOf("s", "Special"), (SchemeTable{{"oa", "a|o"}, {"xe", "e"}}))
      << "the untouched placeholder is not written";

  // A placeholder whose syllables were edited is kept, and its code must
  // then be one the keys can type.
  model.addSpecialRow();
  EXPECT_EQ(model.specialCell(0, Model::codeColumn), "code");
  // With other syllables the entry no longer matches the placeholder pair, so save() keeps it and
  // its four-letter code is refused.
  model.editSpecialCell(0, Model::syllablesColumn, "ang");
  EXPECT_EQ(model.save("", "s").error, "特殊编码“code”不是一个或两个按键（字母或分号）。");
  // The refused save left the table as it was, so row 0 is still "code" and can be renamed.
  model.editSpecialCell(0, Model::codeColumn, "ah");
  ASSERT_TRUE(model.save("", "s").closesSheet());
  EXPECT_EQ(tableOf("s", "Special").at("ah"), "ang");
}

TEST_F(SchemeEditorModelTest, LegacyFilesAndOddTables) {
  // There is no table among these root keys, so the two texts become special codes and the number
  // is left out.
  writeScheme("old", {{"ea", "a"}, {"Version", "1.0"}, {"n", PlistValue(int64_t{3})}});
  model.open("old");
  EXPECT_EQ(model.specialRowCount(), 2) << "the whole root is the special table; non-texts are left out";
  // Its "Version" entry came along as a code no key types: named, then gone.
  EXPECT_EQ(model.save("", "old").error, "特殊编码“Version”不是一个或两个按键（字母或分号）。");
  // Codes sort by byte value, which puts the capital V before the small e.
  ASSERT_EQ(model.specialCell(0, Model::codeColumn), "Version");
  model.deleteSpecialRows({0});
  ASSERT_TRUE(model.save("", "old").closesSheet());
  // Saving turns the old flat layout into the one with three tables: empty ones are written for
  // the initials and finals, and the version reads "2.0".
  EXPECT_EQ(readBack("old"), (PlistDict{{"Version", "2.0"},
                                        {"Sheng", PlistDict{}},
                                        {"Yun", PlistDict{}},
                                        {"Special", dictOf({{"ea", "a"}})}}));

  // A "Sheng" that is not a table of texts shows nothing and is replaced on save.
  writeScheme("odd", {{"Version", "2.0"}, {"Sheng", PlistValue("zh")}, {"Yun", dictOf({{"q", "ai"}})}});
  // The malformed initials read as an empty table with no empty value in it, so the boot key is
  // empty until save() is given "o".
  model.reloadSelectedScheme("odd");
  EXPECT_EQ(model.keyCell(row('q'), Model::yunColumn), "ai");
  EXPECT_EQ(model.specialRowCount(), 0);
  ASSERT_TRUE(model.save("o", "odd").closesSheet());
  EXPECT_EQ(tableOf("odd", "Sheng"), (SchemeTable{{"o", ""}}));

  // A missing file is the default scheme under its name.
  model.reloadSelectedScheme("nowhere");
  EXPECT_EQ(model.mapName(), "nowhere");
  EXPECT_EQ(model.mapDict(), defaultScheme());
  EXPECT_EQ(model.bootButton(), "");
}

TEST_F(SchemeEditorModelTest, NamesAndSaving) {
  writeScheme("智能ABC", {{"Version", "2.0"}});
  writeScheme("小鹤_rev", {{"Version", "2.0"}});
  writeScheme("sub/自定义", {{"Version", "2.0"}});
  writeScheme("hints_rev/x", {{"Version", "2.0"}});
  testing::writeFile(fs::path(folder()) / "notes.txt", "x");
  // An empty name gives a file called just ".plist", which is listed under the empty name.
  writeScheme("", {});  // ".plist"
  model.open("智能ABC");
  // Bytes decide the order, so the Chinese name comes after the ASCII ones. The two paths
  // containing "_rev" and the text file are left out.
  EXPECT_EQ(model.spList(), (Names{"", "sub/自定义", "智能ABC"}));

  model.resetToNewScheme();
  EXPECT_EQ(model.mapName(), "new");
  EXPECT_EQ(model.mapDict(), defaultScheme());
  model.selectName("other");
  EXPECT_EQ(model.mapName(), "other");
  EXPECT_EQ(model.mapDict(), defaultScheme()) << "picking a name loads nothing";

  EXPECT_EQ(model.save("", "").kind, Model::SaveResult::Kind::noName);
  // The names climb out of the folder, are absolute, climb out by way of a subfolder, or contain a
  // line break.
  for (const std::string name : {"../x", "/tmp/x", "sub/../../x", "a\nb"}) {
    SCOPED_TRACE(name);
    Model::SaveResult refused = model.save("", name);
    EXPECT_EQ(refused.kind, Model::SaveResult::Kind::refusedName);
    EXPECT_FALSE(refused.closesSheet());
    EXPECT_EQ(refused.error.rfind("方案名称不可用（", 0), 0u) << refused.error;
  }
  // This is where "../x" would have landed, KeyMaps being directly below the scratch directory.
  EXPECT_FALSE(fs::exists(dir.path() / "x.plist"));

  // A scheme that types nothing is not saved: under the name in use the
  // input method would read it at its next start and type no double pinyin.
  Model::SaveResult empty = model.save("", "新/方案");
  EXPECT_EQ(empty.kind, Model::SaveResult::Kind::badValue);
  EXPECT_FALSE(empty.closesSheet());
  EXPECT_EQ(empty.error.rfind("这个方案没有映射任何音节", 0), 0u) << empty.error;
  EXPECT_FALSE(fs::exists(file("新/方案")));
  // The refused save changed nothing in memory, so this edit goes on from the default scheme, and
  // the initial stays for the saves below.
  model.editKeyCell(row('b'), Model::shengColumn, "b");
  EXPECT_EQ(model.save("", "新/方案").kind, Model::SaveResult::Kind::badValue) << "an initial alone types nothing";
  // Only the file changes. The model still holds its own scheme, with the initial b and no final.
  writeScheme("智能ABC", {{"Version", "2.0"}, {"Sheng", dictOf({{"b", "b"}})}, {"Yun", dictOf({{"a", "ai"}})}});
  const PlistDict inUse = readBack("智能ABC");
  // Stores an empty final, which save() removes, so the scheme still types nothing and the good
  // file of that name must survive.
  model.editKeyCell(row('a'), Model::yunColumn, "");
  EXPECT_EQ(model.save("", "智能ABC").kind, Model::SaveResult::Kind::badValue);
  EXPECT_EQ(readBack("智能ABC"), inUse) << "the file of that name is left as it was";

  // Now b and a together type "ba", which is enough for the save to go through.
  model.editKeyCell(row('a'), Model::yunColumn, "a");
  Model::SaveResult saved = model.save("", "新/方案");
  ASSERT_TRUE(saved.closesSheet()) << saved.error;
  EXPECT_EQ(saved.path, file("新/方案"));
  // The model was last reset to the default scheme, so what is written should be that scheme with
  // just the two edited tables exchanged.
  PlistDict written = defaultScheme();
  written["Sheng"] = dictOf({{"b", "b"}});
  written["Yun"] = dictOf({{"a", "a"}});
  EXPECT_EQ(readBack("新/方案"), written);

  // Nothing but the schemes: the writes left no temporary file.
  Names files;
  for (const auto& e : fs::recursive_directory_iterator(folder())) {
    if (e.is_regular_file()) files.push_back(fs::relative(e.path(), folder()));
  }
  // Directory iteration has no fixed order, so the list is sorted before it is compared.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (Names{".plist", "hints_rev/x.plist", "notes.txt", "sub/自定义.plist", "小鹤_rev.plist",
                          "新/方案.plist", "智能ABC.plist"}));
}

// Every value is checked against the syllable model before anything is
// written; the message names the bad value.
TEST_F(SchemeEditorModelTest, ValuesThatAreNotPinyinAreRefusedByName) {
  // An empty message marks a scheme that must be saved. The case with the code "code" carries "a"
  // and not "pinyin"; otherwise save() would drop it as the untouched placeholder and never check
  // the code.
  struct Case {
    const char* what;
    SchemeTable sheng, yun, special;
    std::string message;  // "" when the scheme is sound
  } cases[] = {
      {"sound", {{"v", "zh"}, {"i", "ch|c"}}, {{"o", "uo|o"}, {"v", "v|ui"}, {"t", "ve"}, {"r", "van"}}, {{"aa", "a"}, {"e", "e"}, {"jv", "ju|lve"}}, ""},
      {"io as a final", {}, {{"o", "io"}}, {}, "按键 o 的韵母“io”中，“io”不是拼音的韵母。"},
      {"one of several", {}, {{"s", "ong|iong|ion"}}, {}, "按键 s 的韵母“ong|iong|ion”中，“ion”不是拼音的韵母。"},
      {"an empty alternative", {{"v", "zh|"}}, {}, {}, "按键 v 的声母“zh|”中，“”不是拼音的声母。"},
      {"a final as an initial", {{"o", "o"}}, {}, {}, "按键 o 的声母“o”中，“o”不是拼音的声母。"},
      {"upper case", {{"v", "ZH"}}, {}, {}, "按键 v 的声母“ZH”中，“ZH”不是拼音的声母。"},
      {"a bare initial as a syllable", {}, {}, {{"aa", "zh"}}, "特殊编码 aa 的拼音“zh”中，“zh”不是一个拼音音节。"},
      {"no such syllable", {}, {}, {{"ea", "a|bia"}}, "特殊编码 ea 的拼音“a|bia”中，“bia”不是一个拼音音节。"},
      {"a long code", {}, {}, {{"code", "a"}}, "特殊编码“code”不是一个或两个按键（字母或分号）。"},
      {"a code of other keys", {}, {}, {{"a1", "a"}}, "特殊编码“a1”不是一个或两个按键（字母或分号）。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeScheme("方案", {{"Version", "2.0"}, {"Sheng", dictOf(c.sheng)}, {"Yun", dictOf(c.yun)},
                         {"Special", dictOf(c.special)}});
    const PlistDict before = readBack("方案");
    // A new model for each case starts without the edits or the boot key of the one before.
    Model checked(folder());
    checked.open("方案");
    const Model::SaveResult result = checked.save("", "方案");
    if (c.message.empty()) {
      EXPECT_EQ(result.kind, Model::SaveResult::Kind::saved) << result.error;
      continue;
    }
    EXPECT_EQ(result.kind, Model::SaveResult::Kind::badValue);
    EXPECT_FALSE(result.closesSheet());
    EXPECT_EQ(result.error, c.message);
    EXPECT_EQ(readBack("方案"), before) << "nothing written";
    // This holds because save() cleans and checks copies and stores them only after the checks
    // have passed.
    EXPECT_EQ(checked.mapDict(), before) << "the edit stays for the user to mend";
  }
  // A boot key replaces what its key carried, so that is not checked.
  writeScheme("方案", {{"Version", "2.0"}, {"Sheng", dictOf({{"o", "o"}})}, {"Yun", dictOf({{"a", "ai"}})}});
  // The initial "o" was refused in the table above. Here the boot key empties that entry before
  // the check, so the same value does no harm.
  Model boot(folder());
  boot.open("方案");
  EXPECT_EQ(boot.save("o", "方案").kind, Model::SaveResult::Kind::saved);
  EXPECT_EQ(tableOf("方案", "Sheng"), (SchemeTable{{"o", ""}}));
}

TEST_F(SchemeEditorModelTest, EveryShippedSchemeIsSound) {
  for (const std::string& name : zanvo::testing::shippedSchemeNames()) {
    SCOPED_TRACE(name);
    const PlistDict scheme = zanvo::testing::shippedScheme(name);
    const auto sheng = schemeTable(scheme, kShengKey), yun = schemeTable(scheme, kYunKey),
               special = schemeTable(scheme, kSpecialKey);
    // The test must stop here if a table is missing, because the optionals are dereferenced next.
    ASSERT_TRUE(sheng && yun && special);
    // Calls the check directly, without the cleaning of save(): a space in a shipped value would
    // not be turned into a bar first.
    EXPECT_EQ(schemeValueProblem(*sheng, *yun, *special), "");
  }
}

// The program puts a built-in scheme's file back when it differs: an edit
// saved under that name would be lost, so it is refused with a free name.
TEST_F(SchemeEditorModelTest, ABuiltInNameIsNotOverwritten) {
  const PlistDict shipped = {{"Version", "2.0"}, {"Sheng", dictOf({{"v", "zh"}})}, {"Yun", dictOf({{"s", "ong"}})}};
  writeScheme("自然码", shipped);
  writeScheme("自然码（我的）", shipped);  // an earlier edit
  // Hides the fixture's model, which was built without built-in names and would accept this save.
  Model model(folder(), {"自然码", "小鹤双拼"});
  model.open("自然码");
  model.editKeyCell(row('i'), Model::shengColumn, "ch");
  const Model::SaveResult refused = model.save("", "自然码");
  EXPECT_EQ(refused.kind, Model::SaveResult::Kind::builtInName);
  EXPECT_FALSE(refused.closesSheet());
  // The first candidate exists on disk, so the search goes on to number 2.
  EXPECT_EQ(refused.suggestedName, "自然码（我的2）") << "an earlier edit is not replaced";
  EXPECT_EQ(readBack("自然码"), shipped);

  // The refused save kept the edit in memory, so saving again under the offered name writes the
  // new "ch" together with the loaded "zh".
  const Model::SaveResult saved = model.save("", refused.suggestedName);
  ASSERT_EQ(saved.kind, Model::SaveResult::Kind::saved) << saved.error;
  EXPECT_EQ(tableOf("自然码（我的2）", "Sheng"), (SchemeTable{{"i", "ch"}, {"v", "zh"}}));
  EXPECT_EQ(model.freeNameFor("小鹤双拼"), "小鹤双拼（我的）");
  // Built-in names are compared whole, so the same name inside a subfolder is not one of them.
  EXPECT_EQ(model.save("", "sub/自然码").kind, Model::SaveResult::Kind::saved) << "only the shipped names";
}

TEST_F(SchemeEditorModelTest, AFailedWriteKeepsTheSheetOpen) {
  // This makes a directory called "x.plist". As it is not a regular file, save() does not try to
  // move it aside and goes on to the write.
  fs::create_directories(file("x"));  // a folder where the file would go
  // The two edits type "zhong"; without a syllable the save would end as badValue and never reach
  // the write.
  model.editKeyCell(row('v'), Model::shengColumn, "zh");
  model.editKeyCell(row('s'), Model::yunColumn, "ong");
  Model::SaveResult result = model.save("", "x");
  EXPECT_EQ(result.kind, Model::SaveResult::Kind::writeFailed);
  EXPECT_FALSE(result.closesSheet());
  EXPECT_EQ(result.error.rfind("方案保存失败: ", 0), 0u) << result.error;
}

// A scheme file that is there but holds no scheme opens as the default
// scheme with the reason; saving under its name keeps the old bytes beside.
TEST_F(SchemeEditorModelTest, AnUnreadableSchemeSaysWhyAndASaveKeepsItBeside) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  const std::string arrayRoot =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array><string>a</string></array></plist>\n";
  // The binary case needs its length of 12 spelled out, because its first byte is zero and would
  // end a plain literal at once. The cut-off case stops right after the "<" that opens the plist
  // tag.
  for (const Case& c : {Case{"empty", ""}, Case{"binary", std::string("\x00\xff\xfe\x13garbage\x00", 12)},
                        Case{"a list at the root", arrayRoot}, Case{"cut off", arrayRoot.substr(0, 40)}}) {
    SCOPED_TRACE(c.what);
    // The byte counts 0, 12, 102 and 40 all differ, so each case has its own name and its kept
    // file is not counted for another.
    const std::string name = std::string("坏") + std::to_string(c.bytes.size());
    testing::writeFile(file(name), c.bytes);
    model.open(name);
    EXPECT_EQ(model.mapDict(), defaultScheme());
    EXPECT_NE(model.loadProblem().find(file(name)), std::string::npos) << model.loadProblem();
    EXPECT_NE(model.loadProblem().find("方案文件"), std::string::npos) << model.loadProblem();

    // Opening fell back to the default scheme, so an initial and a final are added to give the
    // save a syllable to type.
    model.editKeyCell(row('v'), Model::shengColumn, "zh");
    model.editKeyCell(row('s'), Model::yunColumn, "ong");
    ASSERT_EQ(model.save("", name).kind, Model::SaveResult::Kind::saved);
    EXPECT_EQ(tableOf(name, "Sheng"), (SchemeTable{{"v", "zh"}}));
    std::vector<std::string> kept;
    for (const auto& entry : fs::directory_iterator(folder())) {
      const std::string n = entry.path().filename().string();
      // The kept file has the full old name followed by ".bad-" and more, so it is found by its
      // beginning.
      if (n.rfind(name + ".plist.bad-", 0) == 0) kept.push_back(entry.path().string());
    }
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(testing::readFile(kept[0]), c.bytes);
    // A new model is needed for the count, because collectSchemeNames() appends and the shared
    // model still lists names from earlier rounds.
    Model fresh{folder()};
    fresh.open(name);
    EXPECT_EQ(std::count(fresh.spList().begin(), fresh.spList().end(), name), 1) << "the kept file is no scheme";
  }
  // A sound file and a missing one have no problem.
  writeScheme("好", {{"Version", "2.0"}, {"Sheng", dictOf({{"v", "zh"}})}});
  model.open("好");
  // The shared model still held the problem of the last unreadable file, so an empty text shows
  // that loading cleared it.
  EXPECT_EQ(model.loadProblem(), "");
  model.loadScheme("没有这个");
  EXPECT_EQ(model.loadProblem(), "");
  EXPECT_EQ(model.mapDict(), defaultScheme());
}

}  // namespace
}  // namespace zanvo::tables
