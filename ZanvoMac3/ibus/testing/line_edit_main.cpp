// zanvo_line_edit: the Qt application of the typing test, a window with one
// QLineEdit that takes its input through Qt's IBus module (the test starts
// it with QT_IM_MODULE=ibus). It reports on its standard output, one line
// each:
//   ready             the window shows and the entry has the focus
//   preedit <text>    the composition the input method shows
//   text <text>       the entry's text after each change
//   focus out         the entry lost the focus
//   window <x> <y> <w> <h>   the window's frame, with "ready"
#include <cstdio>
#include <string>

#include <QApplication>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QVBoxLayout>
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
  auto* layout = new QVBoxLayout(&window);
  auto* entry = new Entry;
  entry->setMinimumWidth(360);
  QFont font = entry->font();
  font.setPixelSize(20);
  entry->setFont(font);
  layout->addWidget(entry);
  QObject::connect(entry, &QLineEdit::textChanged, [](const QString& text) { say("text " + text.toStdString()); });
  window.move(80, 80);
  window.show();
  window.activateWindow();
  entry->setFocus();
  return app.exec();
}
