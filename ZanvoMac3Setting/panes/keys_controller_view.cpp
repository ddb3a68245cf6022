#include "ZanvoMac3Setting/panes/keys_controller_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ZanvoMac3Setting/panes/bindings.h"
#include "ZanvoMac3Setting/panes/extra_codes_controller.h"
#include "ZanvoMac3Setting/panes/pane_widgets.h"
#include "platform/desk/sound_player.h"

namespace zanvo::setting {

namespace {

// The preview plays through the desktop's sound server; the player (and its
// connection) is made at the first preview only.
class DeskPreview final : public KeySoundPreview {
 public:
  void playOnce(const std::string& path) override {
    if (!player_) {
      desk::CanberraSoundPlayer::Options options;
      options.applicationName = "Zanvo Settings";
      player_ = std::make_unique<desk::CanberraSoundPlayer>(std::move(options));
    }
    // A fresh event id: a file replaced under the same name is not served
    // from the sound server's cache.
    player_->play(desk::Sound::fresh(path, "preview"));
  }

 private:
  std::unique_ptr<desk::CanberraSoundPlayer> player_;
};

// The application shortcuts' rows: name and the input menu's title.
constexpr std::pair<const char*, const char*> kShortcutRows[] = {
    {"openSettings", "偏好设置"},
    {"customCodeTable", "自定义编码"},
    {"setInputModeQuanpin", "全拼"},
    {"setInputModeShuangpin", "双拼"},
    {"setInputModeMabiao", "五笔（码表）"},
    {"setInputModeExpert", "专家（拼音+码表）"},
    {"s2t", "繁体模式"},
    {"switchPuncMap", "切换符号映射"},
    {"switchAssistCodeTable", "辅码"},
    {"voiceOverBuffer", "读屏时隐藏输入码"},
    {"deleteHighlightedCandidate", "删除高亮候选词"},
    {"reloadSpScheme", "重新导入双拼方案"},
    {"reloadAssist", "重新导入辅码"},
    {"reloadCodetable", "重新导入码表"},
};

}  // namespace

KeysControllerView::KeysControllerView(SettingContext& context, KeySoundPreview* preview) : SettingUI(context) {
  if (!preview) {
    ownPreview_ = std::make_unique<DeskPreview>();
    preview = ownPreview_.get();
  }
  ConfigManager& config = context.config;
  store_ = std::make_unique<ShortcutStore>(config, registrar_);
  // A fresh configuration gets the defaults here, in one save (the store
  // would save, and so reload the input method, once for each).
  StringMap storage = config.keyboardShortcutStorage();
  bool added = false;
  for (const ShortcutName& name : applicationShortcutNames()) {
    const std::string key = std::string(ShortcutStore::kStoragePrefix) + name.name;
    if (name.defaultShortcut && !storage.count(key)) {
      storage[key] = ShortcutStore::encode(*name.defaultShortcut);
      added = true;
    }
  }
  if (added) {
    config.setKeyboardShortcutStorage(std::move(storage));
    config.saveConfig();
  }
  store_->allShortcutNames();
  KeySoundLibrary library(config.userDocumentPath("KeySound"), &KeySoundLibrary::resourceSoundFile);
  model_ = std::make_unique<KeysModel>(context, std::move(library), *preview);
  model_->setPresenter(this);
  KeysModel& m = *model_;

  // VoiceOver.
  QGroupBox* voiceover = box("读屏（无障碍）");
  {
    auto* layout = new QVBoxLayout(voiceover);
    layout->addWidget(boundCheckBox(voiceover, "切换中英文时播放提示音", m.enChSwitchSoundVO));
    layout->addWidget(boundCheckBox(voiceover, "读屏时隐藏编码", m.hideBufferWhenVO));
    auto* library = new QComboBox(voiceover);
    bindComboIndex(library, m.voiceOverLibVersion, {"赞沃解释库", "经典解释库"});
    layout->addWidget(widgetRow(voiceover, {new QLabel(QStringLiteral("解释库"), voiceover), library,
                                            helpButton(this, popOver_, KeysModel::kVoiceOverHelp)}));
    auto* style = new QComboBox(voiceover);
    bindComboIndex(style, m.readingStyle, {"字与解释", "只读解释", "只读字"});
    layout->addWidget(widgetRow(voiceover, {new QLabel(QStringLiteral("朗读候选"), voiceover), style}));
    auto* access = new QPushButton(QStringLiteral("检查辅助功能权限…"), voiceover);
    connect(access, &QPushButton::clicked, this, [this] { model_->openCheckAccessWindow(); });
    layout->addWidget(widgetRow(voiceover, {access}));
  }

  // English/Chinese switch.
  QGroupBox* switchBox = box("中英文切换");
  {
    auto* layout = new QVBoxLayout(switchBox);
    layout->addWidget(boundCheckBox(switchBox, "Shift 切换中英文", m.shiftSwitchMode));
    layout->addWidget(boundCheckBox(switchBox, "Ctrl 切换中英文", m.controlSwitchMode));
    layout->addWidget(boundCheckBox(switchBox, "Ctrl + Shift 切换中英文", m.controlShiftSwitchMode));
    QCheckBox* caps = boundCheckBox(switchBox, "Caps Lock 切换中英文", m.capslockSwitchMode);
    bindEnabled(caps, m.capslockEnabled);
    layout->addWidget(caps);
  }

  // Paging and choosing.
  QGroupBox* page = box("翻页与选择");
  {
    auto* grid = new QGridLayout(page);
    const std::pair<const char*, Bindable<bool>*> items[] = {
        {"逗号句号翻页 , .", &m.djPage},     {"方括号翻页 [ ]", &m.khPage},      {"减号等号翻页 - =", &m.jdPage},
        {"Tab 翻页", &m.tabPage},            {"逗号句号移动高亮", &m.djMove},    {"减号等号移动高亮", &m.jdMove},
        {"逗号句号选二三候选", &m.dj23},     {"方括号选二三候选", &m.kh23},      {"减号等号选二三候选", &m.jd23},
        {"斜杠反斜杠选二三候选", &m.xg23},   {"左右 Shift 选二三候选", &m.shift23}, {"左右 Ctrl 选二三候选", &m.control23},
        {"左右 Super 选二三候选", &m.command23},
    };
    int i = 0;
    for (const auto& [title, property] : items) {
      grid->addWidget(boundCheckBox(page, title, *property), i / 3, i % 3);
      ++i;
    }
  }

  // One character of a word.
  QGroupBox* words = box("以词定字");
  {
    auto* grid = new QGridLayout(words);
    const std::tuple<const char*, Bindable<bool>*, Bindable<bool>*> rows[] = {
        {"Shift", &m.shiftWords2Char, &m.shiftWords2CharReverse},
        {"Ctrl", &m.controlWords2Char, &m.controlWords2CharReverse},
        {"Super", &m.commandWords2Char, &m.commandWords2CharReverse},
    };
    int r = 0;
    for (const auto& [key, on, reverse] : rows) {
      grid->addWidget(boundCheckBox(words, (std::string(key) + " 以词定字").c_str(), *on), r, 0);
      QCheckBox* back = boundCheckBox(words, "取词尾的字", *reverse);
      bindEnabled(back, *on);
      grid->addWidget(back, r, 1);
      ++r;
    }
  }

  // The second and third candidate and the buffer.
  QGroupBox* shortScreen = box("次选与三选");
  {
    auto* layout = new QVBoxLayout(shortScreen);
    layout->addWidget(boundCheckBox(shortScreen, "关闭分号、单引号次选三选", m.closeBootButtonSecond));
    layout->addWidget(boundCheckBox(shortScreen, "第二候选留空", m.secondCandidateBlank));
    layout->addWidget(boundCheckBox(shortScreen, "句点保留网址在编码中", m.internetPoint));
  }

  auto* extra = new ExtraCodesController(config, this);

  // Application shortcuts.
  QGroupBox* shortcuts = box("快捷键");
  {
    auto* form = new QFormLayout(shortcuts);
    for (const auto& [name, title] : kShortcutRows) {
      auto* row = new ShortcutView(*store_, name, context.dialogs, shortcuts);
      rows_.push_back(row);
      form->addRow(QString::fromUtf8(title), row);
    }
  }

  QGroupBox* numberPad = box("数字小键盘");
  {
    auto* layout = new QVBoxLayout(numberPad);
    layout->addWidget(boundCheckBox(numberPad, "小键盘数字直接上屏（不用于选择候选）", m.numberPadOnScreen));
    layout->addWidget(boundCheckBox(numberPad, "小键盘输出半角标点", m.numberPadHalfPunc));
  }

  QGroupBox* sound = box("按键音");
  buildSoundBox(sound);

  boxes_ = {voiceover, switchBox, page, words, shortScreen, extra, shortcuts, numberPad, sound};
  for (QGroupBox* b : boxes_) addBox(b);
}

KeysControllerView::~KeysControllerView() = default;

QGroupBox* KeysControllerView::box(const char* title) { return new QGroupBox(QString::fromUtf8(title), this); }

void KeysControllerView::buildSoundBox(QGroupBox* box) {
  KeysModel& m = *model_;
  auto* layout = new QVBoxLayout(box);
  soundPopUp_ = new QComboBox(box);
  bindComboIndex(soundPopUp_, m.clickSoundIndex, m.keySoundList);
  bindEnabled(soundPopUp_, m.clickSound);
  auto* folder = new QPushButton(QStringLiteral("打开声音文件夹…"), box);
  connect(folder, &QPushButton::clicked, this, [this] { model_->openKeySoundDir(); });
  layout->addWidget(widgetRow(box, {boundCheckBox(box, "按键音", m.clickSound), soundPopUp_, folder}));
  auto* note = new QLabel(QStringLiteral("可以把自己的 WAV、Ogg Vorbis 或 AAC（.m4a）声音放进文档文件夹的 KeySound 中。"), box);
  note->setWordWrap(true);
  layout->addWidget(note);
}

ShortcutView* KeysControllerView::row(const std::string& name) const {
  for (ShortcutView* r : rows_) {
    if (r->shortCutName() == name) return r;
  }
  return nullptr;
}

}  // namespace zanvo::setting
