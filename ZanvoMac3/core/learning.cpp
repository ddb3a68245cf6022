// Learning from chosen candidates: how much of the buffer a choice uses up,
// and what the user dictionary learns from it.
//
// acceptCandidate(text):
//   - the candidate is the first of the list whose text is `text`; none, or
//     a full-spelling "z" buffer, ends the composition without learning;
//   - a candidate of a code (MAIN, ASSISTED, USER, CUSTOM, TEXT_REPLACEMENT)
//     or of full pinyin uses up as many keys as its code has characters;
//     another (double pinyin's decoder) two keys per character; an
//     apostrophe left at the front goes with them, and an assisted
//     candidate's assist code comes off the end;
//   - a whole-buffer candidate of the strategy's list for earlier keys,
//     shown again because the keys typed since have none, uses up those
//     earlier keys and is not learned (the buffer's code is not its code);
//   - a whole-buffer candidate (ENGLISH, EMOJI, SJRQ, AUTO_COMP,
//     ENGLISH_THINK, ZPINYIN, FUTURE), or any choice in a double-pinyin
//     buffer with an apostrophe, uses up the buffer; English (and a single
//     emoji) is learned under the lower-case buffer when the settings ask,
//     but not double pinyin's lower-case keys committed as they are.
// A choice that uses up the buffer ends the composition, and the engine's
// lookup cache is emptied with it.
// Consecutive partial choices collect in learningOne under the code of the
// whole buffer and are learned as one phrase (weight 1) once the buffer is
// used up; a single choice is learned alone (weight 0; the first candidate
// under quickUserDict with the weight that teaches only its derived codes).
// Under 繁体输出 (s2t) a single character from the map's traditional lists
// is learned in its simplified form, as words are: what is learned must not
// put a traditional form first once the switch is off.
// A single choice from below the first place rises above the other words
// of its code once it has a row (ZEDatabase::learnChosenBelowFirst): a
// word picked twice is first, however often the first was committed.
// Custom phrases are never learned, assisted ones only with
// assistInUserDict; with userDict off nothing is.
//
// The writes go to the learning queue with a copy of the record: the lists'
// records are shared with the strategy's cache.
#include <algorithm>
#include <initializer_list>

#include "ZanvoMac3/core/key_logger.h"
#include "ZanvoMac3/core/zanvo_im_engine.h"
#include "engine/database/ze_database.h"
#include "engine/double2pinyin.h"
#include "engine/inputstrategy/base.h"
#include "engine/inputstrategy/text_characters.h"

