// The uninstall script on a real install: the build is installed as a
// packager stages it (DESTDIR, prefix /usr) into a scratch folder, the
// installed script is checked as the settings program checks it, and
// running it leaves the prefix empty.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QProcess>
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
        const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.setProcessEnvironment(env);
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
  env.insert("DESTDIR", QString::fromStdString(stage.string()));
  const Ran install = run("cmake", {"--install", ZANVO_BUILD_DIR, "--prefix", "/usr"}, env);
  ASSERT_EQ(install.code, 0) << install.output.toStdString();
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

  // A file of someone else's beside ours stays, and so does its folder.
  zanvo::testing::writeFile(prefix / "share/doc/other.txt", "not ours");

  const Ran uninstall = run("/bin/sh", {QString::fromStdString(script.string())});
  EXPECT_EQ(uninstall.code, 0) << uninstall.output.toStdString();
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(prefix)) {
    left.push_back(fs::relative(entry.path(), prefix).string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"share", "share/doc", "share/doc/other.txt"}));

  fs::remove(prefix / "share/doc/other.txt");
  fs::remove(prefix / "share/doc");
  fs::remove(prefix / "share");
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

}  // namespace
}  // namespace zanvo::setting

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
