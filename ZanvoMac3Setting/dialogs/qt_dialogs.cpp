#include "ZanvoMac3Setting/dialogs/qt_dialogs.h"

#include <algorithm>
#include <memory>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeView>

#include "ZanvoMac3Setting/dialogs/dialog_placement.h"

namespace zanvo::setting {
namespace {

const char* const kIndexProperty = "zanvoButtonIndex";
const char* const kFieldName = "zanvoAlertField";

QMessageBox::Icon iconOf(AlertStyle style) {
  switch (style) {
    case AlertStyle::warning:
      return QMessageBox::Warning;
    case AlertStyle::critical:
      return QMessageBox::Critical;
    case AlertStyle::informational:
      break;
  }
  return QMessageBox::Information;
}

// Puts the field between the texts and the buttons of the box's grid.
void addField(QMessageBox* box, const QString& text) {
  auto* field = new QLineEdit(text, box);
  field->setObjectName(kFieldName);
  field->setMinimumSize(200, 24);
  auto* grid = qobject_cast<QGridLayout*>(box->layout());
  if (!grid) return;
  int row = grid->rowCount();
  // The button box sits alone on the last row: move it down by one.
  for (int i = 0; i < grid->count(); ++i) {
    int r, c, rs, cs;
    grid->getItemPosition(i, &r, &c, &rs, &cs);
    if (qobject_cast<QDialogButtonBox*>(grid->itemAt(i)->widget())) {
      QLayoutItem* item = grid->takeAt(i);
      grid->addWidget(field, r, 1, 1, cs > 1 ? cs - 1 : 1);
      grid->addItem(item, r + 1, c, rs, cs);
      row = -1;
      break;
    }
  }
  if (row >= 0) grid->addWidget(field, row, 1);
  QTimer::singleShot(0, field, [field] { field->setFocus(Qt::OtherFocusReason); });
}

// Qt's own chooser sizes its columns once, for a short date ("10/29/81
// 02:02PM"): a longer date (the locale's, with seconds) came cut in the
// middle. Size, kind and date take what they show; the name the rest, as
// the dialog grows or shrinks, and it opens wide enough for a long name
// beside them. None of this for the desktop's own chooser. Before open():
// the size it is shown at.
void fitColumns(QFileDialog* dialog) {
  auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
  if (!view) return;
  constexpr int kWidth = 760;
  const QSize hint = dialog->sizeHint();
  dialog->resize(std::max(hint.width(), kWidth), hint.height());
  QHeaderView* header = view->header();
  header->setStretchLastSection(false);
  header->setSectionResizeMode(QHeaderView::ResizeToContents);
  header->setSectionResizeMode(0, QHeaderView::Stretch);
}

// Where a chooser without a folder of its own starts: the user's documents
// when there are any, else home; never the folder the program was started
// from.
QString startingFolder() {
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents;
  return QDir::homePath();
}

// Texts wrap like sentences, at this width, not a few characters a line.
constexpr int kTextWidth = 440;

// A name between “ and ” (a table, a scheme, a file) never breaks across
// lines: Chinese text may break between any two characters, and "巨表4M"
// came out as "巨表" over "4M". The text as rich text, else as it was.
QString keepingNamesWhole(const QString& text) {
  if (!text.contains(u'“')) return text;
  QString html = QStringLiteral("<qt>");
  qsizetype at = 0;
  while (at < text.size()) {
    const qsizetype open = text.indexOf(u'“', at);
    const qsizetype close = open < 0 ? -1 : text.indexOf(u'”', open + 1);
    if (close < 0) {
      html += text.mid(at).toHtmlEscaped();
      break;
    }
    html += text.mid(at, open - at).toHtmlEscaped();
    html += QStringLiteral("<span style=\"white-space:nowrap\">") + text.mid(open, close + 1 - open).toHtmlEscaped() +
            QStringLiteral("</span>");
    at = close + 1;
  }
  return html.replace(u'\n', QStringLiteral("<br>"));
}

// Latin text breaks only at spaces: a longer run (a file's id in an error's
// details) makes the label wider, up to this, instead of being cut.
constexpr int kLongestWord = 720;

// A label at least as wide as its text needs, up to kTextWidth, and as wide
// as its longest word that cannot break.
void widen(QLabel* label, const QString& plain) {
  if (!label || plain.isEmpty()) return;
  const QFontMetrics metrics = label->fontMetrics();
  int widest = 0;
  for (const QString& line : plain.split(u'\n')) widest = std::max(widest, metrics.horizontalAdvance(line));
  int word = 0;
  for (const QString& run : plain.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
    const bool latin = std::all_of(run.begin(), run.end(), [](QChar c) { return c.unicode() < 0x2E80; });
    if (latin) word = std::max(word, metrics.horizontalAdvance(run));
  }
  label->setMinimumWidth(std::max(std::min(widest, kTextWidth), std::min(word, kLongestWord)) + 2);
}

// Room a window manager's title bar takes beside the title: the window's
// icon and its three buttons. Qt leaves 50 px, and a short alert
// ("导出成功！") came with its title cut to "赞…".
constexpr int kTitleBarControls = 110;

// The title as the title bar shows it: Qt appends the program's name.
QString shownTitle(const QWidget* window) {
  const QString program = QGuiApplication::applicationDisplayName();
  const QString title = window->windowTitle();
  if (program.isEmpty() || title.endsWith(program)) return title;
  return title + QStringLiteral(" — ") + program;
}

// The box at least as wide as its title needs in a title bar: its texts take
// the width the icon and the margins leave.
void fitTitle(QMessageBox* box) {
  auto* grid = qobject_cast<QGridLayout*>(box->layout());
  auto* icon = box->findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label"));
  if (!grid) return;
  const QFontMetrics title(QApplication::font("QMdiSubWindowTitleBar"));
  const QMargins margins = grid->contentsMargins();
  const int beside = margins.left() + margins.right() + (icon ? icon->sizeHint().width() + grid->horizontalSpacing() : 0);
  const int wanted = std::min(title.horizontalAdvance(shownTitle(box)) + kTitleBarControls - beside, kTextWidth);
  for (const char* name : {"qt_msgbox_label", "qt_msgbox_informativelabel"}) {
    if (auto* label = box->findChild<QLabel*>(QLatin1String(name))) {
      label->setMinimumWidth(std::max(label->minimumWidth(), wanted));
    }
  }
}

}  // namespace

QMessageBox* QtDialogs::makeBox(QWidget* parent, const AlertSpec& alert) {
  auto* box = new QMessageBox(parent);
  box->setIcon(iconOf(alert.style));
  box->setWindowTitle(QStringLiteral("赞沃输入法"));
  box->setText(keepingNamesWhole(alert.message));
  box->setInformativeText(keepingNamesWhole(alert.informative));
  widen(box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")), alert.informative);
  fitTitle(box);
  QStringList titles = alert.buttons;
  if (titles.isEmpty()) titles << QStringLiteral("好");
  QList<QAbstractButton*> buttons;
  // One role for all keeps the order given.
  for (const QString& title : titles) {
    QPushButton* button = box->addButton(title, QMessageBox::ActionRole);
    button->setProperty(kIndexProperty, static_cast<int>(buttons.size()));
    buttons << button;
  }
  const int preferred = alert.defaultButton >= 0 && alert.defaultButton < buttons.size() ? alert.defaultButton : 0;
  box->setDefaultButton(qobject_cast<QPushButton*>(buttons[preferred]));
  const qsizetype cancel = titles.indexOf(QStringLiteral("取消"));
  if (cancel >= 0) {
    box->setEscapeButton(buttons[cancel]);
  } else if (buttons.size() == 1) {
    box->setEscapeButton(buttons.front());
  }
  if (alert.hasTextField) addField(box, alert.fieldText);
  return box;
}

AlertAnswer QtDialogs::answerOf(QMessageBox* box) {
  AlertAnswer answer;
  if (QAbstractButton* clicked = box->clickedButton()) {
    const QVariant index = clicked->property(kIndexProperty);
    if (index.isValid()) answer.button = index.toInt();
  } else if (box->buttons().size() == 1) {
    answer.button = 0;  // a lone button is the answer however the alert closed
  }
  if (auto* field = box->findChild<QLineEdit*>(kFieldName)) answer.text = field->text();
  return answer;
}

AlertAnswer QtDialogs::runModal(const AlertSpec& alert) {
  // Parented to the window in front, so that it opens centred on it; gone
  // with that window if the window closes meanwhile.
  QPointer<QMessageBox> box = makeBox(dialogWindow(nullptr), alert);
  box->setWindowModality(Qt::ApplicationModal);
  box->exec();
  if (!box) return {};
  const AlertAnswer answer = answerOf(box);
  delete box.data();
  return answer;
}

void QtDialogs::beginSheet(QWidget* parent, const AlertSpec& alert, AlertDone done) {
  if (!alert.topic.isEmpty()) {
    if (QPointer<QMessageBox> open = topics_[alert.topic]) open->done(-1);  // finished: its done, then deleted
  }
  QMessageBox* box = makeBox(dialogWindow(parent), alert);
  if (!alert.topic.isEmpty()) topics_[alert.topic] = box;
  box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
  box->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(box, &QMessageBox::finished, box, [box, done = std::move(done)](int) {
    if (done) done(answerOf(box));
  });
  box->open();
}

void QtDialogs::chooseFolder(QWidget* parent, const QString& startFolder, FolderDone done) {
  auto* dialog = new QFileDialog(dialogWindow(parent));
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly, true);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setDirectory(startFolder);
  dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
    if (!done) return;
    const QStringList selected = dialog->selectedFiles();
    if (result != QDialog::Accepted || selected.isEmpty()) {
      done(std::nullopt);
      return;
    }
    done(FolderChoice{selected.front(), dialog->directory().absolutePath()});
  });
  fitColumns(dialog);
  dialog->open();
}

