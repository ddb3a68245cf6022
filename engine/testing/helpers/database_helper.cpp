// A process that the database durability tests start and kill. It links the
// databases of the data folder ($XDG_DATA_HOME/ZanvoMac3/) the way the input
// method does, with keys.db as the key-statistics link, and then obeys one
// command per line of its standard input, answering each on its standard
// output once the write has returned:
//
//   learn <code> <word> [<syllable>...]   learn a chosen candidate (weight 1)
//                                         -> "ok" or "failed"
//   learn-words <first> <count>           learn the words 词语<k> under
//                                         ci'yu<k> (syllables ci yu) for k
//                                         from <first>; "ok <k>" after each
//   think <from> <to>                     learn an association -> "ok"/"failed"
//   count <n>                             add n keys to 2024-03-09 -> "ok"/"failed"
//   close                                 close the databases -> "ok"
//   reload                                link them again -> "ok"/"failed"
//
// It exits when its input ends.
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/database/ze_database.h"
#include "engine/testing/fake_config.h"

namespace {

using zanvo::CodeTable;
using zanvo::KeyLoggerType;
using zanvo::ZEDatabase;

void answer(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

const char* verdict(bool ok) { return ok ? "ok" : "failed"; }

bool reload(ZEDatabase& db, const std::shared_ptr<zanvo::testing::FakeConfig>& config) {
  if (!db.needsReloadDBLink(config)) return false;
  db.setKeyLoggerDBQueue(ZEDatabase::getDatabase("keys.db", false, false));
  return true;
}

bool learn(ZEDatabase& db, const std::string& code, const std::string& word,
           std::vector<std::string> syllables) {
  CodeTable candidate(code, word, 1);
  candidate.pyList = std::move(syllables);
  return db.updateTableToUserDict(candidate, false, false);
}

}  // namespace

int main() {
  auto config = std::make_shared<zanvo::testing::FakeConfig>();
  ZEDatabase db;
  if (!reload(db, config)) {
    answer("failed");
    return 1;
  }
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string command;
    in >> command;
    if (command == "learn") {
      std::string code, word, syllable;
      in >> code >> word;
      std::vector<std::string> syllables;
      while (in >> syllable) syllables.push_back(syllable);
      answer(verdict(learn(db, code, word, syllables)));
    } else if (command == "learn-words") {
      long first = 0, count = 0;
      in >> first >> count;
      for (long k = first; k < first + count; ++k) {
        const bool ok =
            learn(db, "ci'yu" + std::to_string(k), "词语" + std::to_string(k), {"ci", "yu"});
        answer(std::string(verdict(ok)) + " " + std::to_string(k));
      }
    } else if (command == "think") {
      std::string from, to;
      in >> from >> to;
      answer(verdict(db.updateThinkDB(from, to)));
    } else if (command == "count") {
      int n = 0;
      in >> n;
      answer(verdict(db.addCount(n, KeyLoggerType::KEY, 2024, 3, 9)));
    } else if (command == "close") {
      db.closeDatabase();
      answer("ok");
    } else if (command == "reload") {
      answer(verdict(reload(db, config)));
    } else {
      answer("unknown command: " + command);
    }
  }
  return 0;
}
