// The uninstall script on a real install: the build is installed as a
// packager stages it (a relative DESTDIR, prefix /usr) into a scratch
// folder, the installed script is checked as the settings program checks
// it, and running it leaves the prefix empty and the desktop's cache of URL
// handlers without the settings program. A package build stages neither the
// script nor its record, and the script removes nothing that dpkg lists as a
// package's.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QProcess>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ZanvoMac3Setting/panes/uninstaller.h"
#include "engine/testing/test_env.h"

namespace zanvo::setting {
namespace {

namespace fs = std::filesystem;

struct Ran {
  int code = -1;
  QString output;
};

Ran run(const QString& program, const QStringList& arguments,
        const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(), const fs::path& in = {}) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.setProcessEnvironment(env);
  if (!in.empty()) p.setWorkingDirectory(QString::fromStdString(in.string()));
  p.start(program, arguments);
  Ran r;
  if (!p.waitForStarted() || !p.waitForFinished(300000)) return r;
  r.output = QString::fromUtf8(p.readAll());
  r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  return r;
}

TEST(UninstallInstallTest, TheScriptEmptiesTheInstallPrefix) {
  zanvo::testing::ScratchDir scratch;
  const fs::path stage = scratch.path() / "stage";
  const fs::path prefix = stage / "usr";
  // Everything, IBus's component file in IBus's folder too, goes under DESTDIR.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"ZANVO_IBUS_COMPONENT_DIR", "IBUS_COMPONENT_PATH"}) env.remove(name);
  // Relative to the folder the install runs in, as packaging tools give it.
  env.insert("DESTDIR", "stage");
  const Ran install = run("cmake", {"--install", ZANVO_BUILD_DIR, "--prefix", "/usr"}, env, scratch.path());
  ASSERT_EQ(install.code, 0) << install.output.toStdString();
  ASSERT_TRUE(fs::is_directory(stage));
  EXPECT_EQ(fs::directory_iterator(stage)->path(), prefix) << "nothing outside the staged prefix";

  const fs::path script = prefix / "lib/zanvo/uninstall.sh";
  ASSERT_TRUE(fs::is_regular_file(script));
  struct stat st {};
  ASSERT_EQ(::stat(script.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_EQ(st.st_uid, ::getuid()) << "the installer's (root's, for a system install)";
  // The installed script passes the program's check (up to the prefix).
  EXPECT_TRUE(checkPrivilegedScript(script.string(), ::getuid(), prefix.string()))
      << checkPrivilegedScript(script.string(), ::getuid(), prefix.string()).problem.toStdString();
  const std::string record = zanvo::testing::readFile(prefix / "lib/zanvo/install-manifest.txt");
  EXPECT_NE(record.find("lib/zanvo/ZanvoMac3\n"), std::string::npos);
  EXPECT_NE(record.find("share/zanvo/Info.plist\n"), std::string::npos);
  EXPECT_NE(record.find("bin/ZanvoMac3Setting\n"), std::string::npos);
  EXPECT_NE(record.find("share/applications/ZanvoMac3Setting.desktop\n"), std::string::npos);
  EXPECT_NE(record.find("lib/zanvo/uninstall.sh\n"), std::string::npos);
  EXPECT_NE(record.find("share/ibus/component/zanvomac3.xml\n"), std::string::npos);
  EXPECT_EQ(record.find(stage.string()), std::string::npos) << "paths relative to the prefix, without DESTDIR";
  // The version file comes after the programs it announces: a running input
  // method that sees it change starts the installed program.
  for (const char* program : {"lib/zanvo/ZanvoMac3\n", "lib/zanvo/ZanvoMac3Setting\n"}) {
    EXPECT_LT(record.find(program), record.find("share/zanvo/Info.plist\n")) << program;
  }

  // A file of someone else's beside ours stays, and so does its folder.
  zanvo::testing::writeFile(prefix / "share/doc/other.txt", "not ours");
  // The desktop's cache of URL handlers, as the README has the user make it.
  const fs::path applications = prefix / "share/applications";
  const Ran cached = run("update-desktop-database", {QString::fromStdString(applications.string())});
  ASSERT_EQ(cached.code, 0) << cached.output.toStdString();
  ASSERT_NE(zanvo::testing::readFile(applications / "mimeinfo.cache").find("zanvomac3=ZanvoMac3Setting.desktop"),
            std::string::npos);

  const Ran uninstall = run("/bin/sh", {QString::fromStdString(script.string())});
  EXPECT_EQ(uninstall.code, 0) << uninstall.output.toStdString();
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(prefix)) {
    left.push_back(fs::relative(entry.path(), prefix).string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"share", "share/applications", "share/applications/mimeinfo.cache",
                                            "share/doc", "share/doc/other.txt"}));
  EXPECT_EQ(zanvo::testing::readFile(applications / "mimeinfo.cache").find("ZanvoMac3Setting"), std::string::npos)
      << "the cache forgot the settings program";

  fs::remove(prefix / "share/doc/other.txt");
  fs::remove(prefix / "share/doc");
  fs::remove_all(prefix / "share/applications");
  fs::remove(prefix / "share");
  EXPECT_TRUE(fs::is_empty(prefix));
}

// A build for a distribution package (ZANVO_PACKAGE_BUILD, chosen here for the
// install alone) stages the programs without the uninstall script and its
// record: its package manager removes its files.
TEST(UninstallInstallTest, APackageBuildStagesNoUninstaller) {
  zanvo::testing::ScratchDir scratch;
  const fs::path prefix = scratch.path() / "stage/usr";
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"ZANVO_IBUS_COMPONENT_DIR", "IBUS_COMPONENT_PATH"}) env.remove(name);
  env.insert("DESTDIR", "stage");
  const Ran install = run("cmake",
                          {"-DZANVO_PACKAGE_BUILD=ON", "-DCMAKE_INSTALL_PREFIX=/usr", "-P",
                           QString::fromStdString((fs::path(ZANVO_BUILD_DIR) / "cmake_install.cmake").string())},
                          env, scratch.path());
  ASSERT_EQ(install.code, 0) << install.output.toStdString();
  EXPECT_TRUE(fs::is_regular_file(prefix / "lib/zanvo/ZanvoMac3Setting"));
  EXPECT_TRUE(fs::is_regular_file(prefix / "share/ibus/component/zanvomac3.xml"));
  EXPECT_FALSE(fs::exists(prefix / "lib/zanvo/uninstall.sh"));
  EXPECT_FALSE(fs::exists(prefix / "lib/zanvo/install-manifest.txt"));
}