void QtDialogs::chooseFiles(QWidget* parent, const QString& startFolder, const QStringList& nameFilters,
                            FilesDone done) {
  auto* dialog = new QFileDialog(dialogWindow(parent));
  dialog->setFileMode(QFileDialog::ExistingFiles);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setNameFilter(nameFilters.join(u' '));
  dialog->setDirectory(startFolder);
  dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
    if (!done) return;
    if (result != QDialog::Accepted) {
      done(std::nullopt);
      return;
    }
    done(dialog->selectedFiles());
  });
  fitColumns(dialog);
  dialog->open();
}

namespace {

void openPathDialog(QFileDialog* dialog, QWidget* parent, Dialogs::FileDone done) {
  dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
    if (!done) return;
    const QStringList selected = dialog->selectedFiles();
    if (result != QDialog::Accepted || selected.isEmpty()) {
      done(std::nullopt);
      return;
    }
    done(selected.front());
  });
  fitColumns(dialog);
  dialog->open();
}

}  // namespace

void QtDialogs::chooseFile(QWidget* parent, const QStringList& suffixes, FileDone done) {
  auto* dialog = new QFileDialog(dialogWindow(parent));
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  QStringList patterns;
  for (const QString& suffix : suffixes) patterns << QStringLiteral("*.") + suffix;
  dialog->setNameFilter(patterns.join(u' '));
  dialog->setDirectory(startingFolder());
  openPathDialog(dialog, parent, std::move(done));
}

void QtDialogs::chooseFileIn(QWidget* parent, const QString& startFolder, FileDone done) {
  auto* dialog = new QFileDialog(dialogWindow(parent));
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setDirectory(startFolder);
  openPathDialog(dialog, parent, std::move(done));
}

void QtDialogs::chooseSaveFile(QWidget* parent, const QString& suffix, FileDone done) {
  auto* dialog = new QFileDialog(dialogWindow(parent));
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setNameFilter(QStringLiteral("*.") + suffix);
  dialog->setDefaultSuffix(suffix);
  dialog->setDirectory(startingFolder());
  openPathDialog(dialog, parent, std::move(done));
}

}  // namespace zanvo::setting
