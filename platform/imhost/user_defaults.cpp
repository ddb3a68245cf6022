/*
 * Keeps Boolean preferences in an INI file through QSettings, which Impl hides so that users of
 * the header need no Qt. Values are judged by their text form, so a bool set in memory and a word
 * loaded from the file take the same path through boolean().
 */
#include "platform/imhost/user_defaults.h"

#include <cstdio>
#include <cstdlib>

#include <QSettings>
#include <QString>

namespace zanvo {

struct UserDefaults::Impl {
  explicit Impl(const std::string& path) : settings(QString::fromStdString(path), QSettings::IniFormat) {}
  QSettings settings;
};

UserDefaults::UserDefaults(const std::string& path) : path_(path), impl_(std::make_unique<Impl>(path)) {}

// Defined here because unique_ptr can delete Impl only where the type is complete.
UserDefaults::~UserDefaults() = default;

std::string UserDefaults::standardPath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string folder;
  if (config && config[0] == '/') {
    folder = config;
  } else {
    const char* home = std::getenv("HOME");
    folder = std::string(home ? home : "") + "/.config";
  }
  return folder + "/" + kFileName;
}

UserDefaults& UserDefaults::standard() {
  // The path is worked out on the first call; later changes to the environment do not move the
  // file.
  static UserDefaults defaults(standardPath());
  return defaults;
}

std::optional<bool> UserDefaults::boolean(const std::string& key) const {
  const QString name = QString::fromStdString(key);
  if (!impl_->settings.contains(name)) return std::nullopt;
  // Trimming and lower-casing let "TRUE" or " 1 " read as true.
  const QString text = impl_->settings.value(name).toString().trimmed().toLower();
  if (text == "true" || text == "1") return true;
  if (text == "false" || text == "0") return false;
  std::fprintf(stderr, "%s: %s is no Boolean; ignored\n", path_.c_str(), key.c_str());
  return std::nullopt;
}

void UserDefaults::setBool(const std::string& key, bool value) {
  impl_->settings.setValue(QString::fromStdString(key), value);
}

void UserDefaults::remove(const std::string& key) { impl_->settings.remove(QString::fromStdString(key)); }

bool UserDefaults::synchronize() {
  impl_->settings.sync();
  return impl_->settings.status() == QSettings::NoError;
}

}  // namespace zanvo
