// F2D: full-pinyin syllables to the keys a user types for them with the
// active double-pinyin scheme, so that names entered by other means (the
// contacts import) are stored under the code the user will type.
//
// The scheme (format: double_pinyin_scheme.h) is read once, when the
// converter is made: the document folder's "KeyMaps/" + inputPlanName +
// ".plist", or the resource "fullSpell.plist" while full-pinyin input
// (quanPin) or disableDatabase is on. A missing or unreadable file, or a
// table that is not a dictionary of texts, gives empty tables, and every
// syllable then keeps its full spelling. Later changes of the settings or of
// the file are not seen by an existing converter.
//
// Reverse tables: specialR maps a whole "Special" value to its code (a value
// "a|b" is one key, not two); shengR and yunR map every "|"-separated part
// of a "Sheng" or "Yun" value (empty parts included) to its key, so the boot
// key, whose "Sheng" value is empty, sits under the empty initial. Where
// several keys carry one spelling, the key last in the table's order wins.
//
// syllableCode(s):
//   1. s holds a decimal digit: the empty code;
//   2. specialR has s exactly (not lower-cased): that code;
//   3. convert(s) gives (initial, final) of s lower-cased, the initial being
//      zh, ch or sh, else one of b p m f d t n l g k h j q x r z c s w y,
//      else empty; when shengR has the initial and yunR the final: their two
//      keys;
//   4. else s itself, unchanged.
//
// Thread-safety: one thread at a time; no locks.
#ifndef ZANVO_TABLES_F2D_H_
#define ZANVO_TABLES_F2D_H_

#include <string>
#include <string_view>
#include <utility>

#include "config/app_config_manager.h"
#include "engine/utils/plist_value.h"
#include "tables/double_pinyin_scheme.h"

namespace zanvo::tables {

class F2D {
 public:
  static constexpr const char* kFullSpellResource = "fullSpell.plist";

  // Reads disableDatabase, quanPin and inputPlanName from `config` now.
  explicit F2D(AppConfigManager& config);
  // From a scheme as readSchemeFile gives it.
  explicit F2D(const PlistDict& scheme);

  std::pair<std::string, std::string> convert(std::string_view syllable) const;
  std::string syllableCode(std::string_view syllable) const;

  // The scheme the settings choose, by the rules above.
  static PlistDict loadActiveScheme(AppConfigManager& config);
  static PlistDict loadFullSpellScheme();

  const SchemeTable& special() const { return special_; }
  const SchemeTable& sheng() const { return sheng_; }
  const SchemeTable& yun() const { return yun_; }
  const SchemeTable& specialR() const { return specialR_; }
  const SchemeTable& shengR() const { return shengR_; }
  const SchemeTable& yunR() const { return yunR_; }

 private:
  void takeTables(const PlistDict& scheme);

  SchemeTable special_;
  SchemeTable sheng_;
  SchemeTable yun_;
  SchemeTable specialR_;
  SchemeTable shengR_;
  SchemeTable yunR_;
};

}  // namespace zanvo::tables

#endif  // ZANVO_TABLES_F2D_H_
