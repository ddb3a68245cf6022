// PinyinLookupTest: the frame of the tests of the database's decoder-backed
// word lookups: a small decoder dictionary in the process's pool, an
// extended.db, and a double-pinyin translator whose keys are easy to read.
//
// Decoder words (log probability):
//   zhong'guo       中国 -1.0, 种果 -2.0, 忠果 -3.0
//   ni'hao 你好 -1.5    e'a 额啊 -2.0    ni'hao'zhong'guo 你好中国 -3.0
//   shi             是 时 事 十 市 世 式 诗, from -1.0 down in steps of 0.2
//   zhong'guo'ren   中国仁 -2.5
// extended.db (no tables beyond w3):
//   w2  zhong guo 众国 1, zhong guo 忠果 2, e a 鹅啊 1,
//       zhong gai 中盖 1, zhong gai 中盖 2
//   w3  zhong guo ren 众国人 1
// Double-pinyin keys: v = zh, s = ong, o = uo, d = ai, a lone g is the
// initial g, and the pair xx names nothing (code 0): "vsgo" is zhong guo,
// "vsgd" zhong gai, "vg" zh g.
#ifndef ZANVO_ENGINE_TESTING_PINYIN_LOOKUP_TEST_BASE_H_
#define ZANVO_ENGINE_TESTING_PINYIN_LOOKUP_TEST_BASE_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/double2pinyin.h"
#include "engine/testing/database_test_base.h"
#include "engine/testing/decoder_fixture.h"
#include "engine/testing/double_pinyin_schemes.h"
#include "engine/testing/scoped_decoder_pool.h"

namespace zanvo::testing {

// The CREATE TABLE statement of extended.db's table of words of `syllables`
// syllables (columns p1 ... pN, Word, Weight, CellID).
inline std::string extendedTableSql(int syllables) {
  std::string columns;
  for (int k = 1; k <= syllables; ++k) columns += "p" + std::to_string(k) + " int, ";
  return "CREATE TABLE w" + std::to_string(syllables) + " (" + columns +
         "Word TEXT, Weight double, CellID int)";
}

class PinyinLookupTest : public DatabaseTest {
 protected:
  static DecoderFixture dictionary() {
    DecoderFixture f;
    f.word("中国", "zhong'guo", -1.0f);
    f.word("种果", "zhong'guo", -2.0f);
    f.word("忠果", "zhong'guo", -3.0f);
    f.word("你好", "ni'hao", -1.5f);
    f.word("额啊", "e'a", -2.0f);
    f.word("你好中国", "ni'hao'zhong'guo", -3.0f);
    float p = -1.0f;
    for (const char* w : {"是", "时", "事", "十", "市", "世", "式", "诗"}) {
      f.word(w, "shi", p);
      p -= 0.2f;
    }
    f.word("中国仁", "zhong'guo'ren", -2.5f);
    return f;
  }

  void SetUp() override {
    std::vector<std::string> extended = {extendedTableSql(2), extendedTableSql(3)};
    extended.push_back(
        "INSERT INTO w2 VALUES ('zhong', 'guo', '众国', 1, 1), ('zhong', 'guo', '忠果', 2, 1), "
        "('e', 'a', '鹅啊', 1, 1), ('zhong', 'gai', '中盖', 1, 1), ('zhong', 'gai', '中盖', 2, 1)");
    extended.push_back("INSERT INTO w3 VALUES ('zhong', 'guo', 'ren', '众国人', 1, 1)");
    runSql(folders.dataFile("extended.db"), extended);
    config->extendedDict_ = true;
    ASSERT_TRUE(db.needsReloadDBLink(config));
    startPool(dictionary());
  }

  void startPool(const DecoderFixture& f, int32_t poolSize = 1) {
    pool.reset();
    pool.emplace(f.build(), config, poolSize);
  }

  // Double pinyin with the keys of the header.
  void useDoublePinyin() {
    config->quanPin_ = false;
    db.setD2f(std::make_shared<Double2Pinyin>(
        config,
        makeScheme({{"v", "zh"}, {"g", "g"}}, {{"s", "ong"}, {"o", "uo"}, {"d", "ai"}},
                   {{"xx", "zz"}}),
        KeyboardLayout::Qwerty));
  }

  std::optional<ScopedDecoderPool> pool;
};

}  // namespace zanvo::testing

#endif  // ZANVO_ENGINE_TESTING_PINYIN_LOOKUP_TEST_BASE_H_
