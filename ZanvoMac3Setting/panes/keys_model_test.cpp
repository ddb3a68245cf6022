#include "ZanvoMac3Setting/panes/keys_model.h"

#include <algorithm>
#include <filesystem>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ZanvoMac3/candidates/key_sounds.h"
#include "ZanvoMac3Setting/testing/setting_test_support.h"
#include "platform/file_io.h"

namespace zanvo::setting {
namespace {

namespace fs = std::filesystem;
using testing::SettingFixture;

// The first bytes of the three kinds of files a user may drop in.
const std::string kWav = std::string("RIFF\x24\0\0\0WAVEfmt ", 16) + std::string(32, '\0');
const std::string kOgg = std::string("OggS\0\x02", 6) + std::string(22, '\0') + std::string("\x01\x1e\x01vorbis", 10) +
                         std::string(16, '\0');
const std::string kAac = std::string("\0\0\0\x20" "ftypM4A ", 12) + std::string(32, '\0');

class RecordingPreview final : public KeySoundPreview {
 public:
  void playOnce(const std::string& path) override { played.push_back(path); }
  std::vector<std::string> played;
};

class KeysModelTest : public ::testing::Test, protected SettingFixture {
 protected:
  void writeSound(const std::string& name, const std::string& bytes) { writeDocument("KeySound/" + name, bytes); }
  // A model over the sound folder as it is now; built-in sounds from `builtIn`.
  std::unique_ptr<KeysModel> makeModel() {
    KeySoundLibrary library(config.userDocumentPath("KeySound"), [this](const std::string& resource) {
      return resource == "definite2" ? builtInFile : std::string();
    });
    return std::make_unique<KeysModel>(context, std::move(library), preview);
  }
  std::string clickSound() const { return zanvo::testing::readFile(dataFile("ClickSound.m4a")); }

