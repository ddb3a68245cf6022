#include "tables/contacts_manager.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <map>

namespace zanvo::tables {
namespace {

std::string lowerCased(std::string_view text) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

size_t codePoints(std::string_view text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

}  // namespace

const std::vector<std::pair<std::string, std::string>>& ContactsManager::familyNameConvertDic() {
  static const auto table = [] {
    std::vector<std::pair<std::string, std::string>> pairs = {
        {"秘", "必"}, {"阚", "看"}, {"覃", "秦"}, {"薄", "博"},     {"缪", "庙"},     {"仇", "球"},
        {"卜", "补"}, {"万俟", "莫奇"}, {"任", "人"}, {"重", "虫"}, {"粘", "年"},     {"单", "善"},
        {"种", "虫"}, {"区", "欧"}, {"召", "绍"}, {"单于", "缠于"}, {"朴", "嫖"},     {"折", "蛇"},
        {"都", "嘟"}, {"繁", "婆"}, {"沈", "审"}, {"盖", "哿"},     {"戚", "器"},     {"颉", "鞋"},
        {"句", "勾"}, {"卡", "\u9160"}, {"解", "谢"}, {"炅", "贵"}, {"乾", "钱"},     {"员", "运"},
        {"圈", "眷"}, {"曾", "增"}, {"查", "渣"}, {"翟", "宅"},     {"祭", "债"},     {"中行", "中航"},
    };
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto& a, const auto& b) { return codePoints(a.first) > codePoints(b.first); });
    return pairs;
  }();
  return table;
}

ContactsManager::ContactsManager(std::unique_ptr<ContactStore> store, AppConfigManager& config)
    : store_(std::move(store)), config_(config) {
  granted_ = store_->authorizationStatus() == ContactStore::Authorization::authorized;
}

F2D& ContactsManager::f2d() {
  if (!f2d_) f2d_ = std::make_unique<F2D>(config_);
  return *f2d_;
}

std::vector<std::string> ContactsManager::pinyinSyllables(std::string_view name) const {
  std::string working(name);
  for (const auto& [surname, replacement] : familyNameConvertDic()) {
    if (name.starts_with(surname)) {
      working = replacement + std::string(name.substr(surname.size()));
      break;
    }
  }
  const auto latin = transliterator_.mandarinToLatin(working);
  if (!latin) return {"Error"};
  const auto plain = Transliterator::stripDiacritics(*latin);
  if (!plain) return {"Error"};
  std::vector<std::string> syllables;
  size_t start = 0;
  for (size_t space = plain->find(' '); space != std::string::npos; space = plain->find(' ', start)) {
    syllables.push_back(plain->substr(start, space - start));
    start = space + 1;
  }
  syllables.push_back(plain->substr(start));
  return syllables;
}

std::string ContactsManager::nameCode(std::string_view name) {
  F2D& converter = f2d();
  std::string code;
  for (const std::string& syllable : pinyinSyllables(name)) code += converter.syllableCode(syllable);
  return code;
}

std::vector<CodeTable> ContactsManager::importContacts() {
  if (!granted_) granted_ = store_->requestAccess();
  if (!granted_) return {};

  // Name -> number, in the order the names first appear.
  std::vector<std::pair<std::string, std::string>> numbers;
  std::map<std::string, size_t> position;
  // A failed read keeps what was delivered before it.
  store_->enumerateContacts([&](const Contact& contact) {
    if (contact.phoneNumbers.empty()) return;
    std::string name = contact.familyName + contact.givenName;
    if (name.empty()) return;
    const std::string& number = contact.phoneNumbers.front();
    if (auto at = position.find(name); at != position.end()) {
      numbers[at->second].second = number;
    } else {
      position.emplace(name, numbers.size());
      numbers.emplace_back(std::move(name), number);
    }
  });

  std::vector<CodeTable> rows;
  for (const auto& [name, number] : numbers) {
    const std::string code = lowerCased(nameCode(name));
    CodeTable nameRow;
    nameRow.isContact = true;
    nameRow.code = code;
    nameRow.table = name;
    nameRow.weight = kNameWeight;
    CodeTable phoneRow = nameRow;
    phoneRow.table = number;
    phoneRow.weight = kPhoneWeight;
    rows.push_back(std::move(nameRow));
    rows.push_back(std::move(phoneRow));
  }
  return rows;
}

}  // namespace zanvo::tables
