// DesktopEntries: the applications the desktop knows, read from the
// ".desktop" files of the XDG applications folders: $XDG_DATA_HOME/applications
// (default ~/.local/share) first, then $XDG_DATA_DIRS/*/applications (default
// /usr/local/share:/usr/share), subfolders included.
//
// An entry's desktop-file ID is its path below the applications folder with
// "/" turned into "-" ("sub/foo.desktop" is "sub-foo.desktop"); the first
// folder that has an ID decides it, so an entry there that is Hidden (or no
// application) hides the same ID further down. Only "Type=Application"
// entries that are not "Hidden=true" are listed.
//
// An entry's program ID is what the settings program lists it by:
// StartupWMClass, else the desktop-file ID without ".desktop". Its name is
// Name[zh_CN], else Name, else the program of Exec. A running program is the
// entry's when its window class or program name is, without case, the
// entry's StartupWMClass, its desktop-file ID without ".desktop" or the
// program its Exec runs (GTK and Qt name a program and its windows by the
// file that runs, "gedit" and "Gedit" for org.gnome.gedit.desktop).
//
// Thread-safety: a value once read; any thread. Reading looks at the
// environment, so not while another thread changes it.
#ifndef ZANVO_PLATFORM_DESK_DESKTOP_ENTRIES_H_
#define ZANVO_PLATFORM_DESK_DESKTOP_ENTRIES_H_

#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

namespace zanvo::desk {

struct DesktopEntry {
  QString path;            // the file
  QString desktopId;       // "sub-foo.desktop"
  QString name;            // as the user sees it
  QString icon;            // the Icon key: a theme name or a path; may be empty
  QString startupWMClass;  // may be empty
  QString program;         // the file Exec runs, without folder; may be empty

  // StartupWMClass, else the desktop-file ID without ".desktop".
  QString programId() const;
  // Whether a running program of that window class or program name is this
  // entry's (compared without case).
  bool isProgram(const QString& name) const;
};

class DesktopEntries {
 public:
  // The applications folders, in the order they decide (existing or not).
  static QStringList applicationFolders();

  // Reads every folder of applicationFolders() now.
  DesktopEntries();
  // Reads the given applications folders, the first deciding.
  explicit DesktopEntries(const QStringList& folders);

  const std::vector<DesktopEntry>& entries() const { return entries_; }

  // The entry of a window whose WM_CLASS class is `windowClass`: the first
  // whose program ID equals it, compared without case.
  std::optional<DesktopEntry> forWindowClass(const QString& windowClass) const;
  // The program IDs of the entries whose program `name` is (isProgram), in
  // order, without repeats.
  QStringList programIdsOf(const QString& name) const;

  // One file, as a file chooser gives it: none when it is no shown
  // application entry (or cannot be read). Its ID is taken relative to the
  // applications folder it lies in, else its file name.
  static std::optional<DesktopEntry> readFile(const QString& path, const QStringList& folders = applicationFolders());

 private:
  std::vector<DesktopEntry> entries_;
};

}  // namespace zanvo::desk

#endif  // ZANVO_PLATFORM_DESK_DESKTOP_ENTRIES_H_
