// The candidate query of ZanvoIMEngine: the strategy's list with the input
// method's own candidates around it, and the text shown for the buffer.
//
// queryCandidates(text), in order:
//   1. assist-code mode and no text: the strategy's candidate cache is
//      emptied;
//   2. code-table mode with maskAutoReplace: trailing mask keys leave the
//      buffer unless the text is the mask key itself;
//   3. the text is appended;
//   4. before the ready flag: [kWaitingText] for a non-empty buffer, [] else;
//      without the program's resources likewise [kMissingResourcesText];
//   5. lead-key branch (disableBootButton off, ";" and at least one more
//      character): the rest, when it is a finite number as a whole
//      (std::from_chars), gives its spelled-out text, its amount of money
//      (when there is one) and its capital numerals; otherwise the
//      calculator's "rest=value" when it evaluates; nothing else;
//   6. otherwise the strategy's list (an empty buffer empties the
//      strategy's cache instead), the raw buffer first with
//      bufferDisplayPosition 3, then the macros of "sj", "rq", "xq"
//      (sjrqxq) and "z" (zRepeat) at place 1 ("z" at 0), the text
//      replacements of the buffer at 0 (of its full-pinyin reading in double
//      pinyin at 1), an address-like buffer at 0 (internetPoint) and a blank
//      second entry (secondCandidateBlank).
// Candidates made here have weight 0 and are no contact.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <unordered_set>

#include "ZanvoMac3/core/calculator.h"
#include "ZanvoMac3/core/chinese_numbers.h"
#include "ZanvoMac3/core/mandarin_transliterator.h"
#include "ZanvoMac3/core/zanvo_im_engine.h"
#include "engine/constant/keyboard_layout.h"
#include "engine/database/ze_database.h"
#include "engine/double2pinyin.h"
#include "engine/inputstrategy/base.h"
#include "engine/inputstrategy/shuangpin.h"
#include "engine/inputstrategy/text_characters.h"
#include "engine/shortcut/datetime_macro.h"
#include "engine/zanvo_engine.h"

namespace zanvo {
namespace {

constexpr char kLeadKey = ';';
constexpr int32_t kRawBufferFirst = 3;  // bufferDisplayPosition

CodeTablePtr ownCandidate(std::string code, std::string table, FromSet from) {
  return makeCodeTable(std::move(code), std::move(table), 0, false, std::move(from));
}

// The whole text as a finite number, or none.
std::optional<double> wholeNumber(std::string_view text) {
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Keeps the first of equal records (same table and panelTable), in order.
void uniqueCandidates(CodeTableList& list) {
  std::unordered_set<CodeTable> seen;
  CodeTableList unique;
  unique.reserve(list.size());
  for (auto& record : list) {
    if (seen.insert(*record).second) unique.push_back(std::move(record));
  }
  list = std::move(unique);
}

void insertAt(CodeTableList& list, size_t place, const CodeTableList& items) {
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(place, list.size())), items.begin(), items.end());
}

bool containsAny(std::string_view text, std::string_view characters) {
  return text.find_first_of(characters) != std::string_view::npos;
}

std::string joinWith(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += separator;
    text += parts[i];
  }
  return text;
}

}  // namespace

bool ZanvoIMEngine::showsNotice() const {
  if (candidates_.size() != 1 || !candidates_.front()) return false;
  const CodeTable& only = *candidates_.front();
  return only.code.empty() && only.from.empty() &&
         (only.table == kWaitingText || only.table == kMissingResourcesText);
}

const std::string& ZanvoIMEngine::queryCandidates(std::string_view text) {
  const ConfigManager& config = *configManager_;
  std::shared_ptr<Base> strategy = inputDelegate();
  lastStrategyTime_ = std::chrono::nanoseconds(0);

  if (config.isAssistCodeModeOn() && text.empty() && strategy) strategy->candidateCacheClear();

  if (config.isCodeTableModeOn() && config.maskAutoReplace()) {
    const std::string maskKey = config.maskKey();
    const std::string_view mask = firstCharacter(maskKey);
    if (!mask.empty() && inputBuffer_.ends_with(mask) && text != maskKey) {
      while (inputBuffer_.ends_with(mask)) inputBuffer_.resize(inputBuffer_.size() - mask.size());
    }
  }

  inputBuffer_ += text;

  if (noticeDue()) {
    candidates_.clear();
    const std::string_view text = resourcesMissing_ ? kMissingResourcesText : kWaitingText;
    if (!inputBuffer_.empty()) candidates_.push_back(ownCandidate("", std::string(text), {}));
    return inputBuffer_;
  }

  candidates_.clear();
  if (!config.disableBootButton() && inputBuffer_.starts_with(kLeadKey) && splitCharacters(inputBuffer_).size() >= 2) {
    queryLeadKey(inputBuffer_.substr(1));
    return inputBuffer_;
  }

  if (!inputBuffer_.empty()) {
    if (strategy) {
      const auto start = std::chrono::steady_clock::now();
      candidates_ = strategy->getCandidates(inputBuffer_, false);
      lastStrategyTime_ = std::chrono::steady_clock::now() - start;
      noteStrategyList(candidates_);
    }
    if (config.bufferDisplayPosition() == kRawBufferFirst) {
      candidates_.insert(candidates_.begin(), ownCandidate(inputBuffer_, inputBuffer_, {FromType::ENGLISH}));
    }
  } else {
    if (strategy) strategy->candidateCacheClear();
    noteStrategyList({});
  }

  addMacros();
  addTextReplacements(strategy.get());

  if (config.internetPoint() && containsAny(inputBuffer_, ":@.")) {
    candidates_.insert(candidates_.begin(), ownCandidate(inputBuffer_, inputBuffer_, {FromType::ENGLISH_THINK}));
  }
  if (config.secondCandidateBlank() && candidates_.size() > 1) {
    CodeTablePtr blank = ownCandidate("", "", {FromType::ENGLISH});
    blank->panelTable.emplace(1, ' ');
    candidates_.insert(candidates_.begin() + 1, std::move(blank));
  }
  return inputBuffer_;
}

