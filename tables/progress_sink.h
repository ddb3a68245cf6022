// ProgressSink: the progress bar and status line of a long job (a table
// import, a word-list import, a cloud transfer). Values are doubles: imports
// step by 0.5, which an integer bar cannot show.
//
// A job calls its sink from its own thread, many thousand times; the sheet
// that shows it lives on the main thread. CoalescedProgress sits between
// them: it keeps the latest state and has at most one delivery queued to the
// main thread, so a sheet sees a few updates per event-loop turn, not one per
// line. Its deliveries go through the same MainThread queue as the job's
// completion, so the sheet shows the final state before the completion runs.
// Deliveries die with their sink: once a CoalescedProgress is destroyed, a
// delivery still queued for it does nothing, so `apply` may safely name the
// object that owns the sink.
//
// Thread-safety: ProgressSink implementations here may be called from any
// thread; `apply` runs on the main thread. A CoalescedProgress is made and
// destroyed on the main thread, and no thread reports to it once it is gone.
#ifndef ZANVO_TABLES_PROGRESS_SINK_H_
#define ZANVO_TABLES_PROGRESS_SINK_H_

#include <functional>
#include <memory>
#include <string>

#include "base/mutex.h"
#include "engine/utils/plist_value.h"
#include "tables/main_thread.h"

namespace zanvo::tables {

class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  virtual void setValue(double value) = 0;
  virtual void setMaximum(double maximum) = 0;
  virtual void incrementBy(double delta) = 0;
  virtual void setText(const std::string& text) = 0;
};

struct ProgressState {
  double value = 0;
  double maximum = 100;
  std::string text;
  bool operator==(const ProgressState&) const = default;
};

// For jobs nobody watches (tools, benchmarks).
class SilentProgress final : public ProgressSink {
 public:
  void setValue(double) override {}
  void setMaximum(double) override {}
  void incrementBy(double) override {}
  void setText(const std::string&) override {}
};

class CoalescedProgress final : public ProgressSink {
 public:
  using Apply = std::function<void(const ProgressState&)>;

  // `initial` is what the front shows now: a sheet keeps its last values
  // between jobs, and a change of one field keeps the others.
  CoalescedProgress(MainThread& main, Apply apply, ProgressState initial = {});
  // Drops the delivery still queued, if any: `apply` never runs after this.
  ~CoalescedProgress() override;
  CoalescedProgress(const CoalescedProgress&) = delete;
  CoalescedProgress& operator=(const CoalescedProgress&) = delete;

  void setValue(double value) override;
  void setMaximum(double maximum) override;
  void incrementBy(double delta) override;
  void setText(const std::string& text) override;

  // The latest state, delivered or not.
  ProgressState state() const;

 private:
  struct Shared {
    Mutex mu;
    ProgressState state GUARDED_BY(mu);
    bool queued GUARDED_BY(mu) = false;
    Apply apply GUARDED_BY(mu);
  };
  template <typename Change>
  void change(Change&& f);

  MainThread& main_;
  // Shared with queued deliveries, which may run after this object is gone
  // and then find `apply` empty.
  std::shared_ptr<Shared> shared_;
};

// The observation of a transfer's "fractionCompleted": a real number v sets
// the bar's value to v x 100 (whatever its maximum); anything else (no new
// value, text, an integer) changes nothing.
void observeFractionCompleted(ProgressSink& sink, const PlistValue* newValue);

}  // namespace zanvo::tables

#endif  // ZANVO_TABLES_PROGRESS_SINK_H_
