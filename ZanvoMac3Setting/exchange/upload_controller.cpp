/*
 * Builds the upload dialog and keeps its widgets in step with an UploadModel, which makes the
 * decisions. Edits flow from the fields into the model's form and button clicks call the model;
 * the model answers through its change callback, upon which showModel redraws everything from its
 * state. Closing goes through the model too: a cancel only asks, and the dialog ends when the
 * model calls the dismiss callback. Call present() to show it, since that also starts the model.
 */
#include "ZanvoMac3Setting/exchange/upload_controller.h"

#include <QFont>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "ZanvoMac3Setting/editors/pbar_controller.h"
#include "ZanvoMac3Setting/shell/editor_registry.h"
#include "ZanvoMac3Setting/shell/setting_context.h"

namespace zanvo::setting {
namespace {

// Reads the bytes as UTF-8, the reverse of the toStdString calls that fill the form.
QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// The model is made first, because the connections and callbacks below use it, and the closing
// showModel fills the widgets from it before the dialog is seen.
UploadController::UploadController(SettingContext& context, ExchangeServices services, QWidget* parent)
    : QDialog(parent),
      pbar_(context, this),
      hit_(new QLabel(this)),
      name_(new QLineEdit(this)),
      nickname_(new QLineEdit(this)),
      des_(new QPlainTextEdit(this)),
      pathIndicator_(new QLabel(QString::fromUtf8(upload_texts::kNoFile), this)),
      chooseButton_(new QPushButton(QStringLiteral("选择文件…"), this)),
      uploadButton_(new QPushButton(QString::fromUtf8(upload_texts::kUpload), this)),
      deleteButton_(new QPushButton(QString::fromUtf8(upload_texts::kDelete), this)),
      cancelButton_(new QPushButton(QStringLiteral("取消"), this)),
      loading_(new QProgressBar(this)) {
  // The progress sheet of the upload is made over this sheet when first
  // shown; the upload may report after this sheet is gone.
  model_ = std::make_unique<UploadModel>(std::move(services), pbar_.resolver());
  model_->setAlertParent([this]() -> QWidget* { return this; });

  setWindowTitle(QStringLiteral("澜星云"));
  setMinimumWidth(460);
  QFont bold = hit_->font();
  bold.setBold(true);
  // Scales the default size by 1.2, so 13 points become 15.6.
  bold.setPointSizeF(bold.pointSizeF() * 1.2);
  hit_->setFont(bold);
  name_->setObjectName(QStringLiteral("name"));
  nickname_->setObjectName(QStringLiteral("nickname"));
  des_->setObjectName(QStringLiteral("des"));
  // Tab moves on to the next field instead of entering a tab character in the description.
  des_->setTabChangesFocus(true);
  des_->setMinimumHeight(110);
  pathIndicator_->setObjectName(QStringLiteral("pathIndicator"));
  pathIndicator_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  uploadButton_->setObjectName(QStringLiteral("uploadButton"));
  uploadButton_->setDefault(true);
  deleteButton_->setObjectName(QStringLiteral("deleteButton"));
  // An empty range makes the bar a busy indicator without a percentage.
  loading_->setRange(0, 0);
  loading_->setTextVisible(false);
  loading_->setMaximumHeight(8);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("标题"), name_);
  form->addRow(QStringLiteral("昵称"), nickname_);
  form->addRow(QStringLiteral("描述"), des_);
  auto* file = new QHBoxLayout;
  file->addWidget(pathIndicator_, 1);
  file->addWidget(chooseButton_);
  form->addRow(QStringLiteral("文件"), file);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(deleteButton_);
  buttons->addStretch(1);
  buttons->addWidget(cancelButton_);
  buttons->addWidget(uploadButton_);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(hit_);
  layout->addLayout(form);
  layout->addWidget(loading_);
  layout->addLayout(buttons);

  // Every change, not only typed edits: assistive tools set the text whole.
  connect(name_, &QLineEdit::textChanged, this, [this](const QString& t) { model_->form().name = t.toStdString(); });
  connect(nickname_, &QLineEdit::textChanged, this,
          [this](const QString& t) { model_->form().nickname = t.toStdString(); });
  connect(des_, &QPlainTextEdit::textChanged, this,
          [this] { model_->form().des = des_->toPlainText().toStdString(); });
  connect(chooseButton_, &QPushButton::clicked, this, [this] { model_->selectFile(); });
  connect(uploadButton_, &QPushButton::clicked, this, [this] { model_->doUpload(); });
  connect(deleteButton_, &QPushButton::clicked, this, [this] { model_->doDelete(); });
  connect(cancelButton_, &QPushButton::clicked, this, [this] { reject(); });

  model_->setOnChange([this] { showModel(); });
  // `closing_` is set before done(), so that a reject() arriving from then on goes straight to
  // QDialog and does not ask the model again.
  model_->setOnDismiss([this] {
    closing_ = true;
    QDialog::done(QDialog::Rejected);
  });
  showModel();
}

// The body runs before the members are destroyed, so pbar_ is still whole when it is told to let
// go of its sheet.
UploadController::~UploadController() {
  pbar_.releaseWhenIdle();
}

PbarController* UploadController::pbar() const { return pbar_.get(); }

// open() returns at once, so the result never comes back from this call. With WA_DeleteOnClose the
// dialog deletes itself once closed: it must be made with new, and a plain pointer to it dangles
// afterwards.
void UploadController::present() {
  model_->viewDidLoad();
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowModality(Qt::WindowModal);
  open();
}

// Qt sends Escape and the window's close button here as well, so they take the same path as the
// cancel button. Until the model calls its dismiss callback the dialog stays open.
void UploadController::reject() {
  if (closing_) {
    QDialog::reject();
    return;
  }
  model_->dismissController();
}

// Safe to call repeatedly, as each call sets the widgets from the model's present state and keeps
// none of its own.
void UploadController::showModel() {
  const UploadModel& model = *model_;
  hit_->setText(q(model.hit()));
  const UploadModel::Form& form = model_->form();
  // Text is set only if it differs, since setting it anew would move the cursor while the user
  // types. When it does differ, textChanged writes the same value back to the form.
  if (name_->text() != q(form.name)) name_->setText(q(form.name));
  if (nickname_->text() != q(form.nickname)) nickname_->setText(q(form.nickname));
  if (des_->toPlainText() != q(form.des)) {
    // With the signal blocked, filling the description does not write it back into the form it was
    // just read from.
    const QSignalBlocker block(des_);
    des_->setPlainText(q(form.des));
  }
  pathIndicator_->setText(q(form.path));
  name_->setEnabled(model.formEnabled());
  nickname_->setEnabled(model.formEnabled());
  // Read-only rather than disabled, so a long description can still be scrolled and selected.
  des_->setReadOnly(!model.formEnabled());
  chooseButton_->setEnabled(model.formEnabled() && !model.busy());
  uploadButton_->setText(q(model.uploadTitle()));
  uploadButton_->setEnabled(model.formEnabled() && !model.busy());
  deleteButton_->setVisible(model.deleteVisible());
  // Depends on busy() alone, unlike the two buttons above: an entry whose form is locked can still
  // be deleted.
  deleteButton_->setEnabled(!model.busy());
  cancelButton_->setEnabled(!model.busy());
  loading_->setVisible(model.spinning());
}

}  // namespace zanvo::setting
