/*
 * Turns the ".desktop" files below a list of folders into DesktopEntry values and matches running
 * programs against them. Each file passes through the same steps: idBelow derives its ID,
 * readGroup its keys, isShownApplication decides whether it counts, and makeEntry fills in the
 * fallbacks. The constructor does this once for whole folders, and the lookups then search that
 * list in its order, so folder order and sorting decide which entry wins. readFile takes the same
 * steps for a single file, without the list.
 */
#include "platform/desk/desktop_entries.h"

#include <algorithm>
#include <map>
#include <set>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace zanvo::desk {
namespace {

constexpr QStringView kSuffix = u".desktop";

// The escapes of a value: \s \n \t \r \\.
QString unescape(QStringView value) {
  QString out;
  out.reserve(value.size());
  for (qsizetype i = 0; i < value.size(); ++i) {
    const QChar c = value[i];
    // A backslash that ends the value has nothing to escape and stays.
    if (c != u'\\' || i + 1 == value.size()) {
      out += c;
      continue;
    }
    const QChar next = value[++i];
    switch (next.unicode()) {
      case 's': out += u' '; break;
      case 'n': out += u'\n'; break;
      case 't': out += u'\t'; break;
      case 'r': out += u'\r'; break;
      // Covers the doubled backslash, and drops the backslash before an unknown letter.
      default: out += next; break;
    }
  }
  return out;
}

// The keys of the "[Desktop Entry]" group.
std::map<QString, QString> readGroup(const QString& path) {
  std::map<QString, QString> keys;
  QFile file(path);
  // A file that cannot be opened gives no keys; isShownApplication then rejects it for want of a
  // Type.
  if (!file.open(QIODevice::ReadOnly)) return keys;
  bool inGroup = false;
  const QString text = QString::fromUtf8(file.readAll());
  for (QStringView line : QStringView(text).split(u'\n')) {
    line = line.trimmed();
    if (line.isEmpty() || line.startsWith(u'#')) continue;
    if (line.startsWith(u'[')) {
      // Another group's header ends the collecting, so the Name or Exec of a "[Desktop Action
      // ...]" group is not mixed in.
      inGroup = line == u"[Desktop Entry]";
      continue;
    }
    if (!inGroup) continue;
    const qsizetype eq = line.indexOf(u'=');
    if (eq <= 0) continue;
    const QString key = line.first(eq).trimmed().toString();
    // The first of repeated keys wins. Trimming comes before unescaping, so a space written as an
    // escape at either end survives.
    if (!keys.contains(key)) keys.emplace(key, unescape(line.sliced(eq + 1).trimmed()));
  }
  return keys;
}

// A missing key and an empty value look the same, so the fallbacks in makeEntry treat them alike.
QString keyValue(const std::map<QString, QString>& keys, const QString& key) {
  auto it = keys.find(key);
  return it == keys.end() ? QString() : it->second;
}

// The program Exec runs: its first word (quotes taken off), without folder.
QString execProgram(const QString& exec) {
  // Takes "/opt/My App/run" %U, quotes included, to run: the quoted space stays in the word, the
  // space after the closing quote ends it, and the last part of the path is kept.
  QString word;
  bool quoted = false;
  for (qsizetype i = 0; i < exec.size(); ++i) {
    const QChar c = exec[i];
    if (quoted && c == u'\\' && i + 1 < exec.size()) {
      word += exec[++i];
    } else if (c == u'"') {
      quoted = !quoted;
    } else if (c.isSpace() && !quoted) {
      // Leading spaces are skipped, as the word is still empty there.
      if (!word.isEmpty()) break;
    } else {
      word += c;
    }
  }
  return word.section(u'/', -1);
}

// Whether the keys make an entry to list.
bool isShownApplication(const std::map<QString, QString>& keys) {
  return keyValue(keys, QStringLiteral("Type")) == u"Application" &&
         keyValue(keys, QStringLiteral("Hidden")) != u"true";
}

DesktopEntry makeEntry(const QString& path, const QString& desktopId, const std::map<QString, QString>& keys) {
  DesktopEntry e;
  e.path = path;
  e.desktopId = desktopId;
  e.name = keyValue(keys, QStringLiteral("Name[zh_CN]"));
  if (e.name.isEmpty()) e.name = keyValue(keys, QStringLiteral("Name"));
  // Read before the last fallback for the name, which uses it.
  e.program = execProgram(keyValue(keys, QStringLiteral("Exec")));
  if (e.name.isEmpty()) e.name = e.program;
  e.icon = keyValue(keys, QStringLiteral("Icon"));
  e.startupWMClass = keyValue(keys, QStringLiteral("StartupWMClass"));
  return e;
}

// The ID of `path` below `folder`, or none when it does not lie there.
std::optional<QString> idBelow(const QString& folder, const QString& path) {
  // QDir takes an empty path for the working directory, which would then pass for an applications
  // folder.
  if (folder.isEmpty()) return std::nullopt;
  const QString relative = QDir(folder).relativeFilePath(QFileInfo(path).absoluteFilePath());
  if (relative.startsWith(QStringLiteral("../")) || relative == u".." || QDir::isAbsolutePath(relative)) {
    return std::nullopt;
  }
  return QString(relative).replace(u'/', u'-');
}

QString environmentOr(const char* name, const QString& fallback) {
  const QString value = qEnvironmentVariable(name);
  // A variable set to nothing counts as unset.
  return value.isEmpty() ? fallback : value;
}

}  // namespace

