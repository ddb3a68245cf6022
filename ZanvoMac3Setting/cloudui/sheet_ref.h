// SheetRef: a progress sheet as seen by a job that may outlive it (a cloud
// transfer, or an import that goes on after its pane was closed). The job
// reports to progress() from any thread; the sheet shows the latest state a
// few times per turn of the main queue. present, dismiss, enableDone and
// doneEnabled run on the main thread. Once the sheet is gone, all of it
// quietly does nothing.
//
// Every report to the sheet should go through its SheetRef: the ref keeps
// the whole state (bar, maximum, text) and hands it on as one.
//
// Thread-safety: progress() from any thread; the rest on the main thread.
#ifndef ZANVO_ZANVOMAC3SETTING_CLOUDUI_SHEET_REF_H_
#define ZANVO_ZANVOMAC3SETTING_CLOUDUI_SHEET_REF_H_

#include <functional>
#include <memory>

#include "ZanvoMac3Setting/cloudui/main_queue_thread.h"
#include "tables/little_common.h"
#include "tables/progress_sink.h"

namespace zanvo::setting {

class SheetRef {
 public:
  // The sheet now, or null (not made yet, or gone). Called on the main
  // thread; it may make the sheet.
  using Resolve = std::function<tables::ProgressSheet*()>;

  // Made on the main thread. Reports still queued when the ref goes away
  // are dropped (keep it). `resolve` is called whenever a report arrives,
  // so it must stay safe to call as long as reports may come (PbarSlot's
  // resolver is).
  SheetRef(MainQueue& queue, Resolve resolve);
  ~SheetRef();
  SheetRef(const SheetRef&) = delete;
  SheetRef& operator=(const SheetRef&) = delete;

  tables::ProgressSink& progress() { return *progress_; }
  void present();
  void dismiss();
  void enableDone();

  // A transfer's share done, 0 to 1, shown as its whole percent of 100.
  void showFraction(double fraction);

  tables::ProgressSheet* sheet() const { return resolve_ ? resolve_() : nullptr; }

 private:
  Resolve resolve_;
  MainQueueThread main_;
  // Its queued reports die with it.
  std::shared_ptr<tables::CoalescedProgress> progress_;
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_CLOUDUI_SHEET_REF_H_
