// KeyLogger: counts the keys the input method receives and the characters it
// commits, and hands the counts per day to the engine's key statistics
// ("keys.db", tables "Key" and "Char") when flushed. Only while the keyLogger
// setting is on: off, add and flush do nothing at all.
//
// A period begins at creation and at each flush; flush records everything
// counted since under the day (local calendar) on which the period began,
// even when the typing went on past midnight, then starts a new period now.
// A pending count beyond the 32-bit range of a record goes in as several
// additions. Whether the engine stored a count is not reported; the count is
// spent either way.
//
// Thread-safety: add and flush may run on any threads at once. add is one
// atomic addition; flush takes each count with an atomic exchange, so an
// addition racing a flush is recorded exactly once, by this flush or the
// next. Flushes are serialized with each other.
#ifndef ZANVO_ZANVOMAC3_CORE_KEY_LOGGER_H_
#define ZANVO_ZANVOMAC3_CORE_KEY_LOGGER_H_

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "base/mutex.h"
#include "config/base_config_manager.h"
#include "engine/database/ze_database.h"
#include "engine/utils/deferred.h"
#include "platform/imhost/key_event.h"

namespace zanvo {

class KeyLogger {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  // On ConfigManager::shared(), ZEDatabase::shared() and the system clock.
  static KeyLogger& shared();

  // `database` must outlive the logger.
  KeyLogger(std::shared_ptr<const BaseConfigManager> config, ZEDatabase& database, Clock now);
  // Waits for the flushes running in the background.
  ~KeyLogger();
  KeyLogger(const KeyLogger&) = delete;
  KeyLogger& operator=(const KeyLogger&) = delete;

  // Whether the key road counts the event as one key typed: every key down
  // (a held key's repeats too) and every press of a modifier key, Caps Lock
  // included. Releases are not counted: a press and its release are one key.
  static bool isKeyPress(const KeyEvent& event);

  // Adds n (a positive count; others are ignored) to the pending count of
  // `type`.
  void add(int64_t n, KeyLoggerType type);
  // Records the pending counts under the period's day, on the calling thread.
  void flush();
  // flush() on the general pool (the input method calls it at deactivation).
  Deferred<void> flushInBackground();

  int64_t pendingKeys() const { return keyCount_.load(); }
  int64_t pendingCharacters() const { return charCount_.load(); }
  std::chrono::system_clock::time_point currentDate() const;

 private:
  void record(int64_t count, KeyLoggerType type, int year, int month, int day);

  const std::shared_ptr<const BaseConfigManager> config_;
  ZEDatabase& database_;
  const Clock now_;

  mutable Mutex flushMu_;  // serializes flushes
  std::chrono::system_clock::time_point currentDate_ GUARDED_BY(flushMu_);
  std::atomic<int64_t> charCount_{0};
  std::atomic<int64_t> keyCount_{0};

  Mutex backgroundMu_;
  CondVar backgroundDone_;
  int background_ GUARDED_BY(backgroundMu_) = 0;  // flushes handed to the pool and not yet done
};

}  // namespace zanvo

#endif  // ZANVO_ZANVOMAC3_CORE_KEY_LOGGER_H_
