// A day of typing through the input method's key road: a long text (made by
// bench/long_text.py) typed clause by clause, key by key, through TestClient
// into the input method's ZanvoController on the shipped data (full pinyin,
// learning on, a fresh data folder, the real candidate window offscreen), as
// a typist makes the commits: after the letters of a clause, the longest
// candidate of the window's page that begins the rest of the clause is
// chosen (Space for the first, else its digit); a clause whose next word is
// on none of the first four pages gets the page's first candidate (a miss).
// Each clause ends with "," or "." and the field starts afresh. Between keys
// the window's events are handled and the main queue's clock moves on by
// 120 ms (the typist's pace), untimed. After each clause the benchmark waits
// for the clause's learning writes, as the typist's pace would give them time
// (a typist makes a commit or two a second; here the keys come as fast as
// they are handled): that wait is timed apart ("learn", mean per clause).
//
// Each key is timed from its press to the end of its release. For every
// block of --block characters of the text one line: keys, mean, p99 and
// maximum per key (ms), the mean of the strategy's query per letter, the
// process's processor time per key (every thread: the learning too; it
// follows the work, not the machine's load, more closely than wall time), VmRSS,
// the bytes malloc holds from the system ("arena": in use and free), the
// bytes it has handed out and not had back ("heap") and SQLite's
// share of them ("sqlite": page caches and statements),
// and the sizes of user.db, its write-ahead log, think.db and keys.db (with
// their logs). Then whether the session held:
//   - no block's p99 above 1.2 x the first block's;
//   - no key above 50 ms;
//   - VmRSS at the end of each block less than 10 % above the first block's;
//   - user.db's write-ahead log checkpointed (never above 8 MiB).
// Each key over 50 ms is listed after the verdicts with its UTC time, the
// field it was typed into and the main thread's processor time during it,
// to set beside bench/stall_probe's list of the machine's own stalls.
//
// With --stop-at-end the process leaves right after the last block's line,
// freeing nothing (not even statics), so that a heap profiler's "leaked"
// view lists everything live at that moment: two runs of different length
// stopped this way differ by what the session grew.
//
//   session_bench [--chars N] [--block N] [--stop-at-end] TEXT.tsv
#include "engine/zanvo_engine.h"

#include <malloc.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
#include <sqlite3.h>

#include "ZanvoMac3/controller/testing/controller_rig.h"
#include "ZanvoMac3/core/zanvo_im_engine.h"
#include "bench/clocks.h"
#include "bench/offscreen_qt.h"
#include "bench/road_rig.h"
#include "bench/typing_text.h"
#include "engine/utils/resource_locator.h"

