/*
 * Builds the spoken text of a candidate from a table of single characters and their readings. A
 * call first gets the table for the wanted version, then looks the text up character by character
 * and joins the parts by style. The table is one process-wide object refilled in place, so
 * alternating between versions rereads the resource at each switch.
 */
#include "ZanvoMac3/candidates/voice_over_reading.h"

#include <optional>

#include <QHash>

#include "engine/utils/plist_tool.h"

namespace zanvo::candidates {

namespace {

const QString kComma = QStringLiteral("，");

struct Table {
  std::optional<int> version;
  bool present = false;
  QHash<uint, QString> readings;
};

Table& table() {
  static Table t;
  return t;
}

const Table& tableFor(int libVersion) {
  Table& t = table();
  if (t.version == libVersion) return t;
  t = Table{};
  // Set before the early return, so a version without a table is remembered too and not looked up
  // again until the version changes or the table is reset.
  t.version = libVersion;
  const QString name = voiceOverLibName(libVersion);
  if (name.isEmpty()) return t;
  PlistDict dict = getPlistTool()->readPlistDictFromBundle(name.toStdString());
  for (const auto& [key, value] : dict) {
    const std::string* reading = value.string();
    // UCS-4 counts a character outside the basic plane as one, where UTF-16 would count two units
    // and the key would be skipped.
    const QList<uint> character = QString::fromStdString(key).toUcs4();
    if (!reading || character.size() != 1) continue;  // one character a key
    t.readings.insert(character.front(), QString::fromStdString(*reading));
  }
  t.present = !dict.empty();
  return t;
}

}  // namespace

QString voiceOverLibName(int libVersion) {
  switch (libVersion) {
    case 0: return QStringLiteral("VoiceOverLib 2");
    case 1: return QStringLiteral("VoiceOverLib");
    default: return QString();
  }
}

void resetVoiceOverTable() { table() = Table{}; }

QString voiceOverReading(const QString& text, int readStyle, int libVersion) {
  const Table& t = tableFor(libVersion);
  if (!t.present) return text;

  const QList<uint> characters = text.toUcs4();
  QString readings;
  for (uint c : characters) {
    auto found = t.readings.constFind(c);
    if (found != t.readings.constEnd()) readings += *found + kComma;
  }
  const QString prefix = characters.size() > 1 ? text + kComma : QString();

  QString result;
  switch (readStyle) {
    case 0: result = prefix + readings; break;
    case 1: result = readings; break;
    case 2: result = prefix; break;
    default: break;
  }
  return result.isEmpty() ? text : result;
}

}  // namespace zanvo::candidates
