// The built-in key click sounds: display name -> sound resource base name.
// The sound files themselves are made by the build (tools/).
#ifndef ZANVO_ZANVOMAC3_CANDIDATES_KEY_SOUNDS_H_
#define ZANVO_ZANVOMAC3_CANDIDATES_KEY_SOUNDS_H_

#include <QMap>
#include <QString>

namespace zanvo::candidates {

// 20 entries, built once.
const QMap<QString, QString>& builtInKeySounds();

}  // namespace zanvo::candidates

#endif  // ZANVO_ZANVOMAC3_CANDIDATES_KEY_SOUNDS_H_
