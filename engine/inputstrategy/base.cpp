/*
 * Implements what the input strategies share: loading the character map, timing decoder searches,
 * and small operations on candidate lists. The constructor fixes the configuration, database and
 * map. During a request, decode() finds the best path of a text within the time left and remembers
 * the outcome, which decoderSplit and emojiKey then reuse. Sub-results gathered under integer keys
 * are joined at the end, and records are copied before being marked.
 */
#include "engine/inputstrategy/base.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <utility>

#include "engine/inputstrategy/py2hz_file.h"
#include "engine/inputstrategy/text_characters.h"
#include "engine/utils/plist_tool.h"
#include "engine/utils/string_pool.h"
#include "engine/utils/utf16_units.h"
#include "engine/zanvo_engine.h"

namespace zanvo {

// The result holds new records, so a caller such as assistCode can set their code without touching
// the list it was given.
CodeTableList copyRecords(const CodeTableList& list) {
  CodeTableList out;
  out.reserve(list.size());
  for (const CodeTablePtr& ct : list) out.push_back(ct->copy());
  return out;
}

Base::Base(ConfigPtr configDelegate, KeyboardLayout keyboardLayout)
    : Base(std::move(configDelegate), keyboardLayout, ZEDatabaseLookups::shared()) {}

Base::Base(ConfigPtr configDelegate, KeyboardLayout keyboardLayout, std::shared_ptr<StrategyDatabase> database)
    : configDelegate_(std::move(configDelegate)),
      keyboardLayout_(keyboardLayout),
      database_(std::move(database)) {
  // Both checks read the fields, since the parameters have been moved from, and they come before
  // the configuration is first used to choose the map.
  if (!configDelegate_) throw std::invalid_argument("A strategy needs a configuration.");
  if (!database_) throw std::invalid_argument("A strategy needs a database.");
  resultCache_.reserve(8);
  py2hzDic_ = readPy2hzResource(configDelegate_->bigCharacterSet() ? PlistNames::kPy2hzFull : PlistNames::kPy2hz);
}

// The destructor's body runs before the fields are destroyed, so lookups still reading them end
// first.
Base::~Base() { partsInFlight_->waitForNone(); }

namespace {
// One value for the whole process; being atomic, it can be set while requests on other threads
// read it.
std::atomic<int64_t> leastPartWaitMs{0};
}  // namespace

void Base::setLeastPartWait(std::chrono::milliseconds wait) { leastPartWaitMs.store(wait.count()); }

// The least wait can only lengthen a strategy's limit: with a limit of 1000 ms, 200 leaves 1000
// and 5000 gives 5000.
std::chrono::milliseconds Base::requestWaitLimit() const {
  return std::max(partWaitLimit(), std::chrono::milliseconds(leastPartWaitMs.load()));
}

// While deadline_ is set, every call returns the same instant, so successive waits share one
// budget. Without it, each call starts a new limit from now.
std::chrono::steady_clock::time_point Base::requestDeadline() const {
  return deadline_ ? *deadline_ : std::chrono::steady_clock::now() + requestWaitLimit();
}

CodeTableList Base::getResult(const std::string&, bool, StrategyDatabase&, const ZEConfigDelegate&) {
  throw std::logic_error("subclass must override this method");
}

void Base::clear() {
  lastPYBuffer_.clear();
  candidateCache_.clear();
  resultCache_.clear();
  inputBuffer_.clear();
}

// For the three-unit buffer "nih", 你 qualifies (2 * 1 <= 3) but 你好 does not (2 * 2 > 3). Texts are
// measured in code points, so a character outside the BMP still counts once.
void Base::getPreAssistCodeIfNeeded(CodeTableList& cts) const {
  const ZEConfigDelegate& c = *configDelegate_;
  if (!c.revealAssist()) return;
  const size_t bufferLength = utf16Length(inputBuffer_);
  for (CodeTablePtr& ct : cts) {
    if (ct->table.empty()) continue;
    if (2 * splitCharacters(ct->table).size() > bufferLength) continue;
    const std::string_view ch = c.revealAssistLast() ? lastCharacter(ct->table) : firstCharacter(ct->table);
    // The record may be shared with other lists, so only the pointer in cts is replaced.
    CodeTablePtr revealed = ct->copy();
    revealed->preAssistedCode = database_->getAssistCode(std::string(ch));
    ct = std::move(revealed);
  }
}

std::chrono::steady_clock::duration Base::decoderWaitLeft(std::chrono::steady_clock::time_point deadline,
                                                          std::chrono::steady_clock::time_point now) {
  return std::max(deadline - now, std::chrono::steady_clock::duration::zero());
}

// Three outcomes must stay distinct: nullopt when no decoder was available, a Decoded with no
// segments when the search found no path, and a filled one otherwise.
std::optional<Base::Decoded> Base::decode(const std::string& pinyin) {
  auto known = decodedThisRequest_.find(pinyin);
  if (known != decodedThisRequest_.end()) return known->second;
  const auto left = decoderWaitLeft(requestDeadline(), std::chrono::steady_clock::now());
  std::optional<Decoded> decoded = ZanvoEngine::withEngineFor(left, [&](ZanvoEngine* engine) {
    std::optional<Decoded> result;
    if (engine == nullptr) return result;
    // Set before the search, so that a search without a path still differs from having no decoder.
    result.emplace();
    std::vector<ZanvoEngine::Path> paths = engine->solve(pinyin, 1);
    if (!paths.empty()) {
      result->segments = std::move(paths.front().pinyinSegments);
      result->sentence = std::move(paths.front().sentence);
    }
    return result;
  });
  // A missing decoder is remembered too, so asking again for the same text does not wait a second
  // time.
  decodedThisRequest_.emplace(pinyin, decoded);
  return decoded;
}

std::vector<std::string> Base::decoderSplit(const std::string& pinyin) {
  std::optional<Decoded> decoded = decode(pinyin);
  return decoded ? decoded->segments : std::vector<std::string>{};
}

// Having no decoder and a search that throws a std::exception both give a default EngineResult, so
// callers cannot tell them apart. The outcome is not remembered as in decode().
EngineResult Base::bestSentence(const PyCodeList& pyList) const {
  return ZanvoEngine::withEngineFor(requestWaitLimit(), [&](ZanvoEngine* engine) -> EngineResult {
    if (engine == nullptr) return {};
    try {
      return engine->candidatesWithSplit(pyList, 1);
    } catch (const std::exception&) {
      return {};  // a failed search only costs the sentence
    }
  });
}

// "nihao" split into ni and hao gives "ni'hao". When a decoder ran but found no path the key is
// empty; the raw buffer is returned only when there was no decoder.
std::string Base::emojiKey(StrategyDatabase&) {
  const std::optional<Decoded> decoded = decode(inputBuffer_);
  if (!decoded) return inputBuffer_;
  std::string key;
  for (const std::string& segment : decoded->segments) {
    if (!key.empty()) key += StringPool::APOSTROPHE;
    key += segment;
  }
  return key;
}

CodeTableList Base::extraCustomPhrases(StrategyDatabase&, const ZEConfigDelegate&) { return {}; }

// The pointer leads into py2hzDic_, so it must not outlive the strategy.
const std::vector<std::string>* Base::charactersOf(const std::string& key) const {
  auto it = py2hzDic_.find(key);
  return it == py2hzDic_.end() ? nullptr : &it->second;
}

// With highestKey 3 and entries under 1 and 3, the list of 3 comes first, then that of 1; absent
// keys are skipped and keys above highestKey ignored. A negative highestKey gives an empty list.
// The records are shared, not copied.
CodeTableList Base::joinSubResults(int32_t highestKey) const {
  CodeTableList result;
  for (int32_t key = highestKey; key >= 0; --key) {
    auto it = resultCache_.find(key);
    if (it != resultCache_.end()) result.insert(result.end(), it->second.begin(), it->second.end());
  }
  return result;
}

void Base::insertFutureWord(CodeTableList& list, CodeTablePtr word) {
  constexpr size_t kFutureWordPosition = 2;
  // Clamping keeps the iterator within the list: five entries give index 2, one entry gives 1, and
  // an empty list gives 0.
  const size_t at = std::min(kFutureWordPosition, list.size());
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(word));
}

}  // namespace zanvo
