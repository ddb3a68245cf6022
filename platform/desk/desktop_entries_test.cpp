#include "platform/desk/desktop_entries.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "engine/testing/scoped_env.h"
#include "engine/testing/test_env.h"
#include "platform/desk/program_names.h"
#include "platform/testing/event_loop.h"

namespace zanvo::desk {
namespace {

using zanvo::testing::ScopedEnv;

// Entries in a scratch data home and two data folders.
class DesktopEntriesTest : public ::testing::Test {
 protected:
  DesktopEntriesTest()
      : home_("XDG_DATA_HOME", dir_.file("home")),
        dirs_("XDG_DATA_DIRS", dir_.file("first") + ":" + dir_.file("second")) {
    write("first", "alpha.desktop",
          "[Desktop Entry]\nType=Application\nName=Alpha\nName[zh_CN]=阿尔法\nName[de]=Alfa\n"
          "Exec=alpha %U\nIcon=alpha-icon\nStartupWMClass=AlphaWindow\n");
    write("first", "beta.desktop", "# comment\n[Desktop Entry]\nType = Application\nName=Beta\\sApp\nExec=beta\n");
    write("first", "tools/gamma.desktop", "[Desktop Entry]\nType=Application\nName=Gamma\nExec=gamma\n");
    write("first", "hidden.desktop", "[Desktop Entry]\nType=Application\nName=Hidden\nHidden=true\n");
    write("first", "link.desktop", "[Desktop Entry]\nType=Link\nName=Link\nURL=https://example.org\n");
    write("first", "noname.desktop",
          "[Desktop Entry]\nType=Application\nExec=\"/opt/some dir/my-tool\" --flag %f\n"
          "[Desktop Action new]\nName=Other\n");
    // The data home decides first: it hides beta and renames delta.
    write("home", "beta.desktop", "[Desktop Entry]\nType=Application\nName=Beta\nHidden=true\n");
    write("second", "delta.desktop", "[Desktop Entry]\nType=Application\nName=System Delta\n");
    write("home", "delta.desktop", "[Desktop Entry]\nType=Application\nName=My Delta\n");
  }

  void write(const std::string& base, const std::string& name, const std::string& text) {
    const std::filesystem::path path = std::filesystem::path(dir_.file(base)) / "applications" / name;
    std::filesystem::create_directories(path.parent_path());
    zanvo::testing::writeFile(path, text);
  }
  QString file(const std::string& base, const std::string& name) {
    return QString::fromStdString(dir_.file(base) + "/applications/" + name);
  }