void ZanvoIMEngine::noteStrategyList(const CodeTableList& list) {
  // The very records of the last list again, for other keys: the strategy's
  // stand-in for keys without candidates (its records are made anew for
  // each buffer it looks up).
  if (!list.empty() && list == strategyList_ && inputBuffer_ != strategyListKeys_) return;
  strategyList_ = list;
  strategyListKeys_ = inputBuffer_;
}

std::optional<std::string> ZanvoIMEngine::keysAfterStandIn(const CodeTablePtr& candidate) const {
  if (strategyListKeys_.empty() || strategyListKeys_.size() >= inputBuffer_.size() ||
      !inputBuffer_.starts_with(strategyListKeys_)) {
    return std::nullopt;
  }
  if (std::find(strategyList_.begin(), strategyList_.end(), candidate) == strategyList_.end()) return std::nullopt;
  return inputBuffer_.substr(strategyListKeys_.size());
}

void ZanvoIMEngine::queryLeadKey(const std::string& rest) {
  if (std::optional<double> number = wholeNumber(rest)) {
    candidates_.push_back(ownCandidate(inputBuffer_, chineseNumberText(*number, false), {FromType::SJRQ}));
    if (auto money = chineseMoneyText(*number)) {
      candidates_.push_back(ownCandidate(inputBuffer_, std::move(*money), {FromType::SJRQ}));
    }
    candidates_.push_back(ownCandidate(inputBuffer_, chineseNumberText(*number, true), {FromType::SJRQ}));
    return;
  }
  if (auto result = calculator_->resultText(rest)) {
    candidates_.push_back(ownCandidate(inputBuffer_, std::move(*result), {FromType::SJRQ}));
  }
}

void ZanvoIMEngine::addMacros() {
  const ConfigManager& config = *configManager_;
  const bool zRepeat = config.zRepeat();
  const bool dateTime = config.sjrqxq() && (inputBuffer_ == "sj" || inputBuffer_ == "rq" || inputBuffer_ == "xq");
  const bool repeat = zRepeat && inputBuffer_ == "z";
  if (!dateTime && !repeat) return;
  CodeTableList macros = bufferMacro(inputBuffer_, lastCommittedText_, KeyboardLayout::Qwerty);
  if (candidates_.empty()) {
    candidates_ = std::move(macros);
  } else {
    insertAt(candidates_, repeat ? 0 : 1, macros);
  }
}

void ZanvoIMEngine::addTextReplacements(const Base* strategy) {
  const ConfigManager& config = *configManager_;
  CodeTableList direct;
  if (auto it = textReplacement_.find(inputBuffer_); it != textReplacement_.end()) direct = it->second;
  CodeTableList spelled;
  if (!config.quanPin() && !config.isCodeTableModeOn() && !config.disableDatabase() &&
      dynamic_cast<const Shuangpin*>(strategy) != nullptr && !textReplacement_.empty()) {
    if (auto translator = ZEDatabase::shared().d2f()) {
      std::string fullPinyin = joinWith(translator->translate_s_array(inputBuffer_), "");
      if (auto it = textReplacement_.find(fullPinyin); it != textReplacement_.end()) spelled = it->second;
    }
  }
  if (!direct.empty()) {
    direct.insert(direct.end(), spelled.begin(), spelled.end());
    insertAt(candidates_, 0, direct);
    uniqueCandidates(candidates_);
  } else if (!spelled.empty()) {
    if (candidates_.empty()) {
      candidates_ = std::move(spelled);
    } else {
      insertAt(candidates_, 1, spelled);
    }
    uniqueCandidates(candidates_);
  }
}

std::string ZanvoIMEngine::displayBuffer() {
  const ConfigManager& config = *configManager_;
  if (inputBuffer_.empty()) return {};
  if (containsAny(inputBuffer_, ".@") || hasCapital(inputBuffer_)) return inputBuffer_;
  const int32_t mode = config.bufferDisplayMode();
  if (mode == 2) {
    std::string shown;
    const auto characters = splitCharacters(inputBuffer_);
    for (size_t i = 0; i < characters.size(); ++i) {
      shown += characters[i];
      if (i % 2 == 1 && i + 1 < characters.size()) shown += '\'';
    }
    return shown;
  }
  if (mode == 1 && config.quanPin()) return splitDisplay();
  if (mode == 1) {
    auto translator = ZEDatabase::shared().d2f();
    if (!translator) return inputBuffer_;
    std::string full = translator->translate_s_string(inputBuffer_);
    if (full.empty() || full.find("''") != std::string::npos || full.ends_with('\'')) return inputBuffer_;
    return full;
  }
  return inputBuffer_;
}

std::string ZanvoIMEngine::splitDisplay() {
  std::optional<std::string> first;
  if (!candidates_.empty()) first = transliterator_->toPinyin(candidates_.front()->table);
  // Never waits: a busy or missing decoder shows the keys as typed.
  std::optional<std::vector<std::string>> syllables =
      ZanvoEngine::tryWithEngine([&](ZanvoEngine& decoder) { return decoder.getSplitPinyin(inputBuffer_); });
  // No split at all would show nothing for typed keys.
  if (!syllables || syllables->empty()) return inputBuffer_;
  std::string split = joinWith(*syllables, "'");
  if (first && splitCharacters(*first).size() == splitCharacters(split).size()) return *first;
  return split;
}

}  // namespace zanvo
