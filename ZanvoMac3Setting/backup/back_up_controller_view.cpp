#include "ZanvoMac3Setting/backup/back_up_controller_view.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "ZanvoMac3Setting/cloudui/cloud_access.h"
#include "ZanvoMac3Setting/cloudui/cloud_cover.h"
#include "ZanvoMac3Setting/cloudui/cloud_problem.h"
#include "ZanvoMac3Setting/cloudui/cloud_status_line.h"
#include "ZanvoMac3Setting/cloudui/viewport_height.h"
#include "ZanvoMac3Setting/shell/setting_context.h"

namespace zanvo::setting {

BackupServices backupServices(SettingContext& context) {
  cloudAccessOf(context).retryIfUnusable();
  CloudContainer& container = cloudContainerOf(context);
  BackupServices services{context.config,
                          context.dialogs,
                          context.queue,
                          container.privateDatabase(),
                          [&container] { return container.isUsable(); },
                          runOnNewThread,
                          runOnNewThread,
                          {}};
  services.onThisComputer = container.isLocal();
  return services;
}

BackUpControllerView::BackUpControllerView(SettingContext& context)
    : BackUpControllerView(context, backupServices(context)) {}

BackUpControllerView::BackUpControllerView(SettingContext& context, BackupServices services)
    : SettingUI(context), pbar_(context, this) {
  // The sheet is made when first shown, from the window the pane is in by
  // then; it belongs to that window.
  auto findSheet = pbar_.resolver();
  // Its alerts go over the window the pane is in.
  services.window = [self = QPointer<QWidget>(this)]() -> QWidget* { return self ? self->window() : nullptr; };
  model_ = std::make_unique<BackupModel>(std::move(services), BackupVariant::pane(), findSheet);

  backupBox_ = new QGroupBox(QString::fromUtf8(model_->where().paneTitle), this);
  auto* layout = new QVBoxLayout(backupBox_);
  tableView_ = new QTableWidget(0, BackupModel::columnTitles().size(), backupBox_);
  tableView_->setHorizontalHeaderLabels(BackupModel::columnTitles());
  tableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
  tableView_->setSelectionMode(QAbstractItemView::SingleSelection);
  tableView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tableView_->setSortingEnabled(false);
  tableView_->verticalHeader()->hide();
  tableView_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  tableView_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  tableView_->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(tableView_, 1);
  statusLine_ = new CloudStatusLine(backupBox_);
  layout->addWidget(statusLine_);
  connect(statusLine_, &CloudStatusLine::retryClicked, this, [this] { model_->listBackups(); });

  auto* buttons = new QHBoxLayout;
  auto* backup = new QPushButton(QStringLiteral("备份"), backupBox_);
  recoverButton_ = new QPushButton(QStringLiteral("恢复"), backupBox_);
  deleteButton_ = new QPushButton(QStringLiteral("删除"), backupBox_);
  backup->setObjectName(QStringLiteral("backupButton"));
  recoverButton_->setObjectName(QStringLiteral("recoverButton"));
  deleteButton_->setObjectName(QStringLiteral("deleteButton"));
  buttons->addWidget(backup);
  buttons->addStretch(1);
  buttons->addWidget(recoverButton_);
  buttons->addWidget(deleteButton_);
  layout->addLayout(buttons);
  connect(backup, &QPushButton::clicked, this, &BackUpControllerView::backupClick);
  connect(recoverButton_, &QPushButton::clicked, this, &BackUpControllerView::recoverClick);
  connect(deleteButton_, &QPushButton::clicked, this, &BackUpControllerView::deleteClick);
  connect(tableView_, &QTableWidget::cellDoubleClicked, this, &BackUpControllerView::tableViewDoubleClicked);
  connect(tableView_, &QTableWidget::itemSelectionChanged, this, &BackUpControllerView::enableRowButtons);

  // One box from 10 points below the top to the bottom, full width.
  QVBoxLayout* pane = boxes();
  pane->setContentsMargins(0, kMargin, 0, 0);
  delete pane->takeAt(pane->count() - 1);  // the stretch under the boxes
  pane->addWidget(backupBox_, 1);

  viewportHeight_ = new ViewportHeight(this, kScrollInset);
  model_->setOnChange([this] { reloadTable(); });
  model_->listBackups();
  reloadTable();
  cover_ = CloudCover::coverIfUnusable(context, this);
}

BackUpControllerView::~BackUpControllerView() {
  // Kept until a job that uses it has ended.
  pbar_.releaseWhenIdle();
}

void BackUpControllerView::reloadTable() {
  const QStringList& titles = BackupModel::columnTitles();
  tableView_->setRowCount(model_->rowCount());
  for (int row = 0; row < model_->rowCount(); ++row) {
    for (int column = 0; column < titles.size(); ++column) {
      tableView_->setItem(row, column, new QTableWidgetItem(model_->cellText(row, titles[column])));
    }
  }
  enableRowButtons();
  if (model_->loading()) {
    statusLine_->showLoading(QStringLiteral("正在读取备份列表……"));
  } else if (const auto& problem = model_->listProblem()) {
    statusLine_->showProblem(QString::fromUtf8(backup_texts::kListFailed) + cloudProblemText(*problem) + u'\n' +
                                 QString::fromUtf8(backup_texts::kNothingLost),
                             worthRetrying(*problem));
  } else {
    statusLine_->clear();
  }
}

QLabel* BackUpControllerView::loadingLine() const { return statusLine_->text(); }

int BackUpControllerView::selectedRow() const {
  const QList<QTableWidgetSelectionRange> ranges = tableView_->selectedRanges();
  return ranges.isEmpty() ? -1 : ranges.first().topRow();
}

// 恢复 and 删除 act on the selected backup: with none (an empty list, or
// none chosen yet) they cannot be clicked.
void BackUpControllerView::enableRowButtons() {
  const bool selected = selectedRow() >= 0;
  recoverButton_->setEnabled(selected);
  deleteButton_->setEnabled(selected);
}

void BackUpControllerView::backupClick() { model_->backup(); }
void BackUpControllerView::recoverClick() { model_->recover(selectedRow()); }
void BackUpControllerView::deleteClick() { model_->deleteBackup(selectedRow()); }

void BackUpControllerView::tableViewDoubleClicked(int row, int column) {
  const QStringList& titles = BackupModel::columnTitles();
  const QString title = column >= 0 && column < titles.size() ? titles[column] : QString();
  model_->tableViewDoubleClicked(row, title, selectedRow());
}

void BackUpControllerView::showEvent(QShowEvent* event) {
  SettingUI::showEvent(event);
  viewportHeight_->attach();
}

}  // namespace zanvo::setting
