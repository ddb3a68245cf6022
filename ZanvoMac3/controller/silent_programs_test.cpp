// Silent programs (startingMode 1): the system's prompts, the list's names
// and its patterns, and a real focused X window named by its class.
#include "ZanvoMac3/controller/silent_programs.h"

#include <gtest/gtest.h>

#include "ZanvoMac3/controller/controller_test_support.h"
#include "platform/x11/focused_program.h"
#include "platform/x11/testing/xvfb_server.h"

namespace zanvo {
namespace {

using testing::ControllerTest;
using testing::RigOptions;

TEST(SilentProgramsTest, NamesPatternsAndBrokenPatterns) {
  const StringMap list = {
      {"zanvo-.*", "Zanvo tools"}, {"Gedit", "Text editor"}, {"[", "broken"}, {"(unclosed", "broken"}};
  struct Case {
    const char* program;
    bool silent;
  };
  for (const Case& c :
       {Case{"com.apple.SecurityAgent", true}, Case{"com.apple.keychainaccess", true}, Case{"zanvo-silent", true},
        Case{"Gedit", true}, Case{"Gedit2", false}, Case{"my-zanvo-tool", false}, Case{"firefox-esr", false},
        Case{"[", true}, Case{"-- none --", false}}) {
    EXPECT_EQ(isSilentProgram(c.program, list), c.silent) << c.program;
  }
  EXPECT_NO_THROW(isSilentProgram("anything", {{"[", ""}}));
}

class SilentStartTest : public ControllerTest {
 protected:
  void startSilent(const std::string& program) {
    RigOptions options;
    options.programName = program;
    start(
        [](ConfigManager& c) {
          c.setStartingMode(1);
          c.setSilenceDict({{"zanvo-.*", "Zanvo"}, {"[", "not an expression"}});
        },
        std::move(options));
  }
};

TEST_F(SilentStartTest, TheSystemsPromptStartsInEnglishAndTheNextProgramKeepsIt) {
  startSilent("com.apple.SecurityAgent");
  EXPECT_TRUE(rig->controller().englishMode());
  rig->client().type("ni");
  EXPECT_EQ(rig->client().text(), "ni");

  // The mode stays with the controller: an ordinary client's own controller
  // starts in Chinese; silent mode only ever turns English on.
  auto editor = rig->newClient("org.zanvo.Editor");
  editor->focusIn();
  EXPECT_FALSE(static_cast<ZanvoController&>(editor->controller()).englishMode());
  rig->client().focusIn();
  EXPECT_TRUE(rig->controller().englishMode());
}

TEST_F(SilentStartTest, AnOrdinaryProgramStartsInChinese) {
  startSilent("org.zanvo.Editor");
  EXPECT_FALSE(rig->controller().englishMode());
}

TEST_F(SilentStartTest, AFocusedXWindowOfASilentClassStartsInEnglish) {
  testing::XvfbServer x;
  x.showFocusedWindow("zanvo-silent");

  // A client that names no program: the front end asks X.
  const std::string program = x11::focusedProgramName(x.display());
  EXPECT_EQ(program, "zanvo-silent");
  startSilent(program);
  EXPECT_TRUE(rig->controller().englishMode());
}

}  // namespace
}  // namespace zanvo
