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
        Case{"[", true}, Case{"-- none --", false},
        // The list holds window classes, GTK names the program: no case.
        Case{"gedit", true}, Case{"GEDIT", true}, Case{"Zanvo-Silent", true}, Case{"com.apple.securityagent", true}}) {
    EXPECT_EQ(isSilentProgram(c.program, list), c.silent) << c.program;
  }
  EXPECT_NO_THROW(isSilentProgram("anything", {{"[", ""}}));
}

TEST(SilentProgramsTest, AnyNameOfTheProgramCounts) {
  // An entry chosen from the applications folders is listed by its ID.
  const StringMap list = {{"org.gnome.gedit", "文本编辑器"}};
  EXPECT_TRUE(isSilentProgram(std::vector<std::string>{"gedit", "org.gnome.gedit"}, list));
  EXPECT_FALSE(isSilentProgram(std::vector<std::string>{"gedit"}, list));
  EXPECT_FALSE(isSilentProgram(std::vector<std::string>{}, list));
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

TEST_F(SilentStartTest, TheProgramsOtherNamesComeFromTheContext) {
  RigOptions options;
  options.programName = "gedit";
  start(
      [](ConfigManager& c) {
        c.setStartingMode(1);
        c.setSilenceDict({{"org.gnome.gedit", "文本编辑器"}});
      },
      std::move(options));
  EXPECT_FALSE(rig->controller().englishMode()) << "no other names known";
  rig->context().programNames = [](const std::string& program) {
    return std::vector<std::string>{program, "org.gnome." + program};
  };
  auto editor = rig->newClient("gedit");
  editor->focusIn();
  EXPECT_TRUE(static_cast<ZanvoController&>(editor->controller()).englishMode());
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
