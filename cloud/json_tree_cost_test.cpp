#include "cloud/json_tree_cost.h"

#include <malloc.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>

#include <nlohmann/json.hpp>

// The bytes this thread holds through operator new while `counting`, and
// their peak: what a parse really takes, chunk headers included.
namespace {
thread_local bool counting = false;
thread_local int64_t liveBytes = 0;
thread_local int64_t peakBytes = 0;

int64_t heldBy(void* p) { return static_cast<int64_t>(malloc_usable_size(p)) + 8; }
}  // namespace

void* operator new(size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  if (counting) {
    liveBytes += heldBy(p);
    peakBytes = std::max(peakBytes, liveBytes);
  }
  return p;
}
void operator delete(void* p) noexcept {
  if (p && counting) liveBytes -= heldBy(p);
  std::free(p);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }

namespace zanvo {
namespace {

int64_t treePeak(const std::string& text) {
  liveBytes = peakBytes = 0;
  counting = true;
  { auto tree = nlohmann::json::parse(text); }
  counting = false;
  return peakBytes;
}

std::string repeated(const std::string& open, const std::string& item, int times, const std::string& close) {
  std::string text = open;
  for (int i = 0; i < times; ++i) text += (i ? "," : "") + item;
  return text + close;
}

// The figures are never below what parsing really takes at its peak, nor
// far above it, for the shapes that expand most, for long tokens and for
// ordinary requests.
TEST(JsonTreeCost, FollowsWhatParsingReallyTakes) {
  std::string members = "{";
  for (int i = 0; i < 20000; ++i) members += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
  members += "}";
  const std::string save =
      R"({"policy": "ifUnchanged", "record": {"recordType": "Backups", "recordName": "5A9B-4C1D",
          "fields": {"Comment": "a comment longer than fifteen bytes", "DownloadTimes": 3,
                     "Config": {"asset": ")" + std::string(64, 'a') + R"(", "size": 1234}}},
          "changedKeys": ["Comment", "DownloadTimes", "Config"]})";
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty objects", repeated("[", "{}", 70000, "]")},
      {"empty arrays", repeated("[", "[]", 70000, "]")},
      {"one more than a power of two", repeated("[", "0", 65537, "]")},
      {"short strings", repeated("[", "\"ab\"", 50000, "]")},
      {"long strings", repeated("[", "\"" + std::string(100, 'x') + "\"", 5000, "]")},
      {"many members", members},
      {"a long key and text", "{\"" + std::string(300, 'k') + "\": \"" + std::string(1 << 20, 't') + "\"}"},
      {"escaped text", "[\"" + repeated("", "\\u0041", 100000, "") + "\"]"},
      {"spaces", "[" + std::string(1 << 20, ' ') + "1]"},
      {"literals", repeated("[", "true", 100000, "]")},
      {"nested", repeated("[", "[[{\"a\":[1,2,{\"b\":null}]}]]", 10000, "]")},
      {"a save request", save},
  };
  for (const auto& c : cases) {
    liveBytes = peakBytes = 0;
    counting = true;
    auto tree = jsonTreeBytes(c.text, 32, int64_t{1} << 30);
    counting = false;
    ASSERT_TRUE(tree) << c.what << ": " << tree.error().message;
    const int64_t parser = jsonParserBytes(c.text);
    EXPECT_LE(peakBytes, parser + 1024) << c.what << ": the measuring pass itself";
    const int64_t real = treePeak(c.text);
    EXPECT_GE(parser + *tree, real) << c.what;
    EXPECT_LE(parser + *tree, 3 * real + 1024) << c.what;
  }
}

TEST(JsonTreeCost, RefusesMalformedDeepAndCostlyTextsBeforeBuildingThem) {
  const std::string wide = repeated("[", "{}", 700000, "]");  // 2 MiB
  const struct {
    const char* what;
    std::string text;
    CloudErrorCode code;
  } cases[] = {
      {"malformed", "{\"a\": }", CloudErrorCode::InvalidArguments},
      {"cut short", "[{},{}", CloudErrorCode::InvalidArguments},
      {"trailing bytes", "{} {}", CloudErrorCode::InvalidArguments},
      {"empty", "", CloudErrorCode::InvalidArguments},
      {"33 levels", std::string(33, '[') + std::string(33, ']'), CloudErrorCode::InvalidArguments},
      {"2 MiB of nested [", std::string(2 << 20, '['), CloudErrorCode::InvalidArguments},
      {"2 MiB of empty objects", wide, CloudErrorCode::LimitExceeded},
  };
  for (const auto& c : cases) {
    liveBytes = peakBytes = 0;
    counting = true;
    auto figure = jsonTreeBytes(c.text, 32, 16 << 20);
    counting = false;
    ASSERT_FALSE(figure) << c.what;
    EXPECT_EQ(figure.error().code, c.code) << c.what << ": " << figure.error().message;
    EXPECT_LE(peakBytes, jsonParserBytes(c.text) + 1024) << c.what << ": the error message aside";
  }
  auto deepest = jsonTreeBytes(std::string(32, '[') + std::string(32, ']'), 32, 16 << 20);
  EXPECT_TRUE(deepest);
}

}  // namespace
}  // namespace zanvo
