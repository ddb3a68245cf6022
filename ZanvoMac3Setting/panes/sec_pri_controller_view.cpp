#include "ZanvoMac3Setting/panes/sec_pri_controller_view.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ZanvoMac3Setting/panes/pane_widgets.h"

namespace zanvo::setting {

SecPriControllerView::SecPriControllerView(SettingContext& context, SecPriModel::Services services)
    : SettingUI(context),
      model_(std::make_unique<SecPriModel>(context, services)),
      statistics_(std::make_unique<tables::ModelManager>(context.config.paths().dataFolder(), context.config.sender())),
      services_(std::move(services)) {
  model_->setPresenter(this);
  SecPriModel& m = *model_;

  spBox_ = new QGroupBox(QStringLiteral("隐私"), this);
  auto* sp = new QVBoxLayout(spBox_);
  sp->addWidget(boundCheckBox(spBox_, "记录用户词（把你选的词记进用户词库）", m.userDict));
  sp->addWidget(widgetRow(spBox_, {boundCheckBox(spBox_, "快速词频", m.quickUserDict),
                                   helpButton(this, popOver_, SecPriModel::kQuickUserDictHelp)}));
  auto* statistics = new QPushButton(QStringLiteral("查看输入统计…"), spBox_);
  connect(statistics, &QPushButton::clicked, this, [this] { gotoKeyLogger(); });
  sp->addWidget(widgetRow(spBox_, {boundCheckBox(spBox_, "记录输入统计", m.keyCount),
                                   helpButton(this, popOver_, SecPriModel::kKeyLoggerHelp), statistics}));
  sp->addWidget(widgetRow(spBox_, {boundCheckBox(spBox_, "崩溃后上传崩溃日志", m.uploadCrashLog),
                                   helpButton(this, popOver_, SecPriModel::kUploadCrashLogHelp)}));

  userdictBox_ = new QGroupBox(QStringLiteral("用户词库"), this);
  auto* user = new QVBoxLayout(userdictBox_);
  auto button = [this](QWidget* parent, const char* title, void (SecPriModel::*action)()) {
    auto* b = new QPushButton(QString::fromUtf8(title), parent);
    connect(b, &QPushButton::clicked, this, [this, action] { (model_.get()->*action)(); });
    return b;
  };
  user->addWidget(widgetRow(userdictBox_, {button(userdictBox_, "导出用户词库…", &SecPriModel::gotoExportUserdict),
                                           button(userdictBox_, "导入用户词库…", &SecPriModel::gotoImportUserdict),
                                           button(userdictBox_, "清空用户词库…", &SecPriModel::gotoCleanUserdict)}));

  shareBox_ = new QGroupBox(QStringLiteral("重置与卸载"), this);
  auto* share = new QVBoxLayout(shareBox_);
  share->addWidget(widgetRow(shareBox_, {button(shareBox_, "恢复默认设置…", &SecPriModel::factoryReset),
                                         button(shareBox_, "卸载赞沃输入法…", &SecPriModel::uninstall)}));
  auto* note = new QLabel(QStringLiteral("恢复默认设置保留用户词、自定义编码与码表文件；卸载会删除它们。"), shareBox_);
  note->setWordWrap(true);
  share->addWidget(note);

  for (QGroupBox* box : {spBox_, userdictBox_, shareBox_}) addBox(box);
}

SecPriControllerView::~SecPriControllerView() = default;

KeyLoggerController* SecPriControllerView::gotoKeyLogger() {
  QWidget* top = window();
  if (!top || top == this) return nullptr;
  // A child of the pane: a window of its own over the settings window, gone
  // with the pane.
  auto* sheet = new KeyLoggerController(*statistics_, services_.clock, this);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->open();
  return sheet;
}

}  // namespace zanvo::setting