  zanvo::testing::ScratchDir dir_;
  ScopedEnv home_, dirs_;
};

TEST_F(DesktopEntriesTest, FoldersFollowTheEnvironment) {
  auto folder = [this](const char* base) { return QString::fromStdString(dir_.file(base)) + "/applications"; };
  EXPECT_EQ(DesktopEntries::applicationFolders(), QStringList({folder("home"), folder("first"), folder("second")}));
  ScopedEnv noHome("XDG_DATA_HOME", std::nullopt);
  ScopedEnv noDirs("XDG_DATA_DIRS", std::nullopt);
  ScopedEnv home("HOME", dir_.file("user"));
  EXPECT_EQ(DesktopEntries::applicationFolders(),
            QStringList({QString::fromStdString(dir_.file("user")) + "/.local/share/applications",
                         "/usr/local/share/applications", "/usr/share/applications"}));
}

TEST_F(DesktopEntriesTest, IdsAndNames) {
  std::map<QString, std::pair<QString, QString>> found;  // desktop ID -> program ID, name
  const DesktopEntries entries;
  for (const DesktopEntry& e : entries.entries()) found[e.desktopId] = {e.programId(), e.name};
  const std::map<QString, std::pair<QString, QString>> expected = {
      {"alpha.desktop", {"AlphaWindow", "阿尔法"}},   // StartupWMClass, Name[zh_CN]
      {"tools-gamma.desktop", {"tools-gamma", "Gamma"}},  // a subfolder's ID
      {"noname.desktop", {"noname", "my-tool"}},          // Exec's program
      {"delta.desktop", {"delta", "My Delta"}},           // the data home decides
  };
  EXPECT_EQ(found, expected) << "hidden, Type=Link and the data home's hidden beta are left out";
}

TEST_F(DesktopEntriesTest, AWindowClassFindsItsEntryWithoutCase) {
  const DesktopEntries entries;
  const struct {
    const char* windowClass;
    const char* desktopId;  // "" for none
  } cases[] = {{"AlphaWindow", "alpha.desktop"}, {"alphawindow", "alpha.desktop"}, {"alpha", ""},
               {"TOOLS-GAMMA", "tools-gamma.desktop"}, {"Delta", "delta.desktop"}, {"beta", ""},
               {"hidden", ""}, {"", ""}};
  for (const auto& c : cases) {
    const std::optional<DesktopEntry> e = entries.forWindowClass(QString::fromUtf8(c.windowClass));
    EXPECT_EQ(e ? e->desktopId : QString(), QString::fromUtf8(c.desktopId)) << c.windowClass;
  }
  EXPECT_EQ(entries.forWindowClass("alphawindow")->icon, "alpha-icon");
}

TEST_F(DesktopEntriesTest, ARunningProgramsNameFindsTheProgramIdsItIsListedBy) {
  const DesktopEntries entries;
  const struct {
    const char* name;  // a program name (GTK's) or a window class
    QStringList ids;
  } cases[] = {
      {"alpha", {"AlphaWindow"}},         // the program Exec runs
      {"Alpha", {"AlphaWindow"}},         // its window class
      {"ALPHAWINDOW", {"AlphaWindow"}},   // StartupWMClass
      {"gamma", {"tools-gamma"}},         // Exec of an entry in a subfolder
      {"Tools-Gamma", {"tools-gamma"}},   // the ID
      {"my-tool", {"noname"}},            // Exec with a folder and quotes
      {"beta", {}},                       // hidden by the data home
      {"some", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(entries.programIdsOf(QString::fromUtf8(c.name)), c.ids) << c.name;
}

TEST_F(DesktopEntriesTest, ProgramNamesFollowTheApplicationsFolders) {
  static int argc = 1;
  static char program[] = "desk_entries_test";
  static char* argv[] = {program, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  ProgramNames names;
  using Names = std::vector<std::string>;
  EXPECT_EQ(names.namesOf("alpha"), (Names{"alpha", "AlphaWindow"}));
  EXPECT_EQ(names.namesOf("AlphaWindow"), (Names{"AlphaWindow"}));
  EXPECT_EQ(names.namesOf("epsilon"), (Names{"epsilon"}));
  EXPECT_EQ(names.namesOf(""), (Names{}));
  // A program installed meanwhile is known once its entry appears.
  write("first", "org.example.Epsilon.desktop", "[Desktop Entry]\nType=Application\nName=Epsilon\nExec=epsilon\n");
  EXPECT_TRUE(zanvo::testing::runLoopUntil(
      [&] { return names.namesOf("epsilon") == Names{"epsilon", "org.example.Epsilon"}; }));
}

TEST_F(DesktopEntriesTest, OneChosenFile) {
  std::optional<DesktopEntry> gamma = DesktopEntries::readFile(file("first", "tools/gamma.desktop"));
  ASSERT_TRUE(gamma);
  EXPECT_EQ(gamma->programId(), "tools-gamma");
  // Outside every applications folder the file name is the ID.
  write("elsewhere", "omega.desktop", "[Desktop Entry]\nType=Application\nName=Omega\n");
  std::optional<DesktopEntry> omega = DesktopEntries::readFile(file("elsewhere", "omega.desktop"));
  ASSERT_TRUE(omega);
  EXPECT_EQ(omega->programId(), "omega");
  EXPECT_EQ(omega->name, "Omega");
  EXPECT_FALSE(DesktopEntries::readFile(file("first", "hidden.desktop")));
  EXPECT_FALSE(DesktopEntries::readFile(file("first", "link.desktop")));
  EXPECT_FALSE(DesktopEntries::readFile(file("first", "missing.desktop")));
  write("first", "text.txt", "[Desktop Entry]\nType=Application\nName=Text\n");
  EXPECT_FALSE(DesktopEntries::readFile(file("first", "text.txt")));
}

}  // namespace
}  // namespace zanvo::desk