  RecordingPreview preview;
  std::string builtInFile = dir.file("definite2.wav");
};

TEST_F(KeysModelTest, TheSoundListBuiltInFirstThenTheUsersOnce) {
  writeSound("咚.m4a", kWav);  // a built-in name
  writeSound("a/b.m4a", kWav);
  writeSound("rain.ogg", kOgg);
  writeSound("rain.wav", kWav);  // the same name again
  writeSound("notes.txt", "not a sound");
  auto model = makeModel();
  const std::vector<std::string> names = model->keySoundList.get();

  std::vector<std::string> builtIn;
  for (const QString& name : candidates::builtInKeySounds().keys()) builtIn.push_back(name.toStdString());
  std::sort(builtIn.begin(), builtIn.end());
  ASSERT_EQ(names.size(), builtIn.size() + 2);
  EXPECT_TRUE(std::equal(builtIn.begin(), builtIn.end(), names.begin())) << "built-in names in code-point order";
  EXPECT_EQ(std::count(names.begin(), names.end(), "咚"), 1);
  EXPECT_THAT(std::vector<std::string>(names.begin() + builtIn.size(), names.end()),
              ::testing::UnorderedElementsAre("a/b", "rain"));

  // The pop-up's index: an empty name or one no longer listed shows the first.
  EXPECT_EQ(model->clickSoundIndex.get(), 0);
  config.setClickSoundName("gone");
  EXPECT_EQ(model->clickSoundIndex.get(), 0);
  config.setClickSoundName("a/b");
  EXPECT_EQ(model->clickSoundIndex.get(), static_cast<int>(std::find(names.begin(), names.end(), "a/b") - names.begin()));
}

TEST_F(KeysModelTest, ChoosingASoundPlaysItCopiesItAndStoresItsName) {
  writeSound("咚.m4a", kWav + "user's");
  writeSound("rain.ogg", kOgg);
  writeSound("song.m4a", kAac);
  zanvo::testing::writeFile(builtInFile, kWav + "built-in");
  auto model = makeModel();
  const std::vector<std::string> names = model->keySoundList.get();
  auto indexOf = [&](const std::string& name) {
    return static_cast<int>(std::find(names.begin(), names.end(), name) - names.begin());
  };
  struct Case {
    const char* name;
    std::string copied;  // "" when refused
  };
  const Case cases[] = {
      {"咚", kWav + "user's"},      // the user's file wins over the built-in sound
      {"当", kWav + "built-in"},    // the built-in resource
      {"rain", kOgg},
      {"song", kAac},               // AAC: the player decodes it
      {"我的世界", ""},             // a built-in sound whose file is missing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = clickSound();
    const std::string storedBefore = config.clickSoundName();
    preview.played.clear();
    dialogs.clear();
    bus.clearPosted();
    model->clickSoundIndex.set(indexOf(c.name));
    if (c.copied.empty()) {
      EXPECT_EQ(dialogs.messages(), QStringList{QString::fromUtf8(KeysModel::kUnsupportedSoundMessage.data(),
                                                                  KeysModel::kUnsupportedSoundMessage.size())});
      EXPECT_THAT(dialogs.shown()[0].alert.informative.toStdString(),
                  ::testing::AllOf(::testing::HasSubstr("WAV"), ::testing::HasSubstr("Ogg Vorbis")));
      if (dialogs.openSheets() > 0) dialogs.answer(0);
      EXPECT_TRUE(preview.played.empty());
      EXPECT_EQ(clickSound(), before);
      EXPECT_EQ(config.clickSoundName(), storedBefore);
      EXPECT_TRUE(commands().empty());
    } else {
      EXPECT_TRUE(dialogs.shown().empty());
      EXPECT_EQ(preview.played.size(), 1u);
      EXPECT_EQ(clickSound(), c.copied);
      EXPECT_EQ(config.clickSoundName(), c.name);
      ASSERT_NE(saved()["ClickSoundName"].string(), nullptr);
      EXPECT_EQ(*saved()["ClickSoundName"].string(), c.name);
      EXPECT_EQ(commands(), testing::Words{"configNeedsReload"});
    }
  }
  // No temporary file stays behind.
  for (const auto& entry : fs::directory_iterator(dataFile(""))) {
    EXPECT_THAT(entry.path().filename().string(), ::testing::Not(::testing::StartsWith(".ClickSound")));
  }
}

TEST_F(KeysModelTest, SwitchesStoreAndTheThirdCandidateNoteShowsWhenItMatters) {
  auto model = makeModel();
  struct Case {
    bool quanPin;
    bool value;
    bool note;
  };
  for (const Case& c : {Case{true, true, false}, Case{true, false, true}, Case{false, false, false}}) {
    SCOPED_TRACE(::testing::Message() << "quanPin " << c.quanPin << " value " << c.value);
    config.setQuanPin(c.quanPin);
    config.setCloseBootButtonSecond(!c.value);
    dialogs.clear();
    model->closeBootButtonSecond.set(c.value);
    EXPECT_EQ(dialogs.shown().size(), c.note ? 1u : 0u);
    if (c.note) {
      EXPECT_FALSE(dialogs.shown()[0].sheet) << "application-modal";
      EXPECT_EQ(dialogs.shown()[0].alert.buttons, QStringList{"好"});
    }
    EXPECT_EQ(config.closeBootButtonSecond(), c.value);
  }

  // Caps Lock is the program's own setting here.
  EXPECT_TRUE(model->capslockEnabled.get());
  model->capslockSwitchMode.set(true);
  EXPECT_TRUE(config.capslockSwitchMode());
  EXPECT_TRUE(saved()["CapslockSwitchMode"].boolean().value_or(false));
  model->readingStyle.set(2);
  EXPECT_EQ(saved()["VoiceOverReadStyle"].integer().value_or(-1), 2);

  bus.clearPosted();
  model->openCheckAccessWindow();
  EXPECT_EQ(commands(), testing::Words{"openAccessCheckWindow"});
  model->openKeySoundDir();
  EXPECT_TRUE(fs::is_directory(documentFolder() / "KeySound"));
}

}  // namespace
}  // namespace zanvo::setting
