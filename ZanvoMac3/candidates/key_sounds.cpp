#include "ZanvoMac3/candidates/key_sounds.h"

namespace zanvo::candidates {

const QMap<QString, QString>& builtInKeySounds() {
  static const QMap<QString, QString> sounds = {
      {QStringLiteral("青轴1"), QStringLiteral("5706")},
      {QStringLiteral("青轴2"), QStringLiteral("5707")},
      {QStringLiteral("就"), QStringLiteral("aww")},
      {QStringLiteral("音效1"), QStringLiteral("Beep-Tone")},
      {QStringLiteral("哔"), QStringLiteral("Beep")},
      {QStringLiteral("按键音1"), QStringLiteral("click")},
      {QStringLiteral("按键音2"), QStringLiteral("click2")},
      {QStringLiteral("按键音3"), QStringLiteral("click3")},
      {QStringLiteral("金币"), QStringLiteral("coins")},
      {QStringLiteral("音效4"), QStringLiteral("thin")},
      {QStringLiteral("咚"), QStringLiteral("definite1")},
      {QStringLiteral("当"), QStringLiteral("definite2")},
      {QStringLiteral("玻璃"), QStringLiteral("glass")},
      {QStringLiteral("按键音4"), QStringLiteral("knob")},
      {QStringLiteral("我的世界"), QStringLiteral("minecraft")},
      {QStringLiteral("开关"), QStringLiteral("release")},
      {QStringLiteral("音效2"), QStringLiteral("served")},
      {QStringLiteral("音效3"), QStringLiteral("short-notice")},
      {QStringLiteral("开关2"), QStringLiteral("switch")},
      {QStringLiteral("按键音5"), QStringLiteral("u")},
  };
  return sounds;
}

}  // namespace zanvo::candidates
