// The uninstallation's two halves in the settings program: the check that
// the uninstall script may run with administrator rights, and the launcher
// that runs it with them.
//
// The script ("uninstall.sh", installed beside the program, root's, mode
// 0755) removes the files its install recorded. Before it runs as root it
// must be a regular file (a symbolic link is refused), owned by root and
// writable by nobody else, and so must every folder above it up to "/":
// otherwise whoever could change it would run code as root. Folders are
// checked along the real path (symbolic links of the folders resolved).
//
// PkexecLauncher runs "pkexec" with the given arguments; Debian's pkexec asks
// for the administrator's password through the desktop's agent and exits
// 126 when the user dismissed it, 127 when not authorised. DirectLauncher
// runs them with the user's own rights: the script of an install of the
// user's own (cmake --install --prefix ~/.local) is the user's, and runs so.
//
// The script removes nothing when dpkg lists one of its files as a
// package's, and exits with kScriptFoundPackageFiles then.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_PANES_UNINSTALLER_H_
#define ZANVO_ZANVOMAC3SETTING_PANES_UNINSTALLER_H_

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include <QString>

class QSettings;

namespace zanvo::setting {

inline constexpr const char* kUninstallScriptName = "uninstall.sh";
// pkexec's status when the user dismissed the authentication dialog.
inline constexpr int kPkexecDismissed = 126;
// pkexec's status when the user may not run it as root.
inline constexpr int kPkexecNotAuthorized = 127;
// The script's status when some of the recorded files belong to packages.
inline constexpr int kScriptFoundPackageFiles = 3;

struct ScriptCheck {
  // The script's path along real folders, when it may run.
  std::string path;
  // Why it may not run; empty when it may.
  QString problem;

  explicit operator bool() const { return problem.isEmpty(); }
};

// Checks `script` and every folder above it, up to `top` (the real path of a
// folder above it; "/" for the program, a scratch folder for tests): each
// owned by `owner`, none writable by its group or others, the script itself
// a regular file and no symbolic link.
ScriptCheck checkPrivilegedScript(const std::string& script, uid_t owner = 0, const std::string& top = "/");

class PrivilegedLauncher {
 public:
  using Done = std::function<void(int status, const std::string& output)>;

  virtual ~PrivilegedLauncher() = default;
  // Runs `argv` with administrator rights and calls `done` once with its
  // exit status (-1 when it could not be run or did not end normally) and
  // what it wrote on its standard output, which goes to ours too; its
  // errors go straight to ours.
  virtual void run(const std::vector<std::string>& argv, Done done) = 0;
};

class PkexecLauncher final : public PrivilegedLauncher {
 public:
  static constexpr const char* kProgram = "pkexec";
  void run(const std::vector<std::string>& argv, Done done) override;
};

class DirectLauncher final : public PrivilegedLauncher {
 public:
  void run(const std::vector<std::string>& argv, Done done) override;
};

// The uninstall script's word on the lines of the user's sway configuration
// that still name the removed program, as the settings program says it:
// empty when `scriptOutput` has none.
QString swayLinesNote(const std::string& scriptOutput);

// Whether this is a build for a distribution package (the CMake option
// ZANVO_PACKAGE_BUILD): its files are the package manager's to remove.
bool isPackageBuild();

// The package that dpkg lists `path` as a file of ("" when none, or without
// dpkg); several packages sharing it are given as dpkg gives them ("a, b").
// Runs dpkg-query and waits for it (a fraction of a second).
std::string dpkgPackageOf(const std::string& path);

// Removes the user's data folder and document folder of the input method
// (each only when its name is the one the programs give it); false when
// either could not be removed whole.
bool removeUserFolders(const std::string& dataFolder, const std::string& documentFolder);

// Empties the settings program's own preferences (`settings`) and removes
// their file, and its folder when that is left empty and is the program's
// ("ZanvoMac3"); false when the file stays. The object writes nothing more
// unless it is changed again.
bool removeSettingsFile(QSettings& settings);

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_PANES_UNINSTALLER_H_
