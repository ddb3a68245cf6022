// The spoken form of a candidate for screen readers: the candidate, then for
// each character that has an entry in the reading table a common word that
// holds it, separated by full-width commas (U+FF0C), which screen readers
// read as pauses: "你好，你们，好的，".
//
// The tables are resources made by the build from the shipped vocabulary:
// "VoiceOverLib 2.plist" (a character -> a common word holding it) for
// voiceOverLibVersion 0 and "VoiceOverLib.plist" (-> "<word>的<character>")
// for 1. Without a table (another version, or the resource missing) a cell
// reads its text. One table is held per process, reloaded when the version
// changes.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3_CANDIDATES_VOICE_OVER_READING_H_
#define ZANVO_ZANVOMAC3_CANDIDATES_VOICE_OVER_READING_H_

#include <QString>

namespace zanvo::candidates {

// `readStyle` (voiceOverReadStyle): 0 the candidate and the readings, 1 the
// readings only, 2 the candidate only (with its comma, for more than one
// character), anything else nothing; an empty result reads the text itself.
QString voiceOverReading(const QString& text, int readStyle, int libVersion);

// The resource name of a version's table; empty for an unknown version.
QString voiceOverLibName(int libVersion);

// Forgets the loaded table (tests that change the resource folder).
void resetVoiceOverTable();

}  // namespace zanvo::candidates

#endif  // ZANVO_ZANVOMAC3_CANDIDATES_VOICE_OVER_READING_H_
