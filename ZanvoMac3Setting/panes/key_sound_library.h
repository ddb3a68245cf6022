// KeySoundLibrary: the click sounds the keys pane offers: the built-in ones
// (builtInKeySounds, by display name in code-point order), then the user's
// files in the document folder's "KeySound/" and its subfolders, whose names
// end in ".wav", ".ogg" or ".m4a", listed by their path below the folder
// without the extension ("a/b" for KeySound/a/b.wav). A name already listed
// (a built-in one, or the same name with another extension) is not listed
// again.
//
// A name plays the user's file when there is one (which takes precedence
// over a built-in sound of the same name), else the built-in sound.
//
// The player plays WAV, Ogg Vorbis and AAC in an MPEG-4 file, whatever a
// file's name says; formatOf reads the file's header to tell.
//
// Thread-safety: an object is read-only after construction; formatOf is
// stateless.
#ifndef ZANVO_ZANVOMAC3SETTING_PANES_KEY_SOUND_LIBRARY_H_
#define ZANVO_ZANVOMAC3SETTING_PANES_KEY_SOUND_LIBRARY_H_

#include <array>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zanvo::setting {

class KeySoundLibrary {
 public:
  enum class SoundFormat { wav, oggVorbis, aac, other };

  static constexpr std::array<std::string_view, 3> kExtensions = {".wav", ".ogg", ".m4a"};

  // The file of a built-in sound's resource, "" when it is not there.
  using BuiltInFile = std::function<std::string(const std::string& resource)>;

  // `soundFolder`: the document folder's "KeySound/" (it may be missing).
  KeySoundLibrary(std::string soundFolder, BuiltInFile builtInFile);

  // The resource folder's sound of that name (".wav", else ".ogg", else
  // ".m4a"), "" when there is none.
  static std::string resourceSoundFile(const std::string& resource);

  // keySoundList: the built-in names first, then the user's.
  const std::vector<std::string>& names() const { return names_; }
  // The position of `name`, 0 when it is not listed.
  int indexOf(const std::string& name) const;
  // The file `name` plays: the user's when there is one, else the built-in
  // resource; else the user's path with ".m4a" (which does not exist).
  std::string sourceFile(const std::string& name) const;

  static SoundFormat formatOf(const std::string& path);

 private:
  std::string soundFolder_;
  BuiltInFile builtInFile_;
  std::vector<std::string> names_;
  std::map<std::string, std::string> userFiles_;  // name -> path
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_PANES_KEY_SOUND_LIBRARY_H_
