#include "tools/host/composition.h"

#include <algorithm>
#include <chrono>
#include <initializer_list>

#include "config/input_method_config_manager.h"
#include "engine/database/ze_database.h"
#include "tools/host/engine_session.h"

namespace zanvo::host {
namespace {

bool holdsAny(const FromSet& from, std::initializer_list<FromType> types) {
  return std::any_of(types.begin(), types.end(), [&](FromType t) { return from.contains(t); });
}

constexpr std::initializer_list<FromType> kCodeSources = {FromType::MAIN, FromType::ASSISTED, FromType::USER,
                                                          FromType::CUSTOM, FromType::TEXT_REPLACEMENT};
constexpr std::initializer_list<FromType> kWholeBufferSources = {
    FromType::ENGLISH, FromType::EMOJI, FromType::SJRQ, FromType::AUTO_COMP,
    FromType::ENGLISH_THINK, FromType::ZPINYIN, FromType::FUTURE};

// The first `n` characters of UTF-8 text, as bytes.
size_t bytesOfCharacters(std::string_view text, size_t n) {
  size_t i = 0;
  for (; i < text.size() && n > 0; --n) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return i;
}

std::string lowerAscii(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return text;
}

}  // namespace

size_t characterCount(std::string_view text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

void Composition::requery() {
  const auto start = std::chrono::steady_clock::now();
  candidates_ = session_.query(buffer_);
  lastQueryMs_ = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void Composition::type(std::string_view keys) {
  buffer_ += keys;
  requery();
}

void Composition::backspace() {
  if (buffer_.empty()) return;
  buffer_.pop_back();
  learningOne_.reset();
  requery();
}

void Composition::clear() {
  buffer_.clear();
  candidates_.clear();
  learningOne_.reset();
  session_.cleanCache();
  requery();
}

std::optional<std::string> Composition::choose(size_t index) {
  if (index >= candidates_.size()) return std::nullopt;
  const CodeTable candidate = *candidates_[index];
  const auto& config = session_.config();
  const bool zFullSpell = !buffer_.empty() && buffer_[0] == 'z' && config.zFullSpell() && !config.quanPin();
  if (zFullSpell) {
    clear();
    return candidate.table;
  }

  const bool fromCode = holdsAny(candidate.from, kCodeSources) || config.quanPin();
  const size_t used = fromCode ? characterCount(candidate.code) : 2 * characterCount(candidate.table);
  const bool apostrophe = !config.quanPin() && buffer_.find('\'') != std::string::npos;

  if (holdsAny(candidate.from, kWholeBufferSources) || apostrophe) {
    // userDict off learns nothing, whole-buffer choices included.
    const bool english = config.userDict() && candidate.from.contains(FromType::ENGLISH) && config.englishInUserDict() &&
                         !config.isCodeTableModeOn();
    const bool emoji = config.userDict() && candidate.from.contains(FromType::EMOJI) && config.emojiInUserDict() &&
                       characterCount(candidate.table) == 1;
    if (english || emoji) {
      CodeTable learned = candidate;
      learned.code = lowerAscii(buffer_);
      learned.weight = 0;
      learnSingle(std::move(learned), index);
    }
    clear();
    return candidate.table;
  }

  std::string old = buffer_;
  if (buffer_.size() < used) {
    buffer_.clear();
  } else {
    buffer_.erase(0, bytesOfCharacters(buffer_, used));
    if (!buffer_.empty() && buffer_[0] == '\'') buffer_.erase(0, 1);
  }
  if (candidate.from.contains(FromType::ASSISTED)) {
    const size_t k = characterCount(candidate.assistedCode);
    old.resize(bytesOfCharacters(old, characterCount(old) - std::min(k, characterCount(old))));
    buffer_.resize(bytesOfCharacters(buffer_, characterCount(buffer_) - std::min(k, characterCount(buffer_))));
  }
  learn(old, candidate, index);
  if (buffer_.empty()) {
    clear();
  } else {
    requery();
  }
  return candidate.table;
}

void Composition::learn(const std::string& code, const CodeTable& candidate, size_t index) {
  const auto& config = session_.config();
  if (!config.userDict()) return;
  if (!buffer_.empty() && !learningOne_ && (config.fourCode() == 0 || !config.isCodeTableModeOn())) {
    learningOne_ = CodeTable(code, "");
  }
  if (learningOne_) {
    learningOne_->table += candidate.table;
    if (candidate.pyList.empty()) {
      learningOne_->pyList.push_back(candidate.code);
    } else {
      learningOne_->pyList.insert(learningOne_->pyList.end(), candidate.pyList.begin(), candidate.pyList.end());
    }
  }
  if (!buffer_.empty()) return;
  if (learningOne_) {
    CodeTable phrase = std::move(*learningOne_);
    learningOne_.reset();
    phrase.weight = 1;
    ZEDatabase::shared().updateTableToUserDict(phrase, false, false);
    return;
  }
  if (candidate.from.contains(FromType::CUSTOM)) return;
  if (candidate.from.contains(FromType::ASSISTED) && !config.assistInUserDict()) return;
  CodeTable single = candidate;
  single.code = code;
  single.weight = 0;
  learnSingle(std::move(single), index);
}

void Composition::learnSingle(CodeTable candidate, size_t index) {
  const auto& config = session_.config();
  if (index == 0 && config.quickUserDict() && !candidate.from.contains(FromType::ASSISTED)) {
    candidate.weight = CodeTable::kSkipOwnRowWeight;
  }
  ZEDatabase::shared().updateTableToUserDict(candidate, false, false);
}

}  // namespace zanvo::host
