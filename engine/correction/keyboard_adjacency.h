// KeyboardAdjacency: which letter keys sit directly beside a letter key, for
// the typing corrector and the double-pinyin translator's corrections.
//
// Three tables (QWERTY, Dvorak, Colemak) are built from the layouts' letter
// rows: a letter's neighbours are the letter before it in its row, then the
// letter after it. There are no neighbours across rows, and a letter whose
// other side is a punctuation key counts as a row end, so each of the 26
// lower-case letters has one or two neighbours and the relation is
// symmetric. The order (left first) is the order callers try them in.
//
// Layout choice: Dvorak uses the Dvorak table, Colemak and Colemak27 the
// Colemak table, every other layout the QWERTY table.
//
// Thread-safety: the one instance is built on first use (concurrent first
// users wait) and never changes; every call may run on any thread.
#ifndef ZANVO_ENGINE_CORRECTION_KEYBOARD_ADJACENCY_H_
#define ZANVO_ENGINE_CORRECTION_KEYBOARD_ADJACENCY_H_

#include <array>
#include <string_view>
#include <vector>

#include "engine/constant/keyboard_layout.h"

namespace zanvo {

class KeyboardAdjacency {
 public:
  // The neighbours of one key, left neighbour first; at most two.
  using Neighbours = std::vector<char16_t>;
  // Indexed by letter - 'a'.
  using Table = std::array<Neighbours, 26>;

  static const KeyboardAdjacency& shared();

  KeyboardAdjacency(const KeyboardAdjacency&) = delete;
  KeyboardAdjacency& operator=(const KeyboardAdjacency&) = delete;

  // The neighbours of `c` (one UTF-16 unit, compared in lower case) on
  // `layout`; the empty set for anything that is not a letter key. The
  // reference stays valid for the life of the process.
  const Neighbours& getAdjacent(char16_t c, KeyboardLayout layout) const;

  // True when `b` (in lower case) is a neighbour of `a`; never for a == a.
  bool areAdjacent(char16_t a, char16_t b, KeyboardLayout layout) const;

  const Table& qwertyAdjacency() const { return qwerty_; }
  const Table& dvorakAdjacency() const { return dvorak_; }
  const Table& colemakAdjacency() const { return colemak_; }

  // Builds a table from the three letter rows of a layout, top row first.
  static Table buildTable(std::string_view top, std::string_view home, std::string_view bottom);

 private:
  KeyboardAdjacency();

  Table qwerty_;
  Table dvorak_;
  Table colemak_;
};

}  // namespace zanvo

#endif  // ZANVO_ENGINE_CORRECTION_KEYBOARD_ADJACENCY_H_
