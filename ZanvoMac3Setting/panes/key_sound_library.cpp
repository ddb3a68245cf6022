#include "ZanvoMac3Setting/panes/key_sound_library.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>

#include "ZanvoMac3/candidates/key_sounds.h"
#include "engine/utils/resource_locator.h"
#include "platform/desk/sound_player.h"

namespace zanvo::setting {

namespace {

namespace fs = std::filesystem;

bool hasSoundExtension(const std::string& name, std::string* stem) {
  for (std::string_view ext : KeySoundLibrary::kExtensions) {
    if (name.size() > ext.size() && name.ends_with(ext)) {
      *stem = name.substr(0, name.size() - ext.size());
      return true;
    }
  }
  return false;
}

}  // namespace

KeySoundLibrary::KeySoundLibrary(std::string soundFolder, BuiltInFile builtInFile)
    : soundFolder_(std::move(soundFolder)), builtInFile_(std::move(builtInFile)) {
  std::vector<std::string> builtIn;
  for (auto it = candidates::builtInKeySounds().cbegin(); it != candidates::builtInKeySounds().cend(); ++it) {
    builtIn.push_back(it.key().toStdString());
  }
  // Code-point order is the byte order of UTF-8.
  std::sort(builtIn.begin(), builtIn.end());
  std::set<std::string> listed(builtIn.begin(), builtIn.end());
  names_ = builtIn;

  std::error_code error;
  const fs::path root(soundFolder_);
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    std::error_code kind;
    if (!it->is_regular_file(kind)) continue;
    std::string stem;
    if (!hasSoundExtension(it->path().lexically_relative(root).generic_string(), &stem)) continue;
    if (!userFiles_.count(stem)) userFiles_[stem] = it->path().string();
    if (listed.insert(stem).second) names_.push_back(stem);
  }
}

std::string KeySoundLibrary::resourceSoundFile(const std::string& resource) {
  for (const char* type : {"wav", "ogg", "m4a"}) {
    if (auto path = ResourceLocator::pathForResource(resource, type)) return *path;
  }
  return {};
}

int KeySoundLibrary::indexOf(const std::string& name) const {
  const auto it = std::find(names_.begin(), names_.end(), name);
  return it == names_.end() ? 0 : static_cast<int>(it - names_.begin());
}

std::string KeySoundLibrary::sourceFile(const std::string& name) const {
  if (auto it = userFiles_.find(name); it != userFiles_.end()) return it->second;
  const auto& builtIn = candidates::builtInKeySounds();
  const QString key = QString::fromStdString(name);
  if (builtIn.contains(key) && builtInFile_) {
    std::string path = builtInFile_(builtIn.value(key).toStdString());
    if (!path.empty()) return path;
  }
  return (fs::path(soundFolder_) / (name + ".m4a")).string();
}

KeySoundLibrary::SoundFormat KeySoundLibrary::formatOf(const std::string& path) {
  switch (desk::soundFileFormat(path)) {
    case desk::SoundFileFormat::Wave:
      return SoundFormat::wav;
    case desk::SoundFileFormat::OggVorbis:
      return SoundFormat::oggVorbis;
    case desk::SoundFileFormat::Mpeg4:
      return SoundFormat::aac;
    case desk::SoundFileFormat::Missing:
    case desk::SoundFileFormat::Unsupported:
      break;
  }
  return SoundFormat::other;
}

}  // namespace zanvo::setting
