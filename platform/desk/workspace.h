// Workspace: what the programs ask of the desktop: open a URL or a folder
// with the user's handler, start another program, and learn which desktop
// entry handles a URL scheme. Programs are started from an argument list,
// never through a shell.
//
// DesktopWorkspace does it for real (QDesktopServices, QProcess, xdg-mime);
// FakeWorkspace records what it was asked, for tests.
//
// Thread-safety: main thread only (QDesktopServices needs the GUI thread).
#ifndef ZANVO_PLATFORM_DESK_WORKSPACE_H_
#define ZANVO_PLATFORM_DESK_WORKSPACE_H_

#include <utility>
#include <vector>

#include <QString>
#include <QStringList>
#include <QUrl>

namespace zanvo::desk {

class Workspace {
 public:
  virtual ~Workspace() = default;

  // Hands `url` to the desktop's handler for its scheme; a folder's file URL
  // shows the folder in the file manager. False when nothing took it.
  virtual bool openUrl(const QUrl& url) = 0;
  // Starts `program` (a path, or a name looked up in PATH) with `arguments`,
  // detached from this process. False when it could not be started.
  virtual bool launch(const QString& program, const QStringList& arguments) = 0;
  // Starts the settings program with `arguments`.
  virtual bool launchSettings(const QStringList& arguments) = 0;
  // The desktop entry that handles URLs of `scheme` ("ZanvoMac3Setting.desktop"),
  // as `xdg-mime query default x-scheme-handler/<scheme>` answers; empty when
  // there is none, or for a scheme that is not letters, digits, "+", "-", ".".
  virtual QString defaultSchemeHandler(const QString& scheme) = 0;
};

class DesktopWorkspace final : public Workspace {
 public:
  // `settingsProgram`: the settings program's path; empty takes
  // "ZanvoMac3Setting" in the installation's program folder
  // (ResourceLocator::programDir()).
  explicit DesktopWorkspace(QString settingsProgram = {});

  bool openUrl(const QUrl& url) override;
  bool launch(const QString& program, const QStringList& arguments) override;
  bool launchSettings(const QStringList& arguments) override;
  QString defaultSchemeHandler(const QString& scheme) override;

  const QString& settingsProgram() const { return settingsProgram_; }

 private:
  QString settingsProgram_;
};

class FakeWorkspace final : public Workspace {
 public:
  struct Launch {
    QString program;
    QStringList arguments;
    bool operator==(const Launch&) const = default;
  };

  bool openUrl(const QUrl& url) override {
    opened.push_back(url);
    return answer;
  }
  bool launch(const QString& program, const QStringList& arguments) override {
    launched.push_back({program, arguments});
    return answer;
  }
  bool launchSettings(const QStringList& arguments) override { return launch("ZanvoMac3Setting", arguments); }
  QString defaultSchemeHandler(const QString& scheme) override {
    queriedSchemes.push_back(scheme);
    return handler;
  }

  std::vector<QUrl> opened;
  std::vector<Launch> launched;
  QStringList queriedSchemes;
  QString handler;     // what defaultSchemeHandler answers
  bool answer = true;  // what openUrl and launch answer
};

// Whether `scheme` may name an x-scheme-handler (RFC 3986 scheme characters).
bool isPlainScheme(const QString& scheme);

}  // namespace zanvo::desk

#endif  // ZANVO_PLATFORM_DESK_WORKSPACE_H_
