// decodeToWave: a sound file that libcanberra cannot read (AAC in an MPEG-4
// file, "ClickSound.m4a" as other systems make it) turned into a WAV file
// that it can, with FFmpeg's libavformat, libavcodec and libswresample,
// which are opened on the first call (not at the program's start).
//
// The output is 16-bit PCM at the file's own rate, mono or stereo (more
// channels are mixed down to two). At most `maxSeconds` of sound are kept: a
// click or an alert is short, and a long file must not fill the disk.
//
// Thread-safety: stateless but for FFmpeg, loaded once; callable from any thread.
#ifndef ZANVO_PLATFORM_DESK_SOUND_DECODER_H_
#define ZANVO_PLATFORM_DESK_SOUND_DECODER_H_

#include <string>

namespace zanvo::desk {

// Writes `to` (replacing it) and returns true, or returns false with the
// reason in `error` and leaves no `to` behind.
bool decodeToWave(const std::string& from, const std::string& to, std::string* error, double maxSeconds = 10);

}  // namespace zanvo::desk

#endif  // ZANVO_PLATFORM_DESK_SOUND_DECODER_H_
