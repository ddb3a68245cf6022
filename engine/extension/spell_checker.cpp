/*
 * Keeps the process's one checker behind a mutex and hands out shared ownership, so a caller's
 * checker stays alive after it is replaced.
 */
#include "engine/extension/spell_checker.h"


#include "base/mutex.h"
#include "engine/extension/hunspell_spell_checker.h"

namespace zanvo {
namespace {

struct Shared {
  Mutex mutex;
  // Tells "not chosen yet" from "set to null": after null is set, the default checker is not made.
  bool set GUARDED_BY(mutex) = false;
  std::shared_ptr<SpellChecker> checker GUARDED_BY(mutex);
};

Shared& shared() {
  static Shared s;
  return s;
}

}  // namespace

std::shared_ptr<SpellChecker> sharedSpellChecker() {
  Shared& s = shared();
  MutexLock lock(s.mutex);
  if (!s.set) {
    s.checker = std::make_shared<HunspellSpellChecker>(HunspellSpellChecker::kSystemDictionaryDir);
    s.set = true;
  }
  return s.checker;
}

void setSharedSpellChecker(std::shared_ptr<SpellChecker> checker) {
  Shared& s = shared();
  MutexLock lock(s.mutex);
  s.checker = std::move(checker);
  s.set = true;
}

}  // namespace zanvo
