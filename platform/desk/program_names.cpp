#include "platform/desk/program_names.h"

#include <QFileInfo>

namespace zanvo::desk {

ProgramNames::ProgramNames(QStringList folders) : folders_(std::move(folders)) {
  QObject::connect(&watcher_, &QFileSystemWatcher::directoryChanged, &watcher_, [this] { entries_.reset(); });
}

std::vector<std::string> ProgramNames::namesOf(const std::string& program) {
  if (program.empty()) return {};
  if (!entries_) {
    entries_.emplace(folders_);
    for (const QString& folder : folders_) {
      if (QFileInfo(folder).isDir() && !watcher_.directories().contains(folder)) watcher_.addPath(folder);
    }
  }
  std::vector<std::string> names{program};
  for (const QString& id : entries_->programIdsOf(QString::fromStdString(program))) {
    std::string name = id.toStdString();
    if (name != program) names.push_back(std::move(name));
  }
  return names;
}

}  // namespace zanvo::desk
