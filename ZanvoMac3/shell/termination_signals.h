// TerminationSignals: SIGTERM and SIGINT, taken from the signal handler to
// the main thread's event loop (a pipe that the handler writes one byte to,
// watched by a QSocketNotifier), where `handler` runs with the signal's
// number. Nothing else happens inside the signal handler.
//
// One object per process; the destructor puts the default actions back.
//
// Thread-safety: make and destroy it on the main thread, after the
// QCoreApplication exists.
#ifndef ZANVO_ZANVOMAC3_SHELL_TERMINATION_SIGNALS_H_
#define ZANVO_ZANVOMAC3_SHELL_TERMINATION_SIGNALS_H_

#include <functional>
#include <memory>

#include <QObject>

class QSocketNotifier;

namespace zanvo::shell {

class TerminationSignals final : public QObject {
  Q_OBJECT

 public:
  explicit TerminationSignals(std::function<void(int signal)> handler, QObject* parent = nullptr);
  ~TerminationSignals() override;

 private:
  void drain();

  std::function<void(int)> handler_;
  int readEnd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace zanvo::shell

#endif  // ZANVO_ZANVOMAC3_SHELL_TERMINATION_SIGNALS_H_
