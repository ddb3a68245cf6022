// The decoder over the shipped data files in the build's resource folder.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/utils/engine_data.h"
#include "engine/utils/resource_locator.h"
#include "engine/zanvo_engine.h"

namespace zanvo {
namespace {

class ShippedDecoderTest : public ::testing::Test {
 protected:
  // Runs before each test on a new fixture object, so every test starts with a decoder that has
  // solved nothing yet.
  void SetUp() override {
    auto vocab = ResourceLocator::pathForResource("zvo.vocab", "bin");
    auto binLM = ResourceLocator::pathForResource("zvo", "binlm");
    auto pinyinDAT = ResourceLocator::pathForResource("zvo", "pydat");
    // A fatal failure here leaves SetUp and makes gtest skip the test body, so the three optionals
    // are dereferenced below only when all of them hold a path.
    ASSERT_TRUE(vocab && binLM && pinyinDAT) << "no shipped data in " << ResourceLocator::resourceDir();
    EngineData data = loadEngineDataParallelBlocking(*vocab, *binLM, *pinyinDAT);
    // Kept so that a test can build further decoders over the same loaded data without reading the
    // files again.
    data_ = data;
    decoder_ = ZanvoEngine::forTesting(data.vocab, data.binLM, data.pinyinDAT, nullptr, 20);
  }
  EngineData data_;
  std::shared_ptr<ZanvoEngine> decoder_;
};

TEST_F(ShippedDecoderTest, BestSentences) {
  struct Case {
    const char* pinyin;
    const char* sentence;
  } cases[] = {
      {"nihao", "你好"},
      {"zhongguo", "中国"},
      {"woaibeijingtiananmen", "我爱北京天安门"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pinyin);
    const auto paths = decoder_->solve(c.pinyin, 1);
    // Must be fatal, because the next line indexes the first path.
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].sentence, c.sentence);
  }
  // The letters alone would also allow ti, an, an, men at the end; the split has to follow the
  // best sentence.
  EXPECT_EQ(decoder_->getSplitPinyin("woaibeijingtiananmen"),
            (std::vector<std::string>{"wo", "ai", "bei", "jing", "tian", "an", "men"}));
}

TEST_F(ShippedDecoderTest, BestSingleWords) {
  EXPECT_EQ(decoder_->candidates1Gram("nihao", 1).candidates, std::vector<std::string>{"你好"});
  EXPECT_EQ(decoder_->candidates1Gram("zhongguo", 1).candidates, std::vector<std::string>{"中国"});
  const int32_t zhong = *PyString::pyCode("zhong"), guo = *PyString::pyCode("guo");
  EXPECT_EQ(decoder_->candidates1Gram(PyCodeList{{zhong}, {guo}}, 1, false).candidates,
            std::vector<std::string>{"中国"});
}

// One decoder fed prefix after prefix (reusing the beams the inputs share)
// answers like a fresh decoder for each.
TEST_F(ShippedDecoderTest, TypingKeyByKeyAnswersLikeAFreshSearch) {
  const std::string buffers[] = {"zhonghuarenmingongheguowansui", "jintiantianqihenhaowomenyiqi"};
  std::vector<std::string> inputs;
  for (const std::string& buffer : buffers) {
    // Grows the buffer letter by letter, then shrinks it again. The second loop starts at the full
    // buffer, which repeats the last input, and goes down to five letters fewer. For the 29-letter
    // buffer that is 29 to 24.
    for (size_t n = 1; n <= buffer.size(); ++n) inputs.push_back(buffer.substr(0, n));
    for (size_t n = buffer.size(); n > buffer.size() - 6; --n) inputs.push_back(buffer.substr(0, n));  // backspace
    std::string typo = buffer;
    // Changes one letter in the middle, so only the part before it is shared with the previous
    // input. In the first buffer index 14 turns gong into xong, leaving the 14 letters of
    // zhonghuarenmin in common.
    typo[typo.size() / 2] = 'x';
    inputs.push_back(typo);
  }
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input);
    auto fresh = ZanvoEngine::forTesting(data_.vocab, data_.binLM, data_.pinyinDAT, nullptr, 20);
    EXPECT_EQ(decoder_->solve(input, 5), fresh->solve(input, 5));
    // Called on the long-lived decoder only and its result dropped: a single-word query between
    // two solves must not alter the next answer.
    decoder_->candidates1Gram(input, 20);
  }
}

}  // namespace
}  // namespace zanvo
