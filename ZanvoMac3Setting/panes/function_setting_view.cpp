#include "ZanvoMac3Setting/panes/function_setting_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ZanvoMac3Setting/panes/bindings.h"
#include "ZanvoMac3Setting/panes/pane_widgets.h"

namespace zanvo::setting {
FunctionSettingView::FunctionSettingView(SettingContext& context)
    : SettingUI(context), model_(std::make_unique<FunctionSettingModel>(context)) {
  model_->setPresenter(this);
  buildGeneralBox();
  buildFuzzyBox();
  buildPathBox();
  for (QGroupBox* box : {generalBox_, fuzzyBox_, pathBox_}) addBox(box);
}

FunctionSettingView::~FunctionSettingView() = default;

void FunctionSettingView::buildGeneralBox() {
  FunctionSettingModel& m = *model_;
  generalBox_ = new QGroupBox(QStringLiteral("常规"), this);
  auto* form = new QVBoxLayout(generalBox_);
  auto editor = [this](const char* title, Bindable<bool>& enabled, bool (FunctionSettingModel::*open)()) {
    auto* button = new QPushButton(QString::fromUtf8(title), generalBox_);
    bindEnabled(button, enabled);
    connect(button, &QPushButton::clicked, this, [this, open] { (model_.get()->*open)(); });
    return button;
  };

  form->addWidget(
      widgetRow(generalBox_, {boundCheckBox(generalBox_, "自定义短语", m.customCodetable),
                              editor("编辑短语…", m.customCodetable, &FunctionSettingModel::openCustomCodetable)}));
  form->addWidget(
      widgetRow(generalBox_, {boundCheckBox(generalBox_, "引导按钮", m.bootTable),
                              editor("编辑引导按钮…", m.bootTable, &FunctionSettingModel::openBootButton)}));
  form->addWidget(
      widgetRow(generalBox_, {boundCheckBox(generalBox_, "扩展词库", m.extendedDict),
                              editor("管理扩展词库…", m.extendedDict, &FunctionSettingModel::openExtended)}));
  auto* punc = new QPushButton(QStringLiteral("标点符号映射…"), generalBox_);
  connect(punc, &QPushButton::clicked, this, [this] { model_->openPuncMapButton(); });
  form->addWidget(widgetRow(generalBox_, {punc}));

  auto* s2tType = new QComboBox(generalBox_);
  s2tType->addItems(toQStringList(FunctionSettingModel::s2tTypes()));
  {
    QPointer<QComboBox> guard(s2tType);
    auto show = [guard, &m] {
      if (guard) guard->setCurrentText(QString::fromStdString(m.s2tType.get()));
    };
    show();
    m.s2tType.observe(show);
    connect(s2tType, &QComboBox::textActivated, this, [&m](const QString& text) { m.s2tType.set(text.toStdString()); });
  }
  bindEnabled(s2tType, m.s2t);
  form->addWidget(widgetRow(generalBox_, {boundCheckBox(generalBox_, "繁体输出", m.s2t), s2tType,
                                          boundCheckBox(generalBox_, "候选显示简体", m.s2tShowS)}));
  form->addWidget(widgetRow(generalBox_, {boundCheckBox(generalBox_, "Emoji 候选", m.smartEmoji),
                                          boundCheckBox(generalBox_, "Emoji 进入用户词库", m.smartEmojiUserDict)}));
  form->addWidget(widgetRow(generalBox_, {boundCheckBox(generalBox_, "中英混输", m.smartEnglish),
                                          boundCheckBox(generalBox_, "英文进入用户词库", m.smartEnglishUserDict)}));
  form->addWidget(boundCheckBox(generalBox_, "日期、时间与星期候选", m.sjrq));
  form->addWidget(boundCheckBox(generalBox_, "超级简拼", m.superJP));
  form->addWidget(widgetRow(generalBox_, {boundCheckBox(generalBox_, "英文前自动加空格", m.autoSpace),
                                          helpButton(this, popOver_, FunctionSettingModel::kAutoSpaceHelp)}));
  form->addWidget(widgetRow(generalBox_, {boundCheckBox(generalBox_, "z 键重复上屏", m.zRepeat),
                                          boundCheckBox(generalBox_, "z 键拼音反查", m.zPinyin),
                                          boundCheckBox(generalBox_, "反查时带 z 上屏", m.zPinyinWithZ)}));
  form->addWidget(boundCheckBox(generalBox_, "大字符集", m.bigWordsSet));
  form->addWidget(boundCheckBox(generalBox_, "总是按 Qwerty 键位输入", m.forceQwerty));

  auto* starting = new QComboBox(generalBox_);
  bindComboIndex(starting, m.startingMode,
                 {"每个应用各自记忆", "静默应用列表", "全局保持输入模式", "总是中文", "总是英文"});
  auto* silence = new QPushButton(QStringLiteral("静默应用…"), generalBox_);
  bindEnabled(silence, m.silenceList);
  connect(silence, &QPushButton::clicked, this, [this] { model_->openSilence(); });
  QPushButton* globalHelp = helpButton(this, popOver_, FunctionSettingModel::kPersistedEnModeHelp);
  bindVisible(globalHelp, m.showGlobalSameHintButton);
  auto* startingRow = widgetRow(
      generalBox_, {new QLabel(QStringLiteral("启动时的输入模式"), generalBox_), starting, silence, globalHelp});
  form->addWidget(startingRow);

  form->addWidget(widgetRow(generalBox_, {boundCheckBox(generalBox_, "自动嵌套标点", m.autoNestedPunc),
                                          helpButton(this, popOver_, FunctionSettingModel::kAutoNestedPuncHelp)}));
  form->addWidget(boundCheckBox(generalBox_, "数字后自动输出半角标点", m.autoHalfPuncAfterNumber));
  auto* shiftStyle = new QComboBox(generalBox_);
  bindComboIndex(shiftStyle, m.shiftLetterBufferStyle,
                 {"大写字母进入编码", "上屏首选后输出大写", "上屏编码后输出大写", "清除编码后输出大写"});
  form->addWidget(widgetRow(generalBox_, {new QLabel(QStringLiteral("Shift + 字母"), generalBox_), shiftStyle}));
}

void FunctionSettingView::buildFuzzyBox() {
  FunctionSettingModel& m = *model_;
  fuzzyBox_ = new QGroupBox(QStringLiteral("模糊音"), this);
  auto* grid = new QGridLayout(fuzzyBox_);
  const std::pair<const char*, Bindable<bool>*> pairs[] = {
      {"an = ang", &m.an2ang}, {"en = eng", &m.en2eng}, {"in = ing", &m.in2ing},
      {"z = zh", &m.z2zh},     {"c = ch", &m.c2ch},     {"s = sh", &m.s2sh},
      {"r = l", &m.r2l},       {"l = n", &m.l2n},       {"f = h", &m.f2h}};
  int i = 0;
  for (const auto& [title, property] : pairs) {
    grid->addWidget(boundCheckBox(fuzzyBox_, title, *property), i / 3, i % 3);
    ++i;
  }
}

void FunctionSettingView::buildPathBox() {
  FunctionSettingModel& m = *model_;
  pathBox_ = new QGroupBox(QStringLiteral("文档文件夹"), this);
  auto* layout = new QVBoxLayout(pathBox_);
  auto* path = new QPushButton(pathBox_);
  path->setFlat(true);
  path->setStyleSheet(QStringLiteral("text-align: left"));
  {
    QPointer<QPushButton> guard(path);
    auto show = [guard, &m] {
      if (guard) guard->setText(QString::fromStdString(m.currentPath.get()));
    };
    show();
    m.currentPath.observe(show);
  }
  connect(path, &QPushButton::clicked, this, [this] { model_->pathButtonDidTap(); });
  auto* change = new QPushButton(QStringLiteral("更改…"), pathBox_);
  connect(change, &QPushButton::clicked, this, [this] { model_->changePathDidTap(); });
  auto* back = new QPushButton(QStringLiteral("恢复默认"), pathBox_);
  connect(back, &QPushButton::clicked, this, [this] { model_->backToDefaultDidTap(); });
  layout->addWidget(path);
  layout->addWidget(widgetRow(pathBox_, {change, back}));
}

}  // namespace zanvo::setting
