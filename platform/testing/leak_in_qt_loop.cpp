// Leaks one block of 4242 bytes from inside Qt's event loop (a timer's
// callback) and ends: LeakSanitizer must report it under the suppressions
// `make test-asan` uses. A suppression naming a Qt library would hide it,
// since such a leak's stack passes through Qt's frames.
#include <cstddef>

#include <QCoreApplication>
#include <QTimer>

namespace {

constexpr std::size_t kLeakBytes = 4242;

// The only pointer to the block is overwritten, so nothing reaches it.
void* volatile lastBlock = nullptr;

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTimer::singleShot(0, &app, [&app] {
    lastBlock = new char[kLeakBytes];
    lastBlock = nullptr;
    app.quit();
  });
  return app.exec();
}
