/*
 * Runs the three-file load in its blocking, deferred and callback forms on small files made by the
 * writers in tools/engine_data. The fixture writes a valid set before each test; the error tests
 * then swap in a missing, short or wrong-kind path and compare the message that comes out. The
 * callback form returns nothing to wait on, so a promise carries its outcome back to the test
 * thread. The last test covers the record's equality, hash and text.
 */
#include "engine/utils/engine_data.h"

#include <future>  // std::promise
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/test_env.h"
#include "tools/engine_data/bin_lm_writer.h"
#include "tools/engine_data/pinyin_dat_writer.h"
#include "tools/engine_data/vocab_writer.h"

namespace zanvo {
namespace {

constexpr int32_t kNi = 0x71f;   // n 0x700, i 0x1f
constexpr int32_t kHao = 0xb04;  // h 0xb00, ao 0x04

// Three small, valid data files in a scratch folder.
class EngineDataFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // A word's position is its id: 你 is 0, 好 is 1 and 你好 is 2. The calls below and expectComplete
    // use these ids.
    VocabWriter({"你", "好", "你好"}).writeFile(vocab_);
    BinLMWriter lm(3);
    lm.setUnigram(2, -1.0f, 0.0f);
    lm.addBigram(0, 1, -0.5f, 0.0f);
    lm.writeFile(binLM_);
    PinyinDatWriter index;
    // The key of two syllables leads to word 2, which is what match() must return in
    // expectComplete.
    index.add({kNi, kHao}, {2});
    index.writeFile(pinyinDAT_);
  }

  // The message of the error that loading the three paths raises.
  static std::string loadError(const std::string& vocab, const std::string& binLM, const std::string& pinyinDAT) {
    try {
      loadEngineDataParallelBlocking(vocab, binLM, pinyinDAT);
    } catch (const std::exception& e) {
      return e.what();
    }
    // Differs from the expected error texts, so a load that wrongly succeeds fails the comparison.
    return "<loaded>";
  }

  // Must stay ahead of the paths: members are initialised in declaration order, and each path is
  // built from this folder.
  testing::ScratchDir dir_;
  std::string vocab_ = dir_.file("zvo.vocab.bin");
  std::string binLM_ = dir_.file("zvo.binlm");
  std::string pinyinDAT_ = dir_.file("zvo.pydat");
  std::string missing_ = dir_.file("missing.binlm");
};

void expectComplete(const EngineData& data) {
  // ASSERT_TRUE leaves this helper at once when a reader is absent, before the lines below would
  // dereference a null pointer.
  ASSERT_TRUE(data.vocab && data.binLM && data.pinyinDAT);
  EXPECT_EQ(data.vocab->size(), 3);
  EXPECT_EQ(data.vocab->get(2), "你好");
  EXPECT_EQ(data.pinyinDAT->match(std::vector<int32_t>{kNi, kHao}), std::vector<int32_t>{2});
  EXPECT_TRUE(data.binLM->getBigram(0, 1).has_value());
}

TEST_F(EngineDataFiles, EveryFormLoadsTheThreeReaders) {
  expectComplete(loadEngineDataParallelBlocking(vocab_, binLM_, pinyinDAT_));
  expectComplete(loadEngineDataParallel(vocab_, binLM_, pinyinDAT_).get());

  std::promise<EngineData> delivered;
  loadEngineDataParallel(vocab_, binLM_, pinyinDAT_, [&](EngineData data, std::exception_ptr error) {
    EXPECT_EQ(error, nullptr);
    delivered.set_value(std::move(data));
  });
  // Blocks until the callback, on its pool thread, has delivered, so the promise it captured by
  // reference is still there when it is used.
  expectComplete(delivered.get_future().get());
}

TEST_F(EngineDataFiles, AMissingFileIsReportedByNameInEveryForm) {
  // Errno 2 is ENOENT, which open() sets for a path that does not exist.
  const std::string expected = "Failed to open file: " + missing_ + ", errno: 2";
  EXPECT_EQ(loadError(vocab_, missing_, pinyinDAT_), expected);

  Deferred<EngineData> deferred = loadEngineDataParallel(vocab_, missing_, pinyinDAT_);
  try {
    deferred.get();
    ADD_FAILURE() << "the load succeeded";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(e.what(), expected);
  }

  std::promise<std::string> delivered;
  loadEngineDataParallel(vocab_, missing_, pinyinDAT_, [&](EngineData data, std::exception_ptr error) {
    // The other two files are valid, yet none of their readers may be handed over.
    EXPECT_EQ(data, EngineData{});
    try {
      // An exception_ptr gives no direct access to its message; rethrowing is the way to read it.
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      delivered.set_value(e.what());
    }
  });
  EXPECT_EQ(delivered.get_future().get(), expected);
}

TEST_F(EngineDataFiles, ReaderErrorsPassThroughUnchanged) {
  std::string tiny = dir_.file("tiny.pydat");
  testing::writeFile(tiny, std::string(10, 'x'));
  // Ten bytes are enough for mapFile to map, so this error comes from the reader.
  EXPECT_EQ(loadError(vocab_, binLM_, tiny), "File too small");
  // Files handed to the wrong readers.
  EXPECT_EQ(loadError(pinyinDAT_, binLM_, pinyinDAT_), "Invalid Vocab Magic: 50594944");
  // The same vocabulary file goes to both other readers, so both messages show the same number.
  EXPECT_EQ(loadError(vocab_, vocab_, pinyinDAT_), "Invalid BinLM Magic: 564f4342");
  EXPECT_EQ(loadError(vocab_, binLM_, vocab_), "Invalid Magic: 564f4342");
}

TEST_F(EngineDataFiles, TwoBrokenFilesFailOnceWithOneOfTheirErrors) {
  std::string tiny = dir_.file("tiny.pydat");
  testing::writeFile(tiny, std::string(10, 'x'));
  // Thread timing decides which load fails first, so either text is accepted; the rounds give both
  // orders a chance to occur.
  for (int round = 0; round < 20; ++round) {
    std::string error = loadError(vocab_, missing_, tiny);
    EXPECT_TRUE(error == "File too small" || error == "Failed to open file: " + missing_ + ", errno: 2") << error;
  }
}

TEST_F(EngineDataFiles, RecordsCompareByTheirReaders) {
  EngineData first = loadEngineDataParallelBlocking(vocab_, binLM_, pinyinDAT_);
  EngineData copy = first;
  EXPECT_EQ(copy, first);
  EXPECT_EQ(copy.hashCode(), first.hashCode());
  EXPECT_EQ(copy.toString(), first.toString());

  // The same files again, but new reader objects: equality compares pointers, not contents.
  EngineData second = loadEngineDataParallelBlocking(vocab_, binLM_, pinyinDAT_);
  EXPECT_NE(second, first);
  EngineData mixed = first;
  // One differing reader out of three is enough to make the records unequal.
  mixed.binLM = second.binLM;
  EXPECT_NE(mixed, first);

  // The ids come from addresses and change between runs, so only their form is checked: signed
  // hex, hence the optional minus.
  EXPECT_TRUE(std::regex_match(first.toString(),
                               std::regex("EngineData\\(vocab=Vocab@-?[0-9a-f]+, binLM=BinLM@-?[0-9a-f]+, "
                                          "pinyinDAT=PinyinDAT@-?[0-9a-f]+\\)")))
      << first.toString();
}

}  // namespace
}  // namespace zanvo