QString DesktopEntry::programId() const {
  if (!startupWMClass.isEmpty()) return startupWMClass;
  return desktopId.endsWith(kSuffix) ? desktopId.chopped(kSuffix.size()) : desktopId;
}

bool DesktopEntry::isProgram(const QString& name) const {
  if (name.isEmpty()) return false;
  const QString stem = desktopId.endsWith(kSuffix) ? desktopId.chopped(kSuffix.size()) : desktopId;
  for (const QString& own : {startupWMClass, stem, program}) {
    if (!own.isEmpty() && own.compare(name, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

QStringList DesktopEntries::applicationFolders() {
  QStringList folders;
  folders << environmentOr("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share")) +
                 QStringLiteral("/applications");
  const QString dirs = environmentOr("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
  for (const QString& dir : dirs.split(u':', Qt::SkipEmptyParts)) folders << dir + QStringLiteral("/applications");
  return folders;
}

DesktopEntries::DesktopEntries() : DesktopEntries(applicationFolders()) {}

DesktopEntries::DesktopEntries(const QStringList& folders) {
  // Shared by all the folders, so an ID met in an earlier one is skipped in the later ones.
  std::set<QString> decided;
  for (const QString& folder : folders) {
    QStringList files;
    QDirIterator walk(folder, {QStringLiteral("*.desktop")}, QDir::Files | QDir::Readable,
                      QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
    while (walk.hasNext()) files << walk.next();
    // Makes the result independent of the order in which the file system lists files. It also
    // settles two paths with one ID in a folder: "a-b.desktop" sorts before "a/b.desktop" and
    // wins.
    files.sort();
    for (const QString& path : files) {
      const std::optional<QString> id = idBelow(folder, path);
      // The ID is marked before the file is read, so that an entry which turns out Hidden still
      // blocks the same ID further down.
      if (!id || !decided.insert(*id).second) continue;
      const auto keys = readGroup(path);
      if (isShownApplication(keys)) entries_.push_back(makeEntry(path, *id, keys));
    }
  }
}

std::optional<DesktopEntry> DesktopEntries::forWindowClass(const QString& windowClass) const {
  if (windowClass.isEmpty()) return std::nullopt;
  for (const DesktopEntry& e : entries_) {
    if (e.programId().compare(windowClass, Qt::CaseInsensitive) == 0) return e;
  }
  return std::nullopt;
}

QStringList DesktopEntries::programIdsOf(const QString& name) const {
  QStringList ids;
  for (const DesktopEntry& e : entries_) {
    // Entries that share a StartupWMClass share a program ID, which is listed once.
    if (e.isProgram(name) && !ids.contains(e.programId())) ids << e.programId();
  }
  return ids;
}

std::optional<DesktopEntry> DesktopEntries::readFile(const QString& path, const QStringList& folders) {
  if (!path.endsWith(kSuffix)) return std::nullopt;
  const auto keys = readGroup(path);
  if (!isShownApplication(keys)) return std::nullopt;
  std::optional<QString> id;
  for (const QString& folder : folders) {
    // Stops at the first folder the file lies in; without one, `id` stays empty and the file name
    // serves.
    if ((id = idBelow(folder, path))) break;
  }
  return makeEntry(path, id.value_or(QFileInfo(path).fileName()), keys);
}

}  // namespace zanvo::desk
