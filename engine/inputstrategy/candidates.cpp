// The candidate assembly: the strategy's own candidates, then English words,
// emoji and custom phrases at fixed places, without repeats.
#include <algorithm>

#include "engine/extension/collections.h"
#include "engine/extension/english_spelling.h"
#include "engine/inputstrategy/base.h"
#include "engine/inputstrategy/text_characters.h"
#include "engine/utils/sqlite_client.h"
#include "engine/utils/utf16_units.h"

namespace zanvo {
namespace {

// Buffers longer than this get many prefix words (full pinyin / others).
constexpr size_t kLongEnglishFullPinyin = 6;
constexpr size_t kLongEnglishOther = 4;
constexpr int32_t kEnglishWords = 20;
// Where the first English words and emoji go.
constexpr size_t kSecondaryPosition = 2;
// The earliest place of the prefix words of a long full-pinyin buffer.
constexpr size_t kLongEnglishStartFullPinyin = 3;
constexpr size_t kLeadingEmoji = 2;

void insertAt(CodeTableList& list, size_t position, CodeTableList::const_iterator first,
              CodeTableList::const_iterator last) {
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(position, list.size())), first, last);
}

void insertAt(CodeTableList& list, size_t position, const CodeTableList& items) {
  insertAt(list, position, items.begin(), items.end());
}

// The index of the first candidate that is not the user's, or none.
std::optional<size_t> firstNonUser(const CodeTableList& list) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (!list[i]->from.contains(FromType::USER)) return i;
  }
  return std::nullopt;
}

}  // namespace

CodeTableList Base::getCandidates(const std::string& buffer, bool quick) {
  if (buffer.empty()) return {};
  inputBuffer_ = buffer;
  decodedThisRequest_.clear();
  deadline_ = std::chrono::steady_clock::now() + requestWaitLimit();
  struct EndOfRequest {
    std::optional<std::chrono::steady_clock::time_point>& deadline;
    ~EndOfRequest() { deadline.reset(); }
  } endOfRequest{deadline_};
  const ZEConfigDelegate& c = *configDelegate_;
  StrategyDatabase& d = *database_;
  const bool capital = hasCapital(buffer);
  const size_t length = utf16Length(buffer);

  CodeTableList result;
  if (!capital) {
    result = getResult(buffer, quick, d, c);
    resultCache_.clear();
    // Code tables and word lists hold characters of the large set too.
    if (!c.bigCharacterSet()) {
      std::erase_if(result, [](const CodeTablePtr& r) { return r && holdsLargeSetHan(r->table); });
    }
  }

  // English words.
  const bool codeTableCommit = c.fourCode() > 0 && c.isCodeTableModeOn();
  const bool lengthGate = codeTableCommit ? (result.empty() && length >= 5) : length >= 3;
  if (c.mixEnglishInput() && lengthGate && countCapitals(buffer) <= 1) {
    const bool quanPin = c.quanPin();
    const size_t longLength = quanPin ? kLongEnglishFullPinyin : kLongEnglishOther;
    if (length > longLength) {
      const size_t start = quanPin ? kLongEnglishStartFullPinyin : 0;
      const auto k = firstNonUser(result);
      insertAt(result, k ? std::max(start, *k) : start, d.getEnglish(buffer, true, kEnglishWords));
    } else if (length >= 4 && quanPin) {
      insertAt(result, kSecondaryPosition, d.getEnglish(buffer, true, 1));
    } else if (!result.empty()) {
      insertAt(result, kSecondaryPosition, d.getEnglish(buffer, false, kEnglishWords));
    } else {
      result = d.getEnglish(buffer, true, kEnglishWords);
      result.insert(result.begin(), makeCodeTable(buffer, buffer, 0, false, {FromType::ENGLISH}));
    }

    // A buffer typed with a leading capital shows every text that way too.
    if (buffer.front() >= 'A' && buffer.front() <= 'Z') {
      for (CodeTablePtr& ct : result) {
        if (ct->table.empty()) continue;
        std::string capitalized = capitalizeFirst(ct->table);
        if (capitalized == ct->table) continue;
        CodeTablePtr changed = ct->copy();
        changed->table = std::move(capitalized);
        ct = std::move(changed);
      }
    }
  }

  // Emoji.
  if (c.emojiCandidates() && !capital && !(c.fourCode() == 1 && c.isCodeTableModeOn())) {
    const CodeTableList emoji = d.getEmoji(emojiKey(d), inputBuffer_);
    const size_t leading = std::min(kLeadingEmoji, emoji.size());
    insertAt(result, kSecondaryPosition, emoji.begin(), emoji.begin() + static_cast<std::ptrdiff_t>(leading));
    result.insert(result.end(), emoji.begin() + static_cast<std::ptrdiff_t>(leading), emoji.end());
  }

  unique(result);

  // Custom phrases: each at the place its weight names.
  CodeTableList custom = d.getCustomCodeTableOrderedByWeight(inputBuffer_);
  const CodeTableList extra = extraCustomPhrases(d, c);
  custom.insert(custom.end(), extra.begin(), extra.end());
  unique(custom);
  if (!custom.empty()) {
    std::erase_if(result, [&](const CodeTablePtr& ct) {
      return std::any_of(custom.begin(), custom.end(), [&](const CodeTablePtr& p) { return *p == *ct; });
    });
    for (const CodeTablePtr& phrase : custom) {
      // A negative weight names no place; it goes first.
      insertAt(result, static_cast<size_t>(std::max(phrase->weight, 0)), CodeTableList{phrase});
    }
  }

  decodedThisRequest_.clear();

  // The shipped files' integrity checks and the English completion index
  // (longer to build than a key may take) wait for the first list.
  BundledSQLiteClientImpl::startShippedChecks();
  if (c.mixEnglishInput()) prepareEnglishSpellingInBackground();

  // The last non-empty list stands in for a fruitless buffer.
  if (!capital && keepsCandidateCache()) {
    if (result.empty()) {
      result = candidateCache_;
    } else {
      candidateCache_ = result;
    }
  }
  return result;
}

}  // namespace zanvo
