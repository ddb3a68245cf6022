// Full pinyin's spelling rewrite and typing-error correction.
#include <cstdint>

#include "engine/correction/pinyin_corrector.h"
#include "engine/inputstrategy/quanpin.h"
#include "engine/utils/debug_trace.h"
#include "engine/utils/utf16_units.h"

namespace zanvo {
namespace {

// Pairs a getter of the configuration, held as a member pointer, with the rewrite it switches on.
// The views point at string literals, so a row owns nothing and the table can be constexpr.
struct Rewrite {
  bool (ZEConfigDelegate::*enabled)() const;
  std::string_view from;
  std::string_view to;
};

// Row order is part of the result, since each row works on the text the rows above it left. With
// the last two on, "gmg" has no "gn" and ends as "gng"; with mg first, the new "gng" would be
// rewritten again to "ngg".
constexpr Rewrite kRewrites[] = {
    {&ZEConfigDelegate::iou2iu, "iou", "iu"}, {&ZEConfigDelegate::uei2ui, "uei", "ui"},
    {&ZEConfigDelegate::uen2un, "uen", "un"}, {&ZEConfigDelegate::gn2ng, "gn", "ng"},
    {&ZEConfigDelegate::mg2ng, "mg", "ng"},
};

// Makes one pass over the source and resumes after each match, so replaced text is never searched
// again: "jiouxiou" gives "jiu", then "xiu". `from` must not be empty, or the search would stop
// advancing and loop forever.
std::string replaceAll(const std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  size_t begin = 0;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, begin)) {
    out.append(text, begin, at - begin);
    out += to;
    begin = at + from.size();
  }
  out.append(text, begin);
  return out;
}

// "[a, b]"
std::string listText(const std::vector<std::string>& segments) {
  std::string text = "[";
  for (size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) text += ", ";
    text += segments[i];
  }
  return text + "]";
}

bool debugging() { return PinyinCorrector::DEBUG_MODE.load(); }

}  // namespace

std::string Quanpin::correctQuanpinInput(const std::string& input, const ZEConfigDelegate& config) {
  std::string text = input;
  for (const Rewrite& rewrite : kRewrites) {
    if ((config.*rewrite.enabled)()) text = replaceAll(text, rewrite.from, rewrite.to);
  }
  return text;
}

bool Quanpin::isCompletelyParsed(const std::vector<std::string>& segments) {
  if (segments.empty()) return false;
  for (const std::string& segment : segments) {
    // Single letters are settled here without asking isValidPinyin, so a bare initial such as the
    // h of {"ni", "h"} makes the whole split incomplete.
    if (segment.size() == 1) {
      if (std::string_view("aeoAEO").find(segment[0]) == std::string_view::npos) return false;
    } else if (!PyString::isValidPinyin(std::string_view(segment))) {
      return false;
    }
  }
  return true;
}

// Input that splits completely returns before any candidate is generated. A split with bare
// initials, such as b, j, counts as incomplete, so abbreviations are tried for correction too and
// stay as they are when no candidate is complete.
std::string Quanpin::correctTypingErrors(const std::string& workingInput, const std::string& buffer,
                                         StrategyDatabase& d, const ZEConfigDelegate& c) {
  const std::vector<std::string> split = segments(workingInput);
  const bool complete = isCompletelyParsed(split);
  if (debugging()) {
    writeTraceLine("[CORRECTION] Original: '" + workingInput + "' → segments=" + listText(split) +
                   ", complete=" + (complete ? "true" : "false"));
  }
  if (complete) {
    if (debugging()) writeTraceLine("[CORRECTION] Original parses successfully, no correction needed");
    return workingInput;
  }

  const PinyinCorrector corrector(correctionLevelFromInt(c.pinyinCorrectionLevel()), d.keyboardLayout());
  // Candidates go through the same split as the input, so both are held to one measure of
  // completeness.
  return bestCorrection(workingInput, buffer, corrector.generateCorrectedInputs(workingInput),
                        [this](const std::string& text) { return segments(text); });
}

std::string Quanpin::bestCorrection(const std::string& workingInput, const std::string& buffer,
                                    std::vector<std::string> candidates, const Splitter& split) {
  // The cut comes before the length check, so a candidate skipped for its length still uses up one
  // of the places.
  if (candidates.size() > kMaxCorrections) candidates.resize(kMaxCorrections);
  const size_t inputLength = utf16Length(workingInput);
  const size_t allowedShortening = inputLength >= 5 ? 2 : 1;
  size_t bestCount = SIZE_MAX;
  std::string best = workingInput;
  for (const std::string& candidate : candidates) {
    const size_t length = utf16Length(candidate);
    // The first comparison guards the unsigned subtraction: for a candidate longer than the input
    // it would wrap to a huge number and reject it. Longer candidates have no limit.
    if (length < inputLength && inputLength - length > allowedShortening) continue;
    const std::vector<std::string> segments = split(candidate);
    if (segments.empty()) continue;
    const bool complete = isCompletelyParsed(segments);
    if (debugging()) {
      writeTraceLine("[CORRECTION] Testing '" + candidate + "' → segments=" + listText(segments) +
                     ", complete=" + (complete ? "true" : "false"));
    }
    // The strict comparison keeps the earlier candidate on a tie: with counts 3, 2, 2 the second
    // one stays.
    if (complete && segments.size() < bestCount) {
      bestCount = segments.size();
      best = candidate;
      if (debugging()) {
        writeTraceLine("[CORRECTION] New best: '" + candidate + "' with " + std::to_string(bestCount) +
                       " segments");
      }
      // Empty splits were skipped above, so no later candidate can have fewer than one segment.
      if (bestCount == 1) break;
    }
  }
  if (best != workingInput && debugging()) {
    writeTraceLine("[CORRECTION] Quanpin: '" + buffer + "' → '" + best + "'");
  }
  return best;
}

}  // namespace zanvo
