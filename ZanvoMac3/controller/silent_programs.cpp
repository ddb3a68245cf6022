/*
 * Decides whether any of a program's names is silent. Each name is held against the fixed prompts,
 * then against the list's keys as plain text, and only then against the keys as patterns; the
 * first hit ends the search. Compiled patterns stay cached for the life of the process.
 */
#include "ZanvoMac3/controller/silent_programs.h"

#include <cstdio>
#include <map>
#include <optional>

#include <QRegularExpression>

namespace zanvo {
namespace {

// The compiled expression of a key, matching without case; none for a key
// that is no expression.
const std::optional<QRegularExpression>& expressionOf(const std::string& key) {
  static std::map<std::string, std::optional<QRegularExpression>> cache;
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  const QString pattern = QString::fromStdString(key);
  // The bare key is checked because wrapping can hide an error: "a)(b" is invalid alone but valid
  // inside the anchoring group.
  const QRegularExpression plain(pattern);
  std::optional<QRegularExpression> expression;
  if (plain.isValid()) {
    expression = QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                                    QRegularExpression::CaseInsensitiveOption);
  } else {
    std::printf("silent program \"%s\" is no valid expression (%s): skipped\n", key.c_str(),
                plain.errorString().toStdString().c_str());
    std::fflush(stdout);
  }
  // A failed key is stored too, as an empty optional, so its message prints once. Map nodes do not
  // move, so the returned reference survives later insertions.
  return cache.emplace(key, std::move(expression)).first->second;
}

bool sameProgram(const QString& a, const std::string& b) {
  return a.compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

}  // namespace

const std::set<std::string>& systemSilentPrograms() {
  static const std::set<std::string> programs = {"com.apple.SecurityAgent", "com.apple.keychainaccess"};
  return programs;
}

bool isSilentProgram(const std::string& programName, const StringMap& silenceDict) {
  return isSilentProgram(std::vector<std::string>{programName}, silenceDict);
}

bool isSilentProgram(const std::vector<std::string>& names, const StringMap& silenceDict) {
  for (const std::string& programName : names) {
    const QString name = QString::fromStdString(programName);
    for (const std::string& prompt : systemSilentPrograms()) {
      if (sameProgram(name, prompt)) return true;
    }
    for (const auto& [key, displayName] : silenceDict) {
      if (sameProgram(name, key)) return true;
    }
    // A second pass, so that a key such as "[" can still match as text although it is no valid
    // pattern.
    for (const auto& [key, displayName] : silenceDict) {
      const std::optional<QRegularExpression>& expression = expressionOf(key);
      if (expression && expression->match(name).hasMatch()) return true;
    }
  }
  return false;
}

}  // namespace zanvo
