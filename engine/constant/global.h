// The engine's static constants: database file names and assist-code modes.
#ifndef ZANVO_ENGINE_CONSTANT_GLOBAL_H_
#define ZANVO_ENGINE_CONSTANT_GLOBAL_H_

#include <cstdint>
#include <string_view>

namespace zanvo {

struct Global {
  // Opened by nothing; kept for the names' sake.
  static constexpr std::string_view kTransitionDBName = "transition_v2.mdb";
  static constexpr std::string_view kEmissionDBName = "emission_v2.db";

  static constexpr std::string_view kEnglishDBName = "english.db";
  static constexpr std::string_view kEmojiDBName = "emoji.db";
  static constexpr std::string_view kSmartHintDBName = "smartHint.db";
  static constexpr std::string_view kSuperJPDBName = "superJP.db";
  static constexpr std::string_view kAssistDBName = "assist.database";
  static constexpr std::string_view kCodeTableDBName = "mainCodeTable.database";
  static constexpr std::string_view kUserDBName = "user.db";
  static constexpr std::string_view kCustomCodeTableDBName = "custom.db";
  static constexpr std::string_view kThinkDBName = "think.db";
  static constexpr std::string_view kExtendedDBName = "extended.db";
  static constexpr std::string_view kKeysDBName = "keys.db";

  // Values of the assistMode setting: which character of a candidate the
  // assist code must match. Any value other than 1 and 2 means any character.
  static constexpr int32_t kAssistModeAny = 0;
  static constexpr int32_t kAssistModeFist = 1;
  static constexpr int32_t kAssistModeLast = 2;
};

}  // namespace zanvo

#endif  // ZANVO_ENGINE_CONSTANT_GLOBAL_H_