namespace zanvo {
namespace {

constexpr int32_t kPhraseWeight = 1;

bool holdsAny(const FromSet& from, std::initializer_list<FromType> types) {
  return std::any_of(types.begin(), types.end(), [&](FromType t) { return from.contains(t); });
}

constexpr std::initializer_list<FromType> kCodeSources = {FromType::MAIN, FromType::ASSISTED, FromType::USER,
                                                          FromType::CUSTOM, FromType::TEXT_REPLACEMENT};
constexpr std::initializer_list<FromType> kWholeBufferSources = {
    FromType::ENGLISH, FromType::EMOJI, FromType::SJRQ, FromType::AUTO_COMP,
    FromType::ENGLISH_THINK, FromType::ZPINYIN, FromType::FUTURE};

size_t countCharacters(std::string_view text) { return splitCharacters(text).size(); }

// `text` without its first `n` characters.
std::string dropFirst(std::string_view text, size_t n) {
  const auto characters = splitCharacters(text);
  if (n >= characters.size()) return {};
  return std::string(text.substr(static_cast<size_t>(characters[n].data() - text.data())));
}

// `text` without its last `n` characters.
std::string dropLast(std::string_view text, size_t n) {
  const auto characters = splitCharacters(text);
  if (n >= characters.size()) return {};
  return std::string(text.substr(0, static_cast<size_t>(characters[characters.size() - n].data() - text.data())));
}

std::string lowerAscii(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return text;
}

}  // namespace

const std::string& ZanvoIMEngine::acceptCandidate(const std::string& text) {
  if (keyLogger_) keyLogger_->add(static_cast<int64_t>(countCharacters(text)), KeyLoggerType::CHAR);
  const auto found = std::find_if(candidates_.begin(), candidates_.end(),
                                  [&](const CodeTablePtr& c) { return c && c->table == text; });
  if (found == candidates_.end() || isZFullSpellBuffer()) {
    cleanCache();
    return queryCandidates("");
  }
  const size_t index = static_cast<size_t>(found - candidates_.begin());
  const CodeTable candidate = **found;
  const ConfigManager& config = *configManager_;

  const bool fromCode = holdsAny(candidate.from, kCodeSources) || config.quanPin();
  const size_t used = fromCode ? countCharacters(candidate.code) : 2 * countCharacters(candidate.table);
  const bool apostrophe = !config.quanPin() && inputBuffer_.find('\'') != std::string::npos;

  const bool wholeBuffer = holdsAny(candidate.from, kWholeBufferSources);
  if (std::optional<std::string> rest = wholeBuffer ? keysAfterStandIn(*found) : std::nullopt) {
    // The list of earlier keys shown again for keys that have none: its
    // candidate stands for those keys only, and is no word of these.
    inputBuffer_ = std::move(*rest);
    return queryCandidates("");
  }
  if (wholeBuffer || apostrophe) {
    // Lower-case keys of double pinyin committed as they are (no scheme
    // turned them into syllables) are no English word: learned, they would
    // stand above the words of those keys. A capital asks for English.
    const bool rawKeys = !config.quanPin() && !hasCapital(inputBuffer_) && candidate.table == inputBuffer_;
    const bool english = candidate.from.contains(FromType::ENGLISH) && config.englishInUserDict() &&
                         !config.isCodeTableModeOn() && !rawKeys;
    const bool emoji = candidate.from.contains(FromType::EMOJI) && config.emojiInUserDict() &&
                       countCharacters(candidate.table) == 1;
    if (config.userDict() && (english || emoji)) {
      CodeTable learned = candidate;
      learned.code = lowerAscii(inputBuffer_);
      learned.weight = 0;
      learnSingle(std::move(learned), index);
    }
    cleanCache();
  } else {
    std::string old = inputBuffer_;
    if (countCharacters(inputBuffer_) < used) {
      inputBuffer_.clear();
    } else {
      inputBuffer_ = dropFirst(inputBuffer_, used);
      if (inputBuffer_.starts_with('\'')) inputBuffer_.erase(0, 1);
    }
    if (candidate.from.contains(FromType::ASSISTED)) {
      const size_t assist = countCharacters(candidate.assistedCode);
      old = dropLast(old, assist);
      inputBuffer_ = dropLast(inputBuffer_, assist);
    }
    learn(old, candidate, index);
    // The composition is over: its lookups' cache goes with it (kept, it
    // grew with every key of the session and each lookup copied it whole).
    if (inputBuffer_.empty()) ZEDatabase::shared().cleanCache();
  }
  return queryCandidates("");
}

std::string ZanvoIMEngine::learnedText(const CodeTable& candidate) {
  const ConfigManager& config = *configManager_;
  if (!config.s2t() || countCharacters(candidate.table) != 1) return candidate.table;
  const std::shared_ptr<Base> strategy = inputDelegate();
  if (!strategy) return candidate.table;
  if (!simplifier_) simplifier_ = makeOpenccConversion(kTraditionalToSimplified);
  if (!simplifier_) return candidate.table;
  const std::string simplified = simplifier_->convert(candidate.table);
  if (simplified == candidate.table) return candidate.table;
  // The reading the character was listed under: its code when that is one
  // (a syllable or letter), else the double-pinyin keys read by the scheme.
  const Py2hzMap& map = strategy->py2hzDic();
  auto it = map.find(candidate.code);
  if (it == map.end() && !config.quanPin()) {
    if (const ZEDatabase::TranslatorPtr translator = ZEDatabase::shared().d2f()) {
      it = map.find(translator->translate_s_string(candidate.code));
    }
  }
  // Only when the map lists the simplified form for that reading: 學 is
  // learned as 学 under xue and 乾 as 干 under gan, but 乾 stays 乾 under
  // qian, where it is a character of its own.
  if (it == map.end() || std::find(it->second.begin(), it->second.end(), simplified) == it->second.end()) {
    return candidate.table;
  }
  return simplified;
}

void ZanvoIMEngine::learn(const std::string& code, const CodeTable& candidate, size_t index) {
  const ConfigManager& config = *configManager_;
  if (!config.userDict()) return;
  if (!inputBuffer_.empty() && !learningOne_ && (config.fourCode() == 0 || !config.isCodeTableModeOn())) {
    learningOne_ = CodeTable(code, "", 0, false, {});
  }
  const std::string text = learnedText(candidate);
  if (learningOne_) {
    learningOne_->table += text;
    if (candidate.pyList.empty()) {
      learningOne_->pyList.push_back(candidate.code);
    } else {
      learningOne_->pyList.insert(learningOne_->pyList.end(), candidate.pyList.begin(), candidate.pyList.end());
    }
  }
  if (!inputBuffer_.empty()) return;
  if (learningOne_) {
    commitLearningOne();
    return;
  }
  if (candidate.from.contains(FromType::CUSTOM)) return;
  if (candidate.from.contains(FromType::ASSISTED) && !config.assistInUserDict()) return;
  CodeTable single = candidate;
  single.table = text;
  single.code = code;
  single.weight = 0;
  learnSingle(std::move(single), index);
}

void ZanvoIMEngine::commitLearningOne() {
  if (!learningOne_) return;
  CodeTable phrase = std::move(*learningOne_);
  learningOne_.reset();
  phrase.weight = kPhraseWeight;
  writeToUserDict(std::move(phrase));
}

void ZanvoIMEngine::learnSingle(CodeTable candidate, size_t index) {
  if (index == 0 && configManager_->quickUserDict() && !candidate.from.contains(FromType::ASSISTED)) {
    candidate.weight = CodeTable::kSkipOwnRowWeight;
  }
  writeToUserDict(std::move(candidate), index > 0);
}

void ZanvoIMEngine::writeToUserDict(CodeTable record, bool chosenBelowFirst) {
  learningQueue_.submit([record = std::move(record), chosenBelowFirst] {
    ZEDatabase& database = ZEDatabase::shared();
    if (chosenBelowFirst) {
      database.learnChosenBelowFirst(record);
    } else {
      database.updateTableToUserDict(record, false, false);
    }
  });
}

void ZanvoIMEngine::finishLearning() { learningQueue_.drain(); }

bool ZanvoIMEngine::finishLearning(std::chrono::milliseconds limit) { return learningQueue_.drainFor(limit); }

void ZanvoIMEngine::discardLearning() { learningOne_.reset(); }

bool ZanvoIMEngine::isUserDictionaryCandidate(size_t index) const {
  return configManager_->userDict() && index < candidates_.size() &&
         candidates_[index]->from.contains(FromType::USER);
}

void ZanvoIMEngine::deleteCandidate(size_t index) {
  if (!configManager_->userDict() || index >= candidates_.size()) return;
  CodeTable record = *candidates_[index];
  record.code = inputBuffer_;
  // A learn handed earlier must not land after this removal.
  learningQueue_.drain();
  ZEDatabase& database = ZEDatabase::shared();
  if (database.isCodeTableInDatabase(record)) {
    database.updateTableToUserDict(record, true, false);
    database.cleanCache();
  }
}

void ZanvoIMEngine::pinCandidate(size_t index) {
  if (!configManager_->userDict() || index >= candidates_.size()) return;
  CodeTable record = *candidates_[index];
  record.weight = CodeTable::kPinnedWeight;
  record.code = inputBuffer_;
  learningQueue_.drain();
  ZEDatabase& database = ZEDatabase::shared();
  database.setMaxCandidate(record);
  database.cleanCache();
}

}  // namespace zanvo
