// UserDefaults: the input method's own small preferences that live outside
// the shared configuration, such as "EnMode" (the English mode remembered
// across restarts). An INI file kept with QSettings.
//
// standard() is the program's file, "com.qerdo.inputmethod.ZanvoMac3.conf"
// in $XDG_CONFIG_HOME (else ~/.config), opened on first use. Setters change
// memory at once and reach the file by synchronize() (or, at the latest,
// when the object dies); synchronize() also reads what another process
// wrote. A value that is no Boolean reads as absent, with a console line.
//
// Thread-safety: main thread only.
#ifndef ZANVO_PLATFORM_IMHOST_USER_DEFAULTS_H_
#define ZANVO_PLATFORM_IMHOST_USER_DEFAULTS_H_

#include <memory>
#include <optional>
#include <string>

namespace zanvo {

class UserDefaults {
 public:
  static constexpr const char* kFileName = "com.qerdo.inputmethod.ZanvoMac3.conf";

  explicit UserDefaults(const std::string& path);
  ~UserDefaults();
  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

  static UserDefaults& standard();
  // Where standard() keeps its file.
  static std::string standardPath();

  std::optional<bool> boolean(const std::string& key) const;
  // false when absent.
  bool boolForKey(const std::string& key) const { return boolean(key).value_or(false); }
  void setBool(const std::string& key, bool value);
  void remove(const std::string& key);
  // Writes the changes and reads the file again; false when it cannot be written.
  bool synchronize();

  const std::string& path() const { return path_; }

 private:
  struct Impl;
  std::string path_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zanvo

#endif  // ZANVO_PLATFORM_IMHOST_USER_DEFAULTS_H_
