// ProgramNames: the names a list of programs may know a running program by:
// its own (the name GTK gives IBus, or its window's class) and the program
// IDs of the desktop entries that are its (DesktopEntries::programIdsOf), so
// that "gedit", "Gedit" and "org.gnome.gedit" name one program.
//
// The entries are read on the first question and again after a change in one
// of the applications folders that existed then (QFileSystemWatcher).
//
// Thread-safety: main thread only (the watcher's signals arrive there).
#ifndef ZANVO_PLATFORM_DESK_PROGRAM_NAMES_H_
#define ZANVO_PLATFORM_DESK_PROGRAM_NAMES_H_

#include <optional>
#include <string>
#include <vector>

#include <QFileSystemWatcher>
#include <QStringList>

#include "platform/desk/desktop_entries.h"

namespace zanvo::desk {

class ProgramNames {
 public:
  explicit ProgramNames(QStringList folders = DesktopEntries::applicationFolders());

  // `program` first, then its entries' program IDs; empty for an empty name.
  std::vector<std::string> namesOf(const std::string& program);

 private:
  QStringList folders_;
  std::optional<DesktopEntries> entries_;
  QFileSystemWatcher watcher_;
};

}  // namespace zanvo::desk

#endif  // ZANVO_PLATFORM_DESK_PROGRAM_NAMES_H_
