// ConfigKeys: the closed set of 198 configuration names. Each key's text is
// its own name, letter for letter ("S2T", "SJRQXQ", "MaskKey_iOS").
//
// 129 keys are persisted: each is bound to one typed property of
// BaseConfigManager and stored under its name in "config.plist". The list
// below is that binding, in the order every load and save walks it:
//   X(key, property, Setter suffix, type, default expression)
// A property's name is its key's name in other letter case, except
// "CandidateHideNumber", whose property is candidateBarHideNumber.
//
// The other 69 names are declared and never stored.
#ifndef ZANVO_CONFIG_CONFIG_KEYS_H_
#define ZANVO_CONFIG_CONFIG_KEYS_H_

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace zanvo {

// The value types of persisted settings. StringMap is a dictionary from
// string to string.
enum class ConfigType { Bool, Int32, Int64, String, StringMap };

// clang-format off
#define ZANVO_PERSISTED_CONFIG_KEYS(X) \
  X(InputPlanName, inputPlanName, InputPlanName, String, "智能ABC") \
  X(AssistPlanName, assistPlanName, AssistPlanName, String, "不使用辅码") \
  X(CodeTableName, codeTableName, CodeTableName, String, "不使用主码表") \
  X(AssistCodePlanVersion, assistCodePlanVersion, AssistCodePlanVersion, Int32, -1) \
  X(CodeTableVersion, codeTableVersion, CodeTableVersion, Int32, -1) \
  X(An2ang, an2ang, An2ang, Bool, false) \
  X(En2eng, en2eng, En2eng, Bool, false) \
  X(In2ing, in2ing, In2ing, Bool, false) \
  X(Z2zh, z2zh, Z2zh, Bool, false) \
  X(C2ch, c2ch, C2ch, Bool, false) \
  X(S2sh, s2sh, S2sh, Bool, false) \
  X(R2l, r2l, R2l, Bool, false) \
  X(F2h, f2h, F2h, Bool, false) \
  X(L2n, l2n, L2n, Bool, false) \
  X(QuanPin, quanPin, QuanPin, Bool, true) \
  X(DisableDatabase, disableDatabase, DisableDatabase, Bool, false) \
  X(ExtraCode, extraCode, ExtraCode, String, "") \
  X(KeyboardShortcutStorage, keyboardShortcutStorage, KeyboardShortcutStorage, StringMap, {}) \
  X(NoNeedAccess, noNeedAccess, NoNeedAccess, Bool, false) \
  X(FourCode, fourCode, FourCode, Int32, 0) \
  X(MixEnglishInput, mixEnglishInput, MixEnglishInput, Bool, true) \
  X(RevealCode, revealCode, RevealCode, Bool, false) \
  X(CustomCodeTableVersion, customCodeTableVersion, CustomCodeTableVersion, Int32, -1) \
  X(S2T, s2t, S2t, Bool, false) \
  X(StopTextReplacement, stopTextReplacement, StopTextReplacement, Bool, false) \
  X(BufferDisplayMode, bufferDisplayMode, BufferDisplayMode, Int32, 0) \
  X(UserDict, userDict, UserDict, Bool, true) \
  X(LockUpperCase, lockUpperCase, LockUpperCase, Bool, false) \
  X(Thinking, thinking, Thinking, Bool, false) \
  X(MoveBack, moveBack, MoveBack, Bool, true) \
  X(AutoBlank, autoBlank, AutoBlank, Bool, false) \
  X(JdPage, jdPage, JdPage, Bool, true) \
  X(KhPage, khPage, KhPage, Bool, true) \
  X(DjPage, djPage, DjPage, Bool, false) \
  X(VerticalCandidates, verticalCandidates, VerticalCandidates, Bool, false) \
  X(ShiftSwitchMode, shiftSwitchMode, ShiftSwitchMode, Bool, true) \
  X(FontSize, fontSize, FontSize, Int32, 16) \
  X(PuncStyle, puncStyle, PuncStyle, Int32, 0) \
  X(ZRepeat, zRepeat, ZRepeat, Bool, false) \
  X(ZFullSpell, zFullSpell, ZFullSpell, Bool, false) \
  X(SelectNoBG, selectNoBG, SelectNoBG, Bool, false) \
  X(WordFirst, wordFirst, WordFirst, Bool, true) \
  X(EmojiCandidates, emojiCandidates, EmojiCandidates, Bool, true) \
  X(TabPage, tabPage, TabPage, Bool, false) \
  X(DisableBootButton, disableBootButton, DisableBootButton, Bool, false) \
  X(BootButtonName, bootButtonName, BootButtonName, String, "BootButtons.plist") \
  X(S2tType, s2tType, S2tType, Int32, 0) \
  X(CloseBootButtonSecond, closeBootButtonSecond, CloseBootButtonSecond, Bool, false) \
  X(RevealAssist, revealAssist, RevealAssist, Bool, false) \
  X(EmptySlide, emptySlide, EmptySlide, Bool, true) \
  X(SkinColor, skinColor, SkinColor, Int32, 0) \
  X(ForceQwerty, forceQwerty, ForceQwerty, Bool, false) \
  X(SJRQXQ, sjrqxq, Sjrqxq, Bool, true) \
  X(SuperSP, superSP, SuperSP, Bool, true) \
  X(SpaceClean, spaceClean, SpaceClean, Bool, false) \
  X(CandidateFontName, candidateFontName, CandidateFontName, String, "") \
  X(CandidateFontColorLight, candidateFontColorLight, CandidateFontColorLight, Int64, colorToRGBValue(Color::black())) \
  X(CandidateFontColorDark, candidateFontColorDark, CandidateFontColorDark, Int64, colorToRGBValue(Color::white())) \
  X(ExtendedDict, extendedDict, ExtendedDict, Bool, false) \
  X(KeyLogger, keyLogger, KeyLogger, Bool, false) \
  X(Gn2ng, gn2ng, Gn2ng, Bool, false) \
  X(Mg2ng, mg2ng, Mg2ng, Bool, false) \
  X(Uen2un, uen2un, Uen2un, Bool, false) \
  X(Iou2iu, iou2iu, Iou2iu, Bool, false) \
  X(Uei2ui, uei2ui, Uei2ui, Bool, false) \
  X(StatusHint, statusHint, StatusHint, Bool, false) \
  X(CandidateNumber, candidateNumber, CandidateNumber, Int32, 0) \
  X(ControlSwitchMode, controlSwitchMode, ControlSwitchMode, Bool, false) \
  X(VoiceOverLibVersion, voiceOverLibVersion, VoiceOverLibVersion, Int32, 0) \
  X(UploadCrashLog, uploadCrashLog, UploadCrashLog, Bool, true) \
  X(CodeLength, codeLength, CodeLength, Int32, 4) \
  X(CodetableInUserDict, codetableInUserDict, CodetableInUserDict, Bool, false) \
  X(EmptyClean, emptyClean, EmptyClean, Bool, false) \
  X(VoiceOverReadStyle, voiceOverReadStyle, VoiceOverReadStyle, Int32, 0) \
  X(StatusBarHint, statusBarHint, StatusBarHint, Bool, true) \
  X(TouchBarSupport, touchBarSupport, TouchBarSupport, Bool, true) \
  X(BigCharacterSet, bigCharacterSet, BigCharacterSet, Bool, false) \
  X(AssistInUserDict, assistInUserDict, AssistInUserDict, Bool, false) \
  X(QuickUserDict, quickUserDict, QuickUserDict, Bool, false) \
  X(ZGoScreen, zGoScreen, ZGoScreen, Bool, false) \
  X(VoiceOverHideBuffer, voiceOverHideBuffer, VoiceOverHideBuffer, Bool, true) \
  X(MaskOnlyCharacter, maskOnlyCharacter, MaskOnlyCharacter, Bool, true) \
  X(DocumentPath, documentPath, DocumentPath, String, "") \
  X(CandidateOffset, candidateOffset, CandidateOffset, Int32, 0) \
  X(InternetPoint, internetPoint, InternetPoint, Bool, true) \
  X(CapslockSwitchMode, capslockSwitchMode, CapslockSwitchMode, Bool, false) \
  X(JD23, jd23, Jd23, Bool, false) \
  X(DJ23, dj23, Dj23, Bool, false) \
  X(KH23, kh23, Kh23, Bool, false) \
  X(SwitchEnChHint, switchEnChHint, SwitchEnChHint, Bool, true) \
  X(EmojiInUserDict, emojiInUserDict, EmojiInUserDict, Bool, false) \
  X(EnglishInUserDict, englishInUserDict, EnglishInUserDict, Bool, true) \
  X(ClickSound, clickSound, ClickSound, Bool, false) \
  X(ClickSoundName, clickSoundName, ClickSoundName, String, "") \
  X(MaskKey, maskKey, MaskKey, String, "`") \
  X(PageButton, pageButton, PageButton, Bool, true) \
  X(NumberPadHalfPunc, numberPadHalfPunc, NumberPadHalfPunc, Bool, false) \
  X(NumberPadOnScreen, numberPadOnScreen, NumberPadOnScreen, Bool, false) \
  X(RevealedAssistIndicate, revealedAssistIndicate, RevealedAssistIndicate, Bool, false) \
  X(MaskAutoReplace, maskAutoReplace, MaskAutoReplace, Bool, false) \
  X(JdMove, jdMove, JdMove, Bool, false) \
  X(S2tShowS, s2tShowS, S2tShowS, Bool, false) \
  X(XG23, xg23, Xg23, Bool, false) \
  X(Shift23, shift23, Shift23, Bool, false) \
  X(Control23, control23, Control23, Bool, false) \
  X(Command23, command23, Command23, Bool, false) \
  X(AutoNestedPunc, autoNestedPunc, AutoNestedPunc, Bool, true) \
  X(SelectedColor, selectedColor, SelectedColor, Int32, -1) \
  X(AutoHalfPuncAfterNumber, autoHalfPuncAfterNumber, AutoHalfPuncAfterNumber, Bool, true) \
  X(RevealAssistLast, revealAssistLast, RevealAssistLast, Bool, true) \
  X(ShiftWords2Char, shiftWords2Char, ShiftWords2Char, Bool, false) \
  X(ShiftWords2CharReverse, shiftWords2CharReverse, ShiftWords2CharReverse, Bool, false) \
  X(ControlWords2Char, controlWords2Char, ControlWords2Char, Bool, false) \
  X(ControlWords2CharReverse, controlWords2CharReverse, ControlWords2CharReverse, Bool, false) \
  X(CommandWords2Char, commandWords2Char, CommandWords2Char, Bool, false) \
  X(CommandWords2CharReverse, commandWords2CharReverse, CommandWords2CharReverse, Bool, false) \
  X(DjMove, djMove, DjMove, Bool, false) \
  X(AssistMode, assistMode, AssistMode, Int32, 0) \
  X(FullPhrase, fullPhrase, FullPhrase, Bool, true) \
  X(MinBufferLengthForCandidateBar, minBufferLengthForCandidateBar, MinBufferLengthForCandidateBar, Int32, 0) \
  X(StartingMode, startingMode, StartingMode, Int32, 0) \
  X(CandidateHideNumber, candidateBarHideNumber, CandidateBarHideNumber, Bool, false) \
  X(ReturnKeyBufferAction, returnKeyBufferAction, ReturnKeyBufferAction, Int32, 0) \
  X(SecondCandidateBlank, secondCandidateBlank, SecondCandidateBlank, Bool, false) \
  X(ControlShiftSwitchMode, controlShiftSwitchMode, ControlShiftSwitchMode, Bool, false) \
  X(EnChVoiceOverSound, enChVoiceOverSound, EnChVoiceOverSound, Bool, true) \
  X(ShiftLetterBufferStyle, shiftLetterBufferStyle, ShiftLetterBufferStyle, Int32, 0) \
  X(BufferDisplayPosition, bufferDisplayPosition, BufferDisplayPosition, Int32, 2) \
  X(PinyinCorrectionLevel, pinyinCorrectionLevel, PinyinCorrectionLevel, Int32, 0)

// Declared for compatibility with other versions of the configuration; never
// read or written as keys.
#define ZANVO_UNPERSISTED_CONFIG_KEYS(X) \
  X(ShiftToBoot) \
  X(EmojiMode) \
  X(DoubleSpace) \
  X(NeedUpdateExpandDatabase) \
  X(CleanUserDict) \
  X(LightAlpha) \
  X(PersistedEnMode) \
  X(KeyboardHeight) \
  X(MoveCursorWhenInput) \
  X(RevPlanName) \
  X(LockEmoji) \
  X(LockPunc) \
  X(UserDictVersion) \
  X(LongPressSettings) \
  X(UsePopView) \
  X(MapHint) \
  X(InLineBuffer) \
  X(MoveCursorOnlySpace) \
  X(DisableSwipeDownToEmoji) \
  X(ReverseSwipe) \
  X(ClickVibrate) \
  X(KeyboardNoPattern) \
  X(OnlyBootVibrate) \
  X(SpaceConfirmation) \
  X(ColorfulStyle) \
  X(FirstBold) \
  X(LockNote) \
  X(KeyboardKeyFontName) \
  X(ColorfulSpeed) \
  X(KeyboardBackgroundColor) \
  X(KeyTransparent) \
  X(KeyGlass) \
  X(ImgBg) \
  X(PuncKeyboardStyle) \
  X(FirstColor) \
  X(FirstColorValue) \
  X(RefuseBackupUserDict) \
  X(SpaceAnimation) \
  X(SpaceUpThink) \
  X(KeyFeedBackType) \
  X(CompatibleReturn) \
  X(WhiteLetterColor) \
  X(DarkLetterColor) \
  X(WhiteRevLetterColor) \
  X(DarkRevLetterColor) \
  X(ForceEngPunc) \
  X(SwipeInputBuffer) \
  X(ShiftMode) \
  X(ImgBgAlpha) \
  X(OneHandWidth) \
  X(KeyboardLayoutStore) \
  X(CandidateFontSize) \
  X(CandidateSpace) \
  X(ImgBgFull) \
  X(ImgBgBlur) \
  X(PasteBoardHistory) \
  X(ColorfulMode) \
  X(ClickVibrateIncludeCandidates) \
  X(CursorMoveSpeed) \
  X(ButtonAlphaOffset) \
  X(ClickVibrateValue) \
  X(MaskKey_iOS) \
  X(EnhancedShiftDetection) \
  X(ParticleSwitch) \
  X(SpaceButtonText) \
  X(SpaceButtonTextEn) \
  X(PasteBoardProtection) \
  X(AutoCap) \
  X(QuickPaste)
// clang-format on

// Persisted keys first, in table order; isPersisted relies on it.
enum class ConfigKeys {
// Keeps only the first macro argument, so one macro serves both the five-argument rows and the
// one-argument rows, and a default such as colorToRGBValue(Color::black()) is dropped without
// needing a declaration here. No enumerator has an explicit value, so they count up from 0:
// InputPlanName is 0, S2T 23, PinyinCorrectionLevel 128, ShiftToBoot 129 and QuickPaste 197. These
// numbers index the name table, so rawValue(ConfigKeys::S2T) reads entry 23. Inserting or moving a
// row shifts the number of the keys after it, so a number has meaning only within one build, while
// the name survives the change.
#define ZANVO_KEY_CASE(key, ...) key,
  ZANVO_PERSISTED_CONFIG_KEYS(ZANVO_KEY_CASE)
  ZANVO_UNPERSISTED_CONFIG_KEYS(ZANVO_KEY_CASE)
#undef ZANVO_KEY_CASE
};

// Written by hand, not derived from the lists, so it must change with them: 129 rows in the first
// plus 69 in the second. It sizes the name table. With one key too many for it, that table has an
// excess initializer and does not compile. With one key too few, it does compile: the last entry
// stays an empty name, which the lookup map then registers, so that looking up "" returns number
// 197, for which no enumerator exists. The test that looks up "" catches that case. Valid key
// numbers run from 0 to one less than this count.
inline constexpr size_t kConfigKeyCount = 198;
// The boundary between the two lists as well as the size of the binding table: number 128,
// PinyinCorrectionLevel, is below it and persisted, and number 129, ShiftToBoot, is not. Moving a
// key from the second list to the first leaves the total at 198 but must raise this to 130. If a
// row leaves the first list and this stays at 129, the code still compiles: the last binding is
// zero-filled, reading as InputPlanName with an empty property and type Bool, and ShiftToBoot, now
// number 128, counts as persisted.
inline constexpr size_t kPersistedConfigKeyCount = 129;

// The key's name.
std::string_view rawValue(ConfigKeys key);
// The key whose name is exactly `name` (case-sensitive), or none.
std::optional<ConfigKeys> configKeysFromRawValue(std::string_view name);

// One row of the persisted key table.
struct ConfigKeyBinding {
  // Equal to the row's own position, because the table and the enum expand the same list: row 17
  // holds KeyboardShortcutStorage, whose number is 17. A walk over the table therefore visits
  // numbers 0 to 128 without gaps, and a key's row can be reached by using its number as the
  // index. Check isPersisted first, since the span does not promise a bounds check and a key such
  // as MaskKey_iOS, number 190, lies past the last row. The row does not carry the key's text;
  // rawValue(key) supplies it.
  ConfigKeys key;
  // Taken letter for letter from the second column of the list. It views a string literal, so it
  // stays valid for the whole run and a copied row owns nothing. Do not pass it to
  // configKeysFromRawValue: property names start with a lower-case letter and key names with a
  // capital, so "s2t" finds no key although the row for S2T carries it. Nor can it be had by
  // lowering just the first letter of the key's name, since SJRQXQ belongs to sjrqxq and JD23 to
  // jd23.
  std::string_view property;
  // Comes from the fourth column, which must name a ConfigType enumerator or the table does not
  // compile. The column decides, not the look of the name: SkinColor and SelectedColor are Int32,
  // while CandidateFontColorLight and CandidateFontColorDark are Int64 and default to packed RGB
  // values, 0 for black and 16777215 for white. KeyboardShortcutStorage is the one StringMap. The
  // row leaves out the setter suffix and the default, so code that needs those has to expand the
  // list itself, as FontSize's default of 16 appears nowhere in this table.
  ConfigType type;
};

// The 129 persisted keys in table order.
std::span<const ConfigKeyBinding> persistedConfigKeys();
// Whether `key` is stored in "config.plist".
bool isPersisted(ConfigKeys key);

}  // namespace zanvo

#endif  // ZANVO_CONFIG_CONFIG_KEYS_H_
