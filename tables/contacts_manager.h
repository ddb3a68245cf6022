// ContactsManager: the user's contacts as custom phrases. For every distinct
// name (family name followed directly by the given name) whose contact has
// a phone number, two rows flagged isContact, both under the name's code
// lower-cased:
//   the name                          weight 1.0
//   the contact's first phone number  weight 2.0, as stored
// A later contact of the same name replaces the number and keeps the place;
// a contact without a number or without a name gives no row.
//
// The code of a name: its pinyin syllables (surname readings first: a name
// that begins with a surname of familyNameConvertDic is read with that
// surname replaced, the longest surname tried first, so 单于 before 单;
// then ICU's Han-Latin without tone marks, split at every space), each
// coded by F2D::syllableCode and joined. A transliteration that fails gives
// the one syllable "Error".
//
// Access: `granted` is read from the store when the manager is made; when
// importContacts() finds it false it asks the store once more.
//
// The converter is made from the settings at the first nameCode() and kept.
//
// Thread-safety: one thread at a time.
#ifndef ZANVO_TABLES_CONTACTS_MANAGER_H_
#define ZANVO_TABLES_CONTACTS_MANAGER_H_

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/app_config_manager.h"
#include "tables/code_table_record.h"
#include "tables/contact_store.h"
#include "tables/f2d.h"
#include "tables/transliterator.h"

namespace zanvo::tables {

class ContactsManager {
 public:
  // The import chooser's informative text, with and without access.
  static constexpr std::string_view kGrantedText = "重复导入联系人将覆盖上次导入的联系人内容，但其他词条不受影响。";
  static constexpr std::string_view kNoAccessText =
      "导入联系人需要先选择通讯录导出的 vCard（.vcf）文件，否则导入内容为空。";
  static constexpr double kNameWeight = 1.0;
  static constexpr double kPhoneWeight = 2.0;

  // The 36 surnames and the character(s) that carry their surname reading,
  // longest surname first.
  static const std::vector<std::pair<std::string, std::string>>& familyNameConvertDic();

  ContactsManager(std::unique_ptr<ContactStore> store, AppConfigManager& config);

  bool granted() const { return granted_; }
  ContactStore& store() { return *store_; }

  F2D& f2d();
  std::vector<std::string> pinyinSyllables(std::string_view name) const;
  // Not yet lower-cased.
  std::string nameCode(std::string_view name);
  std::vector<CodeTable> importContacts();

 private:
  std::unique_ptr<ContactStore> store_;
  AppConfigManager& config_;
  bool granted_ = false;
  Transliterator transliterator_;
  std::unique_ptr<F2D> f2d_;
};

}  // namespace zanvo::tables

#endif  // ZANVO_TABLES_CONTACTS_MANAGER_H_
