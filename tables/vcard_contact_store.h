// VCardContactStore: the contacts of a vCard file (".vcf") that the user
// exported from an address book and chose in the settings program. Access is
// granted while the chosen path names a readable regular file ending in
// ".vcf"; no file chosen is "not determined", any other path is "denied".
// The choice lives in the program's QSettings under kSettingsKey.
//
// Reading (vCard 2.1, 3.0 and 4.0, any mix in one file):
//   - lines end with CR LF, LF or CR; a line that begins with a space or a
//     TAB continues the one before (folding); a QUOTED-PRINTABLE value that
//     ends in "=" continues on the next line (soft line break);
//   - "group.NAME;param;KEY=value:VALUE", names and keys in any case,
//     quoted parameter values may hold ":" and ";";
//   - ENCODING=QUOTED-PRINTABLE (or the bare 2.1 parameter) is decoded, then
//     CHARSET converts the bytes (UTF-8 when absent; bytes that are no UTF-8
//     go through TextDecoder); BASE64 values are not texts and are skipped;
//   - backslash escapes: "\\", "\;", "\,", "\n" and "\N" (2.1: only "\\"
//     and "\;");
//   - the family and given names are the first two components of N; when
//     both are empty (or N is missing), FN is the family name;
//   - TEL lines give the phone numbers, in order, as stored; a "tel:" URI
//     (4.0) gives the number after it; an empty TEL is no number.
// Cards nested in a card (2.1 AGENT) are not contacts of their own.
//
// Thread-safety: an instance belongs to one thread at a time; the parser is
// stateless.
#ifndef ZANVO_TABLES_VCARD_CONTACT_STORE_H_
#define ZANVO_TABLES_VCARD_CONTACT_STORE_H_

#include <string>
#include <string_view>
#include <vector>

#include "tables/contact_store.h"

class QSettings;

namespace zanvo::tables {

class VCardContactStore final : public ContactStore {
 public:
  static constexpr const char* kSettingsKey = "Contacts/VCardFile";

  explicit VCardContactStore(std::string path) : path_(std::move(path)) {}

  // The store of the file chosen in `settings` (none chosen: empty path).
  static VCardContactStore fromSettings(const QSettings& settings);
  static void setChosenFile(QSettings& settings, const std::string& path);

  const std::string& path() const { return path_; }

  Authorization authorizationStatus() const override;
  // Nothing to ask: access follows the chosen file.
  bool requestAccess() override;
  bool enumerateContacts(const std::function<void(const Contact&)>& each) override;

  static std::vector<Contact> parse(std::string_view bytes);

 private:
  std::string path_;
};

}  // namespace zanvo::tables

#endif  // ZANVO_TABLES_VCARD_CONTACT_STORE_H_
