#include "engine/inputstrategy/character_readings.h"

#include <gtest/gtest.h>

namespace zanvo {
namespace {

int32_t code(std::string_view spelling) { return PyString::pyCode(spelling).value(); }

// Each position's alternatives by spelling.
PyCodeList positions(std::initializer_list<std::initializer_list<std::string_view>> spelled) {
  PyCodeList out;
  for (const auto& position : spelled) {
    out.emplace_back();
    for (std::string_view s : position) out.back().push_back(code(s));
  }
  return out;
}

TEST(CharacterReadingsTest, WhetherSyllablesCanSpellAWord) {
  const CharacterReadings readings(Py2hzMap{{"hao", {"好", "号"}},
                                            {"hai", {"还", "海"}},
                                            {"huan", {"还"}},
                                            {"xue", {"学"}},
                                            {"zhang", {"张"}},
                                            {"hai-f", {"還"}},
                                            {"h", {"好", "还"}},  // a bare initial lists nothing
                                            {"notasyllable", {"海"}}});
  struct Case {
    const char* word;
    PyCodeList positions;
    bool mayRead;
  };
  const Case cases[] = {
      {"好", positions({{"hao"}}), true},
      {"好", positions({{"hai"}}), false},
      // Any reading of a polyphonic character, any alternative of a position.
      {"还", positions({{"huan"}}), true},
      {"还", positions({{"hai"}}), true},
      {"好", positions({{"hai", "hao"}}), true},
      // Traditional entries count.
      {"還", positions({{"hai"}}), true},
      {"還", positions({{"hao"}}), false},
      // Each character at its own position.
      {"好学", positions({{"hao"}, {"xue"}}), true},
      {"好学", positions({{"xue"}, {"hao"}}), false},
      {"海学", positions({{"hao"}, {"xue"}}), false},
      // Nothing to judge by: an unlisted character, a word of another
      // length, a position without reading.
      {"喆", positions({{"hai"}}), true},
      {"好喆", positions({{"hao"}, {"xue"}}), true},
      {"A", positions({{"hai"}}), true},
      {"好学", positions({{"hai"}}), true},
      {"好", positions({{"hai"}, {"xue"}}), true},
      {"好", PyCodeList{{}}, true},
      {"好", PyCodeList{}, true},
      // A bare initial fits the syllables of that initial only (zh is not z).
      {"好", positions({{"h"}}), true},
      {"好", positions({{"x"}}), false},
      {"张", positions({{"z"}}), false},
      {"张", positions({{"zh"}}), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(readings.mayRead(c.word, c.positions), c.mayRead) << c.word << " " << joinToString(c.positions);
  }
  // Bare initials and keys that are no syllable are not kept.
  EXPECT_EQ(readings.size(), 8u);
}

}  // namespace
}  // namespace zanvo