namespace zanvo {
namespace {

using bench::Clause;
using bench::fileSize;
using bench::mean;
using bench::percentile;
using Ms = std::chrono::duration<double, std::milli>;
constexpr double kKeyLimitMs = 50.0;
constexpr double kP99Growth = 1.2;
constexpr double kRssGrowth = 1.10;
constexpr uintmax_t kWalLimit = 8u << 20;
constexpr int kPagesLooked = 4;

// The process's processor time so far (user and system, every thread), ms.
double processorMs() {
  rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double mib(uintmax_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

// A key over the limit, as listed after the verdicts.
struct LateKey {
  std::chrono::system_clock::time_point at;
  std::string key, field;
  double ms = 0, threadMs = 0;
};

struct Block {
  std::vector<double> keys;      // ms, every key
  std::vector<double> strategy;  // ms, letters only
  std::vector<double> learning;  // ms per clause, waiting for its writes
  double p99 = 0;
  double max = 0;
  double processorMs = 0;  // the whole process's, while the block was typed
  long rssKb = 0;
  long anonKb = 0;         // of VmRSS, the process's own pages (heap, stacks)
  long fileKb = 0;         // of VmRSS, mapped files' pages (the model, the dictionaries)
  size_t heapBytes = 0;    // malloc's bytes in use
  size_t arenaBytes = 0;   // malloc's bytes taken from the system (in use or free)
  int64_t sqliteBytes = 0;  // of them, SQLite's (page caches, statements)
  uintmax_t user = 0, userWal = 0, think = 0, keysDb = 0;
};

class Session {
 public:
  Session(testing::ControllerRig& rig) : rig_(rig) {}

  // Presses `key`; its time goes to the block.
  void press(const std::string& key, Block& block) {
    const std::string field = rig_.client().markedText();
    const double threadBefore = bench::threadCpuMs();
    const auto start = std::chrono::steady_clock::now();
    rig_.client().press(key);
    const Ms took = std::chrono::steady_clock::now() - start;
    block.keys.push_back(took.count());
    if (took.count() > kKeyLimitMs) {
      const auto at = std::chrono::system_clock::now() - std::chrono::duration_cast<std::chrono::microseconds>(took);
      lateKeys_.push_back({at, key, field, took.count(), bench::threadCpuMs() - threadBefore});
    }
    QCoreApplication::processEvents();
    rig_.queue().advance(std::chrono::milliseconds(120));
  }

  void type(const Clause& clause, size_t number, Block& block) {
    for (char c : clause.keys) {
      press(std::string(1, c), block);
      block.strategy.push_back(Ms(rig_.engine().lastStrategyTime()).count());
    }
    // The committed part of the field is the clause's beginning.
    bool missed = false;
    for (int step = 0; step < 64 && !rig_.client().markedText().empty(); ++step) {
      const std::string field = rig_.client().text();
      const std::string committed = field.substr(0, field.size() - rig_.client().markedText().size());
      const std::string rest =
          clause.text.rfind(committed, 0) == 0 ? clause.text.substr(committed.size()) : std::string();
      int page = 0;
      int chosen = -1;
      while (true) {
        const std::vector<std::string> texts = rig_.visibleTexts();
        chosen = bench::typistsChoice(texts, rest);
        if (chosen >= 0 || page + 1 >= kPagesLooked || texts.empty()) break;
        press(page % 2 ? "=" : "]", block);
        ++page;
      }
      if (chosen < 0) missed = true;
      if (chosen > 0) ++chosenLater_;
      press(chosen <= 0 ? " " : std::to_string(chosen + 1), block);
    }
    if (missed || rig_.client().text() != clause.text) ++misses_;
    press(number % 2 ? "." : ",", block);
    rig_.client().setText("");
    const auto start = std::chrono::steady_clock::now();
    rig_.engine().finishLearning();
    block.learning.push_back(Ms(std::chrono::steady_clock::now() - start).count());
  }

  int misses() const { return misses_; }
  int chosenLater() const { return chosenLater_; }
  const std::vector<LateKey>& lateKeys() const { return lateKeys_; }

 private:
  testing::ControllerRig& rig_;
  std::vector<LateKey> lateKeys_;
  int misses_ = 0;
  int chosenLater_ = 0;
};

int run(const std::string& path, size_t chars, size_t blockChars, bool stopAtEnd) {
  if (!ResourceLocator::pathForResource("zvo", "binlm")) {
    std::fprintf(stderr, "session_bench: no shipped data in %s\n", ResourceLocator::resourceDir().c_str());
    return 1;
  }
  const std::vector<Clause> clauses = bench::readTypingText(path, chars);
  size_t total = 0;
  for (const Clause& c : clauses) total += c.characters;
  if (clauses.empty()) {
    std::fprintf(stderr, "session_bench: no clauses in %s\n", path.c_str());
    return 1;
  }
  std::string home = (std::filesystem::temp_directory_path() / "zanvo-session.XXXXXX").string();
  if (!::mkdtemp(home.data())) return 1;
  int status = 0;
  {
    testing::RigOptions options;
    options.paths = PlatformPaths{home, home + "/Documents"};
    testing::ControllerRig rig(std::move(options));
    if (!rig.engine().engineStartError().empty()) status = 1;
    bench::keepOnlyTheRoad(rig);
    const std::string folder = rig.dataFile("");
    auto both = [&](const std::string& name) { return fileSize(folder + name) + fileSize(folder + name + "-wal"); };

    std::printf("session_bench: %zu clauses, %zu characters of %s; ZanvoController, full pinyin, learning on,\n"
                "decoder pool of %d; blocks of %zu characters (times in ms, sizes in MiB)\n",
                clauses.size(), total, path.c_str(), ZanvoEngine::poolSize(), blockChars);
    std::printf("%6s %7s %7s %7s %8s %7s %7s %7s %8s %7s %7s %7s %7s %7s %8s %8s %8s %8s\n", "block", "keys", "mean", "p99", "max",
                "query", "cpu", "learn", "VmRSS", "anon", "files", "arena", "heap", "sqlite", "user.db", "wal", "think", "keys.db");
    std::vector<Block> blocks(1);
    Session session(rig);
    size_t inBlock = 0;
    size_t keys = 0;
    double processorBefore = processorMs();
    for (size_t i = 0; i < clauses.size(); ++i) {
      session.type(clauses[i], i, blocks.back());
      inBlock += clauses[i].characters;
      if (inBlock < blockChars && i + 1 < clauses.size()) continue;
      Block& b = blocks.back();
      const double processorNow = processorMs();
      b.processorMs = processorNow - processorBefore;
      processorBefore = processorNow;
      b.p99 = percentile(b.keys, 0.99);
      b.max = *std::max_element(b.keys.begin(), b.keys.end());
      b.rssKb = bench::statusKb("VmRSS");
      b.anonKb = bench::statusKb("RssAnon");
      b.fileKb = bench::statusKb("RssFile") + bench::statusKb("RssShmem");
      const struct mallinfo2 heap = ::mallinfo2();
      b.heapBytes = heap.uordblks + heap.hblkhd;
      b.arenaBytes = heap.arena + heap.hblkhd;
      b.sqliteBytes = sqlite3_memory_used();
      b.user = fileSize(folder + "user.db");
      b.userWal = fileSize(folder + "user.db-wal");
      b.think = both("think.db");
      b.keysDb = both("keys.db");
      keys += b.keys.size();
      std::printf("%6zu %7zu %7.3f %7.3f %8.3f %7.3f %7.3f %7.3f %8.1f %7.1f %7.1f %7.1f %7.1f %7.1f %8.2f %8.2f %8.2f %8.2f\n",
                  blocks.size(), b.keys.size(), mean(b.keys), b.p99, b.max, mean(b.strategy),
                  b.processorMs / b.keys.size(), mean(b.learning), b.rssKb / 1024.0, b.anonKb / 1024.0,
                  b.fileKb / 1024.0, mib(b.arenaBytes), mib(b.heapBytes), mib(b.sqliteBytes), mib(b.user),
                  mib(b.userWal), mib(b.think),
                  mib(b.keysDb));
      std::fflush(stdout);
      // Only the figures stay. Swapped out, not `= {}`: that assigns an empty
      // list and keeps the capacity, which every block kept growing (0.8 MiB
      // per 10,000 characters, counted as the session's heap).
      std::vector<double>().swap(b.keys);
      std::vector<double>().swap(b.strategy);
      std::vector<double>().swap(b.learning);
      inBlock = 0;
      if (i + 1 < clauses.size()) {
        blocks.emplace_back();
      } else if (stopAtEnd) {
        std::fflush(nullptr);
        ::_exit(0);
      }
    }
    rig.engine().finishLearning();
    std::printf("%zu keys; %d clauses chose a candidate other than the first, %d clauses not typed as the text\n",
                keys, session.chosenLater(), session.misses());

    const Block& first = blocks.front();
    double worstP99 = 0, worstKey = 0, worstRss = 0;
    uintmax_t worstWal = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
      worstKey = std::max(worstKey, blocks[i].max);
      worstWal = std::max(worstWal, blocks[i].userWal);
      if (i == 0) continue;
      worstP99 = std::max(worstP99, blocks[i].p99 / first.p99);
      worstRss = std::max(worstRss, static_cast<double>(blocks[i].rssKb) / first.rssKb);
    }
    auto verdict = [](bool held) { return held ? "holds" : "FAILS"; };
    std::printf("p99 of a later block / the first's: at most %.2f (limit %.1f) %s\n", worstP99, kP99Growth,
                verdict(worstP99 <= kP99Growth));
    std::printf("slowest key: %.3f ms (limit %.0f) %s\n", worstKey, kKeyLimitMs, verdict(worstKey <= kKeyLimitMs));
    std::printf("VmRSS of a later block / the first's: at most %.3f (limit %.2f) %s\n", worstRss, kRssGrowth,
                verdict(worstRss < kRssGrowth));
    std::printf("user.db's write-ahead log: at most %.2f MiB (limit %.0f) %s\n", mib(worstWal), mib(kWalLimit),
                verdict(worstWal <= kWalLimit));
    for (const LateKey& late : session.lateKeys())
      std::printf("key over %.0f ms: %s, '%s' after \"%s\", %.1f ms, main thread's processor %.1f ms\n", kKeyLimitMs,
                  bench::utcTime(late.at).c_str(), late.key.c_str(), late.field.c_str(), late.ms, late.threadMs);
  }
  std::error_code error;
  std::filesystem::remove_all(home, error);
  return status;
}

}  // namespace
}  // namespace zanvo

int main(int argc, char** argv) {
  zanvo::bench::useQuietOffscreenQt();
  QApplication app(argc, argv);
  size_t chars = 200000;
  size_t block = 10000;
  bool stopAtEnd = false;
  std::string path;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--chars" && i + 1 < argc) {
      chars = std::strtoul(argv[++i], nullptr, 10);
    } else if (arg == "--block" && i + 1 < argc) {
      block = std::strtoul(argv[++i], nullptr, 10);
    } else if (arg == "--stop-at-end") {
      stopAtEnd = true;
    } else if (!arg.empty() && arg[0] != '-' && path.empty()) {
      path = arg;
    } else {
      std::fprintf(stderr, "usage: session_bench [--chars N] [--block N] [--stop-at-end] TEXT.tsv\n");
      return 2;
    }
  }
  if (path.empty() || chars == 0 || block == 0) {
    std::fprintf(stderr, "usage: session_bench [--chars N] [--block N] TEXT.tsv (bench/long_text.py makes it)\n");
    return 2;
  }
  return zanvo::run(path, chars, block, stopAtEnd);
}
