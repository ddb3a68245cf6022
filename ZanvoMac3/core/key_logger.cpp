/*
 * Keeps two running counts in atomics and moves them to the database under the date on which the
 * current period began. Typing goes through add, while flush empties both counts and starts the
 * next period under flushMu_. Background flushes are counted separately under backgroundMu_, so
 * that destruction can wait for them.
 */
#include "ZanvoMac3/core/key_logger.h"

#include <ctime>
#include <limits>

#include "ZanvoMac3/core/config_manager.h"
#include "engine/utils/executor.h"

namespace zanvo {

KeyLogger& KeyLogger::shared() {
  // Allocated once and never deleted, so a flush still on the pool at exit finds it alive.
  static KeyLogger* instance =
      new KeyLogger(ConfigManager::shared(), ZEDatabase::shared(), [] { return std::chrono::system_clock::now(); });
  return *instance;
}

// now_ is declared before currentDate_ and so is initialized first; swapped, the first period
// would call a clock not yet constructed.
KeyLogger::KeyLogger(std::shared_ptr<const BaseConfigManager> config, ZEDatabase& database, Clock now)
    : config_(std::move(config)), database_(database), now_(std::move(now)), currentDate_(now_()) {}

bool KeyLogger::isKeyPress(const KeyEvent& event) {
  switch (event.type()) {
    case KeyEventType::KeyDown:
      return true;
    case KeyEventType::KeyUp:
      return false;
    case KeyEventType::FlagsChanged:
      // Caps Lock reports its press only; the other modifiers hold their own
      // left or right bit while down.
      if (event.keyCode() == KeyCode::kCapsLock) return true;
      if (auto role = modifierRoleOf(event.keyCode())) return (event.rawFlags() & role->deviceBit) != 0;
      return false;
  }
  return false;
}

void KeyLogger::add(int64_t n, KeyLoggerType type) {
  if (n <= 0 || !config_->keyLogger()) return;
  switch (type) {
    case KeyLoggerType::CHAR: charCount_.fetch_add(n); break;
    case KeyLoggerType::KEY: keyCount_.fetch_add(n); break;
  }
}

void KeyLogger::flush() {
  if (!config_->keyLogger()) return;
  MutexLock lock(flushMu_);
  const std::time_t began = std::chrono::system_clock::to_time_t(currentDate_);
  std::tm local{};
  ::localtime_r(&began, &local);
  // tm counts years from 1900 and months from 0: 124, 2, 5 becomes 2024, 3, 5.
  const int year = local.tm_year + 1900, month = local.tm_mon + 1, day = local.tm_mday;
  record(charCount_.exchange(0), KeyLoggerType::CHAR, year, month, day);
  record(keyCount_.exchange(0), KeyLoggerType::KEY, year, month, day);
  currentDate_ = now_();
}

void KeyLogger::record(int64_t count, KeyLoggerType type, int year, int month, int day) {
  constexpr int64_t kLargest = std::numeric_limits<int32_t>::max();
  while (count > 0) {
    // 5,000,000,000 goes in as 2,147,483,647 twice, then 705,032,706; zero skips the loop.
    const int64_t part = std::min(count, kLargest);
    database_.addCount(static_cast<int32_t>(part), type, year, month, day);
    count -= part;
  }
}

KeyLogger::~KeyLogger() {
  MutexLock lock(backgroundMu_);
  while (background_ != 0) backgroundDone_.wait(backgroundMu_);
}

Deferred<void> KeyLogger::flushInBackground() {
  {
    MutexLock lock(backgroundMu_);
    ++background_;
  }
  return generalPool().submit([this] {
    // Lowers the count even when flush throws, or ~KeyLogger would wait forever.
    struct Done {
      KeyLogger* self;
      ~Done() {
        MutexLock lock(self->backgroundMu_);
        if (--self->background_ == 0) self->backgroundDone_.notifyAll();
      }
    } done{this};
    flush();
  });
}

std::chrono::system_clock::time_point KeyLogger::currentDate() const {
  MutexLock lock(flushMu_);
  return currentDate_;
}

}  // namespace zanvo
