/*
 * Checks the output conversion with real OpenCC chains wrapped in counters, and with a three-entry
 * Martian table in place of the shipped one. The counters show what the converted text alone
 * cannot: whether an answer came from the cache and whether a chain was built again. The tests
 * also cover switched-off and unknown kinds, a factory that fails, and replacement by whole
 * user-perceived characters. The last test reads the real "jt2hx.plist" and so needs the built
 * resources.
 */
#include "ZanvoMac3/core/output_script.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace zanvo {
namespace {

// Real OpenCC chains that count their conversions and the chains made.
struct CountingFactory {
  struct Counting : ScriptConversion {
    Counting(std::unique_ptr<ScriptConversion> real, int* calls) : real(std::move(real)), calls(calls) {}
    std::string convert(const std::string& text) override {
      ++*calls;
      return real->convert(text);
    }
    std::unique_ptr<ScriptConversion> real;
    // Points at the factory's counter, which goes on counting across chains when the kind changes.
    int* calls;
  };

  OutputScriptConverter::ConversionFactory factory() {
    // Captures this, so a CountingFactory must outlive the converter that holds the function; each
    // test declares it first.
    return [this](int32_t kind) -> std::unique_ptr<ScriptConversion> {
      kindsMade.push_back(kind);
      auto real = makeOpenccConversion(kind);
      // A null chain is passed on as null, so a kind without a chain looks the same to the
      // converter as with the real factory.
      return real ? std::make_unique<Counting>(std::move(real), &calls) : nullptr;
    };
  }
  int calls = 0;
  std::vector<int32_t> kindsMade;
};

const MartianTable& smallMartianTable() {
  static const MartianTable table{{"你", "伱"}, {"好", "恏"}, {"👍🏽", "x"}};
  return table;
}

TEST(OutputScriptTest, RegionalKinds) {
  OutputScriptConverter converter;
  struct Case {
    int32_t kind;
    const char* in;
    const char* out;
  } cases[] = {
      {0, "软件", "軟件"}, {5, "软件", "軟體"}, {2, "軟體", "软体"}, {3, "鼠标", "鼠標"},
      {1, "鼠标", "鼠標"}, {5, "鼠标", "滑鼠"}, {0, "abc 123", "abc 123"},
  };
  for (const Case& c : cases) {
    // Cached results do not carry their kind: without this, "软件" under kind 5 would be answered
    // with the "軟件" cached under kind 0 instead of "軟體".
    converter.clearCache();
    EXPECT_EQ(converter.convert(c.in, true, c.kind), c.out) << c.kind << " " << c.in;
  }
}

TEST(OutputScriptTest, OneChainPerKindAndOneConversionPerText) {
  CountingFactory counting;
  OutputScriptConverter converter(counting.factory(), smallMartianTable);
  EXPECT_EQ(converter.convert("软件", true, 0), "軟件");
  EXPECT_EQ(converter.convert("软件", true, 0), "軟件");
  EXPECT_EQ(counting.calls, 1);
  EXPECT_EQ(converter.convert("鼠标", true, 0), "鼠標");
  EXPECT_EQ(counting.kindsMade, std::vector<int32_t>{0}) << "the chain is kept while the kind stays";

  // The cache is shared by the kinds until it is cleared.
  EXPECT_EQ(converter.convert("软件", true, 2), "軟件");
  // Two conversions for four calls: one each for "软件" and "鼠标"; the repeat and the call under kind
  // 2 were answered from the cache.
  EXPECT_EQ(counting.calls, 2);
  converter.clearCache();
  EXPECT_EQ(converter.convert("軟件", true, 2), "软件");
  EXPECT_EQ(counting.kindsMade, (std::vector<int32_t>{0, 2}));
}

TEST(OutputScriptTest, OffOrUnknownKindsLeaveTheText) {
  CountingFactory counting;
  OutputScriptConverter converter(counting.factory(), smallMartianTable);
  EXPECT_EQ(converter.convert("软件", true, 0), "軟件");
  for (int32_t kind : {0, 4, 5}) EXPECT_EQ(converter.convert("软件", false, kind), "软件");
  for (int32_t kind : {-1, 6, 100}) {
    EXPECT_EQ(converter.convert("软件", true, kind), "软件") << kind << ": not the last chain, not the cache";
  }
  // Only the first call reached the factory: a switched-off conversion and an unknown kind return
  // before a chain is asked for.
  EXPECT_EQ(counting.kindsMade, std::vector<int32_t>{0});
}

TEST(OutputScriptTest, AChainThatCannotBeMadeIsTriedAgain) {
  int attempts = 0;
  OutputScriptConverter converter([&](int32_t) -> std::unique_ptr<ScriptConversion> {
    ++attempts;
    return nullptr;
  });
  EXPECT_EQ(converter.convert("软件", true, 0), "软件");
  EXPECT_EQ(converter.convert("软件", true, 0), "软件");
  // The second call asks the factory again, so neither the failed chain nor the unconverted text
  // was kept as a result.
  EXPECT_EQ(attempts, 2);
}

TEST(OutputScriptTest, MartianScriptByUserPerceivedCharacter) {
  CountingFactory counting;
  OutputScriptConverter converter(counting.factory(), smallMartianTable);
  EXPECT_EQ(converter.convert("你好, Hello 123!", true, 4), "伱恏, Hello 123!");
  // "👍🏽" is two code points but one character and one key of the table; the bare "👍" is no key and
  // stays.
  EXPECT_EQ(converter.convert("👍🏽👍", true, 4), "x👍") << "a skin tone belongs to its emoji";
  EXPECT_EQ(counting.calls, 0);
  EXPECT_TRUE(counting.kindsMade.empty());
}

TEST(OutputScriptTest, ShippedMartianTable) {
  const MartianTable& table = shippedMartianTable();
  ASSERT_GT(table.size(), 1000u) << "jt2hx.plist is built into the resources";
  OutputScriptConverter converter;
  const std::string converted = converter.convert("你好abc", true, 4);
  EXPECT_NE(converted, "你好abc");
  EXPECT_TRUE(converted.ends_with("abc")) << converted;
  EXPECT_EQ(converter.convert("Zanvo 2024", true, 4), "Zanvo 2024");
}

}  // namespace
}  // namespace zanvo
