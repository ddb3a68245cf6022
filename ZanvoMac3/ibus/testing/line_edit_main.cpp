// zanvo_line_edit: the Qt application of the typing test, a window with a
// QLineEdit that takes its input through Qt's IBus module (the test starts
// it with QT_IM_MODULE=ibus) and a second one beside it. It reports on its
// standard output, one line each:
//   ready             the window shows and the entry has the focus
//   preedit <text>    the composition the input method shows
//   text <text>       the entry's text after each change
//   other <text>      the second entry's text after each change
//   focus out         the entry lost the focus
//   focus in          the entry has it again
//   window <x> <y> <w> <h>   the window's frame, with "ready"
// It reads one command a line from its standard input:
//   next              moves the focus to the second entry
//   copy <text>       puts the text on the clipboard; says "copied"
#include <unistd.h>

#include <cstdio>
#include <string>

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QHBoxLayout>
#include <QWidget>

namespace {

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

class Entry final : public QLineEdit {
 protected:
  void inputMethodEvent(QInputMethodEvent* event) override {
    say("preedit " + event->preeditString().toStdString());
    QLineEdit::inputMethodEvent(event);
  }
  void focusInEvent(QFocusEvent* event) override {
    QLineEdit::focusInEvent(event);
    if (readySaid_) say("focus in");
    if (!readySaid_) {
      readySaid_ = true;
      const QRect frame = window()->frameGeometry();
      say("window " + std::to_string(frame.x()) + " " + std::to_string(frame.y()) + " " +
          std::to_string(frame.width()) + " " + std::to_string(frame.height()));
      say("ready");
    }
  }
  void focusOutEvent(QFocusEvent* event) override {
    say("focus out");
    QLineEdit::focusOutEvent(event);
  }

 private:
  bool readySaid_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle("zanvo-line-edit");
  auto* layout = new QHBoxLayout(&window);
  auto* entry = new Entry;
  entry->setMinimumWidth(360);
  QFont font = entry->font();
  font.setPixelSize(20);
  entry->setFont(font);
  layout->addWidget(entry);
  QObject::connect(entry, &QLineEdit::textChanged, [](const QString& text) { say("text " + text.toStdString()); });
  auto* other = new QLineEdit;
  layout->addWidget(other);
  QObject::connect(other, &QLineEdit::textChanged, [](const QString& text) { say("other " + text.toStdString()); });
  QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
  std::string pending;
  QObject::connect(&commands, &QSocketNotifier::activated, [&] {
    char buffer[256];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof(buffer));
    if (n <= 0) {
      commands.setEnabled(false);  // no more commands; the window stays
      return;
    }
    pending.append(buffer, static_cast<size_t>(n));
    for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
      const std::string line = pending.substr(0, end);
      if (line == "next") other->setFocus();
      if (line.starts_with("copy ")) {
        QGuiApplication::clipboard()->setText(QString::fromStdString(line.substr(5)));
        say("copied");
      }
    }
  });
  window.move(80, 80);
  window.show();
  window.activateWindow();
  entry->setFocus();
  return app.exec();
}