// dpkg's lists (here a database of the test's own, through DPKG_ADMINDIR)
// decide: when a recorded file is a package's, nothing is removed and the
// status is 3; the same install without the package is removed.
TEST(UninstallInstallTest, TheScriptRemovesNothingWhenDpkgListsAFileAsAPackages) {
  zanvo::testing::ScratchDir scratch;
  const fs::path prefix = scratch.path() / "prefix";
  const fs::path dpkg = scratch.path() / "dpkg";
  for (const char* file : {"lib/zanvo/a", "share/zanvo/b"}) {
    fs::create_directories((prefix / file).parent_path());
    zanvo::testing::writeFile(prefix / file, "x");
  }
  fs::copy_file(ZANVO_SOURCE_DIR "/ZanvoMac3Setting/uninstall.sh", prefix / "lib/zanvo/uninstall.sh");
  zanvo::testing::writeFile(prefix / "lib/zanvo/install-manifest.txt",
                            "lib/zanvo/install-manifest.txt\nlib/zanvo/uninstall.sh\nlib/zanvo/a\nshare/zanvo/b\n");
  fs::create_directories(dpkg / "info");
  fs::create_directories(dpkg / "updates");
  zanvo::testing::writeFile(dpkg / "status",
                            "Package: zanvo\nStatus: install ok installed\nPriority: optional\nSection: misc\n"
                            "Maintainer: Someone <someone@example.org>\nArchitecture: all\nVersion: 1.0\n"
                            "Description: the input method\n\n");
  zanvo::testing::writeFile(dpkg / "info/zanvo.list", "/.\n" + prefix.string() + "/share/zanvo/b\n");
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DPKG_ADMINDIR", QString::fromStdString(dpkg.string()));
  const QString script = QString::fromStdString((prefix / "lib/zanvo/uninstall.sh").string());

  const Ran refused = run("/bin/sh", {script}, env);
  EXPECT_EQ(refused.code, kScriptFoundPackageFiles) << refused.output.toStdString();
  EXPECT_THAT(refused.output.toStdString(), ::testing::HasSubstr("zanvo: " + prefix.string() + "/share/zanvo/b"));
  for (const char* file : {"lib/zanvo/a", "share/zanvo/b", "lib/zanvo/uninstall.sh", "lib/zanvo/install-manifest.txt"}) {
    EXPECT_TRUE(fs::exists(prefix / file)) << file;
  }

  zanvo::testing::writeFile(dpkg / "info/zanvo.list", "/.\n");
  const Ran removed = run("/bin/sh", {script}, env);
  EXPECT_EQ(removed.code, 0) << removed.output.toStdString();
  EXPECT_TRUE(fs::is_empty(prefix));
}

