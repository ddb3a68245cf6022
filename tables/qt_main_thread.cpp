/*
 * Hands tasks to the event loop of the application object's thread, either without waiting or with
 * the caller held until the task has run.
 */
#include "tables/qt_main_thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace zanvo::tables {

void QtMainThread::post(Task task) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task), Qt::QueuedConnection);
}

void QtMainThread::runAndWait(Task task) {
  QCoreApplication* app = QCoreApplication::instance();
  // A blocking queued call made on the receiver's own thread would deadlock, that thread waiting
  // for an event loop it is itself holding up, so the task runs directly here.
  if (QThread::currentThread() == app->thread()) {
    task();
    return;
  }
  QMetaObject::invokeMethod(app, std::move(task), Qt::BlockingQueuedConnection);
}

}  // namespace zanvo::tables
