// The benchmarks' Qt: the offscreen platform unless the environment names
// another, without that platform's note on every show and raise ("This
// plugin does not support raise()"); every other message as Qt writes it.
// Call before the QApplication is made.
#ifndef ZANVO_BENCH_OFFSCREEN_QT_H_
#define ZANVO_BENCH_OFFSCREEN_QT_H_

#include <stdlib.h>

#include <QtGlobal>
#include <QString>

namespace zanvo::bench {

inline void useQuietOffscreenQt() {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QLatin1String("This plugin does not support"))) return;
    qt_message_output(type, context, message);
  });
}

}  // namespace zanvo::bench

#endif  // ZANVO_BENCH_OFFSCREEN_QT_H_
