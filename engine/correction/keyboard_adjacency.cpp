/*
 * Builds the neighbour table of each layout from strings of letter rows and answers lookups from
 * it. A lookup lower-cases the key, rejects what is not a to z, picks the table for the layout and
 * indexes it by letter. areAdjacent searches the list that lookup returns, so both follow one rule
 * for layouts.
 */
#include "engine/correction/keyboard_adjacency.h"

namespace zanvo {
namespace {

// Simple lower-case mapping, as far as it can reach a table key: A-Z, and the
// two other characters whose lower case is an ASCII letter.
char16_t toLowerKey(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c - u'A' + u'a');
  if (c == u'\u0130') return u'i';  // LATIN CAPITAL LETTER I WITH DOT ABOVE
  if (c == u'\u212A') return u'k';  // KELVIN SIGN
  return c;
}

}  // namespace

const KeyboardAdjacency& KeyboardAdjacency::shared() {
  static const KeyboardAdjacency instance;
  return instance;
}

// The three rows of a layout must together hold each letter once: a repeated letter would collect
// neighbours from both places, and a missing one would have none.
KeyboardAdjacency::KeyboardAdjacency()
    : qwerty_(buildTable("qwertyuiop", "asdfghjkl", "zxcvbnm")),
      dvorak_(buildTable("pyfgcrl", "aoeuidhtns", "qjkxbmwvz")),
      colemak_(buildTable("qwfpgjluy", "arstdhneio", "zxcvbkm")) {}

KeyboardAdjacency::Table KeyboardAdjacency::buildTable(std::string_view top, std::string_view home,
                                                       std::string_view bottom) {
  Table table;
  for (std::string_view row : {top, home, bottom}) {
    for (size_t i = 0; i < row.size(); ++i) {
      // Rows may hold only a to z; another character would index outside the 26 slots.
      Neighbours& n = table[static_cast<size_t>(row[i] - 'a')];
      // In "asdfghjkl", s receives a and then d, while a, the first key, receives only s.
      if (i > 0) n.push_back(static_cast<char16_t>(row[i - 1]));
      if (i + 1 < row.size()) n.push_back(static_cast<char16_t>(row[i + 1]));
    }
  }
  return table;
}

const KeyboardAdjacency::Neighbours& KeyboardAdjacency::getAdjacent(char16_t c,
                                                                    KeyboardLayout layout) const {
  // Static because a reference to it is returned and must outlive the call.
  static const Neighbours kNone;
  const char16_t key = toLowerKey(c);
  if (key < u'a' || key > u'z') return kNone;
  const Table* table = &qwerty_;
  if (layout == KeyboardLayout::Dvorak) {
    table = &dvorak_;
  } else if (layout == KeyboardLayout::Colemak || layout == KeyboardLayout::Colemak27) {
    table = &colemak_;
  }
  return (*table)[static_cast<size_t>(key - u'a')];
}

bool KeyboardAdjacency::areAdjacent(char16_t a, char16_t b, KeyboardLayout layout) const {
  // Only b is folded here, since getAdjacent folds a itself.
  const char16_t key = toLowerKey(b);
  for (char16_t n : getAdjacent(a, layout)) {
    if (n == key) return true;
  }
  return false;
}

}  // namespace zanvo
