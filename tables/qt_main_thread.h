// QtMainThread: MainThread over the thread of the QCoreApplication, whose
// event loop runs the posted tasks.
//
// Thread-safety: any thread; a QCoreApplication must exist.
#ifndef ZANVO_TABLES_QT_MAIN_THREAD_H_
#define ZANVO_TABLES_QT_MAIN_THREAD_H_

#include "tables/main_thread.h"

namespace zanvo::tables {

class QtMainThread final : public MainThread {
 public:
  void post(Task task) override;
  void runAndWait(Task task) override;
};

}  // namespace zanvo::tables

#endif  // ZANVO_TABLES_QT_MAIN_THREAD_H_
