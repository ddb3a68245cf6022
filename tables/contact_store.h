// ContactStore: where the contacts import reads the user's contacts from.
// A contact is its family name, its given name and its phone numbers in
// their order, each as stored.
//
// Thread-safety: an implementation states its own.
#ifndef ZANVO_TABLES_CONTACT_STORE_H_
#define ZANVO_TABLES_CONTACT_STORE_H_

#include <functional>
#include <string>
#include <vector>

namespace zanvo::tables {

struct Contact {
  std::string familyName;
  std::string givenName;
  std::vector<std::string> phoneNumbers;
  bool operator==(const Contact&) const = default;
};

class ContactStore {
 public:
  enum class Authorization { notDetermined, restricted, denied, authorized };

  virtual ~ContactStore() = default;

  virtual Authorization authorizationStatus() const = 0;
  // Asks for access; answers whether it is granted now. An answer that
  // comes later is seen by the next authorizationStatus().
  virtual bool requestAccess() = 0;
  // Calls `each` for every contact; false when reading failed part of the
  // way (the contacts delivered until then stand).
  virtual bool enumerateContacts(const std::function<void(const Contact&)>& each) = 0;
};

}  // namespace zanvo::tables

#endif  // ZANVO_TABLES_CONTACT_STORE_H_
