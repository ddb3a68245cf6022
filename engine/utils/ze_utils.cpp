/*
 * Builds SQL conditions over the columns p1, p2 and so on, one per position of the input, joined
 * with "and". One method takes numeric codes and the other takes spellings; both turn a position's
 * alternatives into an "in" list, or into a range when a lone value passes isShengMu. The result
 * starts with a space, and an empty input gives just that space.
 */
#include "engine/utils/ze_utils.h"

#include <string_view>

namespace zanvo {
namespace {

void appendColumn(std::string& out, size_t position) {
  out += 'p';
  out += std::to_string(position + 1);
}

// The text as the body of a single-quoted SQL literal.
void appendLiteralBody(std::string& out, std::string_view text) {
  // Doubling each quote keeps it inside the literal: a'b becomes a''b.
  for (char c : text) {
    if (c == '\'') out += '\'';
    out += c;
  }
}

}  // namespace

std::string ZEUtils::getSql4DagDBFrom(const PyCodeList& pyList) {
  std::string out = " ";
  if (pyList.empty()) return out;
  for (size_t i = 0; i < pyList.size(); ++i) {
    const std::vector<int32_t>& codes = pyList[i];
    // The range includes both ends. Otherwise, codes 12 and 15 at position 0 give p1 in
    // ('12','15').
    if (codes.size() == 1 && PyString::isShengMu(codes[0])) {
      const PyCodeRange range = PyString::getShengMuRange(codes[0]);
      appendColumn(out, i);
      out += " >= '" + std::to_string(range.first) + "' and ";
      appendColumn(out, i);
      out += " <= '" + std::to_string(range.last) + "' and ";
    } else {
      appendColumn(out, i);
      out += " in ('";
      for (size_t j = 0; j < codes.size(); ++j) {
        if (j > 0) out += "','";
        out += std::to_string(codes[j]);
      }
      out += "') and ";
    }
  }
  // Both branches end in "and ", so a non-empty list has these four characters to cut; the space
  // before them stays.
  out.resize(out.size() - 4);  // the last "and "
  return out;
}

std::string ZEUtils::getSqlStringFrom(const PyStringList& fuzzyList) {
  std::string out = " ";
  for (size_t i = 0; i < fuzzyList.size(); ++i) {
    const std::vector<std::string>& spellings = fuzzyList[i];
    // Only the last position can become a range here. A final "n" at index 1 gives p2 >= 'n' and
    // p2 < 'nzzzzzzzz', with no trailing "and" to remove.
    if (i + 1 == fuzzyList.size() && spellings.size() == 1 &&
        PyString::isShengMu(spellings[0])) {
      appendColumn(out, i);
      out += " >= '";
      appendLiteralBody(out, spellings[0]);
      out += "' and ";
      appendColumn(out, i);
      out += " < '";
      appendLiteralBody(out, spellings[0]);
      out += "zzzzzzzz'";
      return out;
    }
    appendColumn(out, i);
    out += " in ('";
    for (size_t j = 0; j < spellings.size(); ++j) {
      if (j > 0) out += "','";
      appendLiteralBody(out, spellings[j]);
    }
    out += "') and ";
  }
  constexpr std::string_view kAnd = " and ";
  if (std::string_view(out).ends_with(kAnd)) out.resize(out.size() - kAnd.size());
  return out;
}

}  // namespace zanvo
