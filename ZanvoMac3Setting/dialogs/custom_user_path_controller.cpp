#include "ZanvoMac3Setting/dialogs/custom_user_path_controller.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "ZanvoMac3Setting/shell/setting_context.h"

namespace zanvo::setting {
namespace {

QString folderSuffix() { return "/" + QString::fromUtf8(kDocumentFolderName.data(), kDocumentFolderName.size()); }

}  // namespace

CustomUserPathController::CustomUserPathController(SettingContext& context, QWidget* parent)
    : QDialog(parent),
      context_(context),
      currentPath_(QString::fromStdString(context.config.userDocumentPath(""))),
      pathButton_(new QPushButton(currentPath_, this)) {
  setWindowTitle(QStringLiteral("文档文件夹"));
  auto* layout = new QVBoxLayout(this);
  auto* note = new QLabel(
      QStringLiteral("码表、双拼方案、引导按钮等文件所在的文件夹。更改后原文件夹中的文件不会被移动。"), this);
  note->setWordWrap(true);
  layout->addWidget(note);
  pathButton_->setFlat(true);
  pathButton_->setStyleSheet(QStringLiteral("text-align: left"));
  layout->addWidget(pathButton_);
  auto* buttons = new QHBoxLayout;
  auto* change = new QPushButton(QStringLiteral("选择…"), this);
  auto* back = new QPushButton(QStringLiteral("恢复默认"), this);
  auto* save = new QPushButton(QStringLiteral("保存"), this);
  save->setDefault(true);
  buttons->addWidget(change);
  buttons->addWidget(back);
  buttons->addStretch(1);
  buttons->addWidget(save);
  layout->addLayout(buttons);
  connect(pathButton_, &QPushButton::clicked, this, &CustomUserPathController::pathButtonDidTap);
  connect(change, &QPushButton::clicked, this, &CustomUserPathController::changePathDidTap);
  connect(back, &QPushButton::clicked, this, &CustomUserPathController::backToDefaultDidTap);
  connect(save, &QPushButton::clicked, this, &CustomUserPathController::saveDidTap);
}

void CustomUserPathController::setBase(const QString& base) {
  currentPath_ = base;
  pathButton_->setText(currentPath_ + folderSuffix() + "/");
}

void CustomUserPathController::pathButtonDidTap() { context_.workspace.openUrl(QUrl::fromLocalFile(currentPath_)); }

void CustomUserPathController::changePathDidTap() {
  QPointer<CustomUserPathController> self(this);
  context_.dialogs.chooseFolder(this, currentPath_, [self](const std::optional<FolderChoice>& choice) {
    if (!self || !choice) return;
    const QFileInfo folder(choice->shown);
    if (choice->shown.isEmpty() || !folder.isDir()) return;
    QString base = folder.absoluteFilePath();
    base.remove(folderSuffix());
    self->setBase(base);
  });
}

void CustomUserPathController::backToDefaultDidTap() {
  setBase(QString::fromStdString(context_.config.paths().documentsDir));
}

void CustomUserPathController::saveDidTap() {
  const QString current = QString::fromStdString(context_.config.userDocumentPath(""));
  // Only a folder that is there is stored.
  if (currentPath_ != current && QFileInfo(currentPath_).isDir()) {
    context_.config.setDocumentPath(currentPath_.toStdString());
    context_.config.saveConfig();
    context_.config.sender().postConfigAndPathChanged();
  }
  accept();
}

}  // namespace zanvo::setting