// The record's lines the script follows: plain paths inside the prefix, and
// IBus's component file by its absolute path (in IBus's own folder, outside
// the prefix), whose folder stays. Anything else it leaves.
TEST(UninstallInstallTest, TheScriptFollowsOnlyTheRecordsKindsOfLine) {
  zanvo::testing::ScratchDir scratch;
  const fs::path prefix = scratch.path() / "prefix";
  const fs::path outside = scratch.path() / "outside";
  auto put = [](const fs::path& file) {
    fs::create_directories(file.parent_path());
    zanvo::testing::writeFile(file, "x");
  };
  for (const char* file : {"lib/zanvo/a", "share/x/b"}) put(prefix / file);
  for (const char* file : {"component/zanvomac3.xml", "other.xml", "kept/zanvomac3.xml", "kept.txt"}) {
    put(outside / file);
  }
  fs::copy_file(ZANVO_SOURCE_DIR "/ZanvoMac3Setting/uninstall.sh", prefix / "lib/zanvo/uninstall.sh");
  const std::string o = outside.string();
  zanvo::testing::writeFile(prefix / "lib/zanvo/install-manifest.txt",
                            "lib/zanvo/install-manifest.txt\n"
                            "lib/zanvo/uninstall.sh\n"
                            "lib/zanvo/a\n"
                            "share/x/b\n" +
                                o + "/component/zanvomac3.xml\n" +  // removed
                                o + "/other.xml\n" +                // not the component file
                                o + "/component/../kept/zanvomac3.xml\n"
                                "../outside/kept.txt\n"
                                "lib/zanvo/../../../outside/kept.txt\n");

  const Ran uninstall = run("/bin/sh", {QString::fromStdString((prefix / "lib/zanvo/uninstall.sh").string())});
  EXPECT_EQ(uninstall.code, 0) << uninstall.output.toStdString();
  EXPECT_TRUE(fs::is_empty(prefix)) << "the prefix's files and the folders they left empty";
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(outside)) {
    left.push_back(fs::relative(entry.path(), outside).string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"component", "kept", "kept.txt", "kept/zanvomac3.xml", "other.xml"}));
}

// An IBus daemon whose panel command names the removed program exits at
// once, so the lines of the user's sway configuration that name it are
// listed, with what to do; a configuration without them, or none, gets no
// word.
TEST(UninstallInstallTest, TheScriptListsTheSwayLinesThatNameTheProgram) {
  struct Case {
    const char* name;
    std::optional<std::string> config;
    std::vector<std::string> listed;
  };
  const std::string program = "/home/u/.local/lib/zanvo/ZanvoMac3";
  const std::string daemonLine = "exec ibus-daemon -drx --panel=\"/bin/sh -c '" + program + " --select'\"";
  const std::string oldLine = "exec ibus-daemon -drx --panel=\"" + program + " --select\"";
  const std::string bindLine =
      "bindsym --no-warn Mod4+space exec sh -c 'if [ \"$(ibus engine)\" = zanvo ]; then ibus engine xkb:us::eng; else ibus "
      "engine zanvo; fi'";
  const Case cases[] = {
      {"the README's lines", "set $mod Mod4\n" + daemonLine + "\n" + bindLine + "\n",
       {"  line 2:" + daemonLine, "  line 3:" + bindLine}},
      {"the earlier line", oldLine + "\n", {"  line 1:" + oldLine}},
      {"other lines only", std::string("exec ibus-daemon -drx --panel=disable\nexec mako\n"), {}},
      {"no configuration", std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zanvo::testing::ScratchDir scratch;
    const fs::path prefix = scratch.path() / "prefix";
    fs::create_directories(prefix / "lib/zanvo");
    fs::copy_file(ZANVO_SOURCE_DIR "/ZanvoMac3Setting/uninstall.sh", prefix / "lib/zanvo/uninstall.sh");
    zanvo::testing::writeFile(prefix / "lib/zanvo/install-manifest.txt",
                              "lib/zanvo/install-manifest.txt\nlib/zanvo/uninstall.sh\n");
    const fs::path home = scratch.path() / "home";
    fs::create_directories(home / ".config/sway");
    const fs::path config = home / ".config/sway/config";
    if (c.config) zanvo::testing::writeFile(config, *c.config);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", QString::fromStdString(home.string()));
    env.remove("XDG_CONFIG_HOME");

    const Ran uninstall = run("/bin/sh", {QString::fromStdString((prefix / "lib/zanvo/uninstall.sh").string())}, env);
    EXPECT_EQ(uninstall.code, 0) << uninstall.output.toStdString();
    EXPECT_TRUE(fs::is_empty(prefix));
    const std::string output = uninstall.output.toStdString();
    if (c.listed.empty()) {
      EXPECT_EQ(output, "");
      continue;
    }
    EXPECT_EQ(output.rfind("uninstall: " + config.string() + " still names the input method; make the IBus "
                           "daemon's line \"exec ibus-daemon -drx --panel=disable\", delete the others, and log in "
                           "again:\n",
                           0),
              0u)
        << output;
    std::string lines;
    for (const std::string& line : c.listed) lines += line + "\n";
    EXPECT_TRUE(output.ends_with(":\n" + lines)) << output;
    EXPECT_EQ(zanvo::testing::readFile(config), *c.config) << "the user's own file stays as it was";
  }
}

}  // namespace
}  // namespace zanvo::setting

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
