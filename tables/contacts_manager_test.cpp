#include "tables/contacts_manager.h"

#include <QSettings>
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/setting_config_manager.h"
#include "platform/in_process_command_bus.h"
#include "tables/model_manager.h"
#include "tables/phrase_importer.h"
#include "tables/tables_test_support.h"
#include "tables/vcard_contact_store.h"

namespace zanvo::tables {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using Strings = std::vector<std::string>;

const fs::path kFixture = fs::path(ZANVO_SOURCE_DIR) / "tables/testdata/contacts.vcf";

PlistValue table(std::initializer_list<std::pair<const std::string, PlistValue>> entries) {
  return PlistValue(PlistDict(entries));
}

// Keys for zh, ang, s, an and the syllables of 曾国藩 (zeng guo fan).
PlistDict testScheme() {
  return PlistDict{
      {"Version", "2.0"},
      {"Sheng", table({{"v", "zh"}, {"s", "s"}, {"z", "z"}, {"g", "g"}, {"f", "f"}})},
      {"Yun", table({{"h", "ang"}, {"j", "an"}, {"e", "eng"}, {"o", "uo"}})},
  };
}

std::string describe(const Contact& c) {
  std::string out = c.familyName + "/" + c.givenName;
  for (const auto& n : c.phoneNumbers) out += "/" + n;
  return out;
}

Strings describeAll(const std::vector<Contact>& contacts) {
  Strings out;
  for (const Contact& c : contacts) out.push_back(describe(c));
  return out;
}

std::string rowText(const CodeTable& r) {
  return r.code + "|" + r.table + "|" + std::to_string(static_cast<int>(r.weight)) + (r.isContact ? "|contact" : "");
}

TEST(VCard, TheFixture) {
  const std::vector<Contact> contacts = VCardContactStore::parse(testing::readFile(kFixture));
  EXPECT_THAT(describeAll(contacts),
              ElementsAre("张/三/+86 138 00138000/010-12345678", "曾/国藩/13900000000", "李/四",
                          "Smith/John/+1-555-0100"));
}

TEST(VCard, Cases) {
  struct Case {
    const char* name;
    std::string card;
    Strings contacts;
  };
  const std::string gbZhang = "=D5=C5";  // 张 in GB2312
  const std::vector<Case> cases = {
      {"3.0 escapes", "BEGIN:VCARD\nVERSION:3.0\nN:O\\,Brien;Ann\\;Marie\\\\x;;;\nTEL:1\nEND:VCARD\n",
       {"O,Brien/Ann;Marie\\x/1"}},
      {"2.1 keeps \\, as it is", "BEGIN:VCARD\nVERSION:2.1\nN:A\\,B;C\\;D\nTEL:1\nEND:VCARD\n", {"A\\,B/C;D/1"}},
      {"quoted-printable with a charset",
       "BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=GB2312;ENCODING=QUOTED-PRINTABLE:" + gbZhang + ";=C8=FD\nTEL:1\nEND:VCARD\n",
       {"张/三/1"}},
      {"the bare 2.1 parameter", "BEGIN:VCARD\nVERSION:2.1\nN;QUOTED-PRINTABLE;CHARSET=UTF-8:=E5=BC=A0;\nTEL:2\nEND:VCARD\n",
       {"张//2"}},
      {"8-bit GB18030 without a charset", "BEGIN:VCARD\nVERSION:2.1\nN:\xD5\xC5;\xC8\xFD\nTEL:3\nEND:VCARD\n", {"张/三/3"}},
      {"FN when N is empty", "BEGIN:VCARD\nVERSION:3.0\nN:;;;;\nFN:单于平\nTEL:4\nEND:VCARD\n", {"单于平//4"}},
      {"FN when N is missing", "BEGIN:VCARD\nVERSION:3.0\nFN:王五\nTEL:5\nEND:VCARD\n", {"王五//5"}},
      {"groups, lower case, quoted parameters",
       "begin:vcard\nversion:3.0\nn:赵;六\nitem1.tel;type=\"cell,voice\":6\nEND:VCARD\n", {"赵/六/6"}},
      {"an empty TEL is no number", "BEGIN:VCARD\nVERSION:3.0\nN:钱;七\nTEL:\nTEL:7\nEND:VCARD\n", {"钱/七/7"}},
      {"a folded name and TAB folding", "BEGIN:VCARD\nVERSION:3.0\nN:欧阳;\n\t修\nTEL:8\nEND:VCARD\n", {"欧阳/修/8"}},
      {"a base64 photo is skipped",
       "BEGIN:VCARD\nVERSION:2.1\nN:孙;八\nPHOTO;ENCODING=BASE64;JPEG:/9j/4AAQ\n SkZJRgAB\n\nTEL:9\nEND:VCARD\n",
       {"孙/八/9"}},
      {"a nested card is no contact",
       "BEGIN:VCARD\nVERSION:2.1\nN:周;九\nAGENT:\nBEGIN:VCARD\nN:吴;十\nTEL:99\nEND:VCARD\nTEL:10\nEND:VCARD\n",
       {"周/九/10"}},
      {"a byte-order mark and CR endings", "\xEF\xBB\xBF" "BEGIN:VCARD\rVERSION:3.0\rN:郑;一\rTEL:11\rEND:VCARD\r",
       {"郑/一/11"}},
      {"lines outside cards", "junk\nN:x;y\nBEGIN:VCARD\nN:冯;二\nEND:VCARD\n", {"冯/二"}},
      {"an unfinished card", "BEGIN:VCARD\nN:陈;三\nTEL:1\n", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(describeAll(VCardContactStore::parse(c.card)), c.contacts) << c.name;
  }
}

TEST(VCard, AccessFollowsTheChosenFile) {
  testing::ScratchDir dir;
  testing::writeFile(dir.file("book.vcf"), "BEGIN:VCARD\nEND:VCARD\n");
  testing::writeFile(dir.file("book.txt"), "BEGIN:VCARD\nEND:VCARD\n");
  fs::create_directories(dir.file("folder.vcf"));
  using A = ContactStore::Authorization;
  EXPECT_EQ(VCardContactStore("").authorizationStatus(), A::notDetermined);
  EXPECT_EQ(VCardContactStore(dir.file("book.vcf")).authorizationStatus(), A::authorized);
  EXPECT_EQ(VCardContactStore(dir.file("book.txt")).authorizationStatus(), A::denied);
  EXPECT_EQ(VCardContactStore(dir.file("gone.vcf")).authorizationStatus(), A::denied);
  EXPECT_EQ(VCardContactStore(dir.file("folder.vcf")).authorizationStatus(), A::denied);

  QSettings settings(QString::fromStdString(dir.file("settings.ini")), QSettings::IniFormat);
  EXPECT_EQ(VCardContactStore::fromSettings(settings).path(), "");
  VCardContactStore::setChosenFile(settings, dir.file("book.vcf"));
  settings.sync();
  QSettings again(QString::fromStdString(dir.file("settings.ini")), QSettings::IniFormat);
  EXPECT_EQ(VCardContactStore::fromSettings(again).path(), dir.file("book.vcf"));
}

TEST(Transliterator, NamesToPlainPinyin) {
  Transliterator t;
  ASSERT_TRUE(t.isValid());
  EXPECT_EQ(t.mandarinToLatin("张三"), "zhāng sān");
  EXPECT_EQ(Transliterator::stripDiacritics("zhāng sān lǜ"), "zhang san lu");
  EXPECT_EQ(Transliterator::stripDiacritics("Ångström café"), "Angstrom cafe");
  EXPECT_EQ(t.mandarinToLatin("SmithJohn"), "SmithJohn");
}

// A store of contacts given in code.
class ListedStore : public ContactStore {
 public:
  ListedStore(std::vector<Contact> contacts, bool authorized) : contacts_(std::move(contacts)), authorized_(authorized) {}
  Authorization authorizationStatus() const override {
    return authorized_ ? Authorization::authorized : Authorization::denied;
  }
  bool requestAccess() override {
    ++requests;
    return authorized_;
  }
  bool enumerateContacts(const std::function<void(const Contact&)>& each) override {
    for (const Contact& c : contacts_) each(c);
    return true;
  }
  int requests = 0;

 private:
  std::vector<Contact> contacts_;
  bool authorized_;
};

class ContactsTest : public ::testing::Test {
 protected:
  ContactsTest() {
    const fs::path keyMaps = fs::path(paths.documentsDir) / "赞沃输入法" / "KeyMaps";
    fs::create_directories(keyMaps);
    getPlistTool()->writePlist(keyMaps / "测试.plist", PlistValue(testScheme()));
    config.setInputPlanName("测试");
    config.setQuanPin(false);
  }
  ContactsManager managerOf(const fs::path& vcf) {
    return ContactsManager(std::make_unique<VCardContactStore>(vcf.string()), config);
  }

  testing::ScratchDir dir;
  PlatformPaths paths{dir.file("data"), dir.file("Documents")};
  InProcessCommandBus bus;
  setting::ConfigManager config{paths, bus};
};

TEST_F(ContactsTest, RowsFromTheFixture) {
  ContactsManager contacts = managerOf(kFixture);
  EXPECT_TRUE(contacts.granted());
  Strings rows;
  for (const CodeTable& r : contacts.importContacts()) rows.push_back(rowText(r));
  EXPECT_THAT(rows, ElementsAre(
                        // zh ang s an: four keys; the first number only.
                        "vhsj|张三|1|contact", "vhsj|+86 138 00138000|2|contact",
                        // 曾 reads zeng through 增.
                        "zegofj|曾国藩|1|contact", "zegofj|13900000000|2|contact",
                        // Latin letters stay one syllable, lower-cased; 李四 has no phone.
                        "smithjohn|SmithJohn|1|contact", "smithjohn|+1-555-0100|2|contact"));
}

TEST_F(ContactsTest, Syllables) {
  ContactsManager contacts = managerOf(kFixture);
  struct Case {
    const char* name;
    Strings syllables;
  };
  const std::vector<Case> cases = {
      {"张三", {"zhang", "san"}},      {"曾国藩", {"zeng", "guo", "fan"}}, {"单于平", {"chan", "yu", "ping"}},
      {"单平", {"shan", "ping"}},      {"万俟卨", {"mo", "qi", "xie"}},    {"仇", {"qiu"}},
      {"卡尔", {"qia", "er"}},         {"SmithJohn", {"SmithJohn"}},       {"", {""}},
      {"中行明", {"zhong", "hang", "ming"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(contacts.pinyinSyllables(c.name), c.syllables) << c.name;
  }
  EXPECT_EQ(contacts.nameCode("王小明2"), "wangxiao") << "a syllable with a digit adds nothing";
}

TEST_F(ContactsTest, SameNameKeepsTheLastNumber) {
  ContactsManager contacts(std::make_unique<ListedStore>(
                               std::vector<Contact>{{"张", "三", {"111", "112"}},
                                                    {"李", "四", {}},
                                                    {"张", "三", {"222"}},
                                                    {"", "", {"333"}}},
                               true),
                           config);
  Strings rows;
  for (const CodeTable& r : contacts.importContacts()) rows.push_back(rowText(r));
  EXPECT_THAT(rows, ElementsAre("vhsj|张三|1|contact", "vhsj|222|2|contact"));
}

TEST_F(ContactsTest, WithoutAccessNothingIsRead) {
  auto store = std::make_unique<ListedStore>(std::vector<Contact>{{"张", "三", {"1"}}}, false);
  ListedStore* seen = store.get();
  ContactsManager contacts(std::move(store), config);
  EXPECT_FALSE(contacts.granted());
  EXPECT_TRUE(contacts.importContacts().empty());
  EXPECT_EQ(seen->requests, 1);

  ContactsManager none = managerOf("");
  EXPECT_FALSE(none.granted());
  EXPECT_TRUE(none.importContacts().empty());
}

TEST_F(ContactsTest, FullPinyinKeepsTheSpelling) {
  config.setQuanPin(true);
  ContactsManager contacts = managerOf(kFixture);
  EXPECT_EQ(contacts.nameCode("张三"), "zhangsan");
}

// The pane's windows, recorded.
class RecordingUi : public PhraseImportUi {
 public:
  void presentProgress() override { events.push_back("present"); }
  void setProgress(double f) override { events.push_back("progress " + std::to_string(f)); }
  void dismissProgress() override { events.push_back("dismiss"); }
  void installRows(std::vector<CodeTable> rows) override {
    events.push_back("install " + std::to_string(rows.size()));
    installed = std::move(rows);
  }
  void showFileError() override { events.push_back("file error"); }
  void showFormatError(size_t number, const std::string& line) override {
    events.push_back("format error " + std::to_string(number) + " " + line);
  }
  void showExported(const std::string&) override { events.push_back("exported"); }
  void showStoreFailure(PhraseStoreFailure) override { events.push_back("store failed"); }

  Strings events;
  std::vector<CodeTable> installed;
};

TEST_F(ContactsTest, ASecondImportReplacesOnlyTheContactRows) {
  ModelManager manager(paths.dataFolder(), config.sender());
  manager.open();
  CodeTable own;
  own.code = "wo";
  own.table = "我的词";
  manager.insertCode(own);
  InlineMainThread main;
  RecordingUi ui;
  PhraseImporter importer(manager, ui, main, [](std::function<void()> job) { job(); });

  for (int round = 0; round < 2; ++round) {
    ContactsManager contacts = managerOf(kFixture);
    ASSERT_TRUE(importer.importContacts(contacts));
  }
  Strings rows;
  for (const CodeTable& r : manager.allCodes()) rows.push_back(rowText(r));
  EXPECT_THAT(rows, ElementsAre("wo|我的词|0", "vhsj|张三|1|contact",
                                "vhsj|+86 138 00138000|2|contact", "zegofj|曾国藩|1|contact",
                                "zegofj|13900000000|2|contact", "smithjohn|SmithJohn|1|contact",
                                "smithjohn|+1-555-0100|2|contact"));
  EXPECT_EQ(ui.installed.size(), 7u);

  // Contacts without any number leave the earlier contacts rows.
  testing::writeFile(dir.file("none.vcf"), "BEGIN:VCARD\nVERSION:3.0\nN:李;四\nEND:VCARD\n");
  ContactsManager noNumbers = managerOf(dir.file("none.vcf"));
  bus.clearPosted();
  EXPECT_FALSE(importer.importContacts(noNumbers));
  EXPECT_TRUE(bus.posted().empty()) << "nothing deleted or written";
  EXPECT_EQ(manager.allCodes().size(), 7u);
}

}  // namespace
}  // namespace zanvo::tables
