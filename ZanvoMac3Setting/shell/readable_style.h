// ReadableStyle: the program's widget style (the desktop's, through
// QProxyStyle) with check-box and radio-button rims that stand out from what
// they lie on by kIndicatorContrast, the contrast a control's boundary needs
// to be seen. Fusion, the style Qt uses without a desktop of its own, draws
// an unchecked box in the base colour with a rim a shade darker than the
// window: on a dark palette about 1.2:1 against the panel, so that nobody
// could see which options were off. Other styles draw their own indicators
// and are left alone.
//
// Thread-safety: main thread only, like every style.
#ifndef ZANVO_ZANVOMAC3SETTING_SHELL_READABLE_STYLE_H_
#define ZANVO_ZANVOMAC3SETTING_SHELL_READABLE_STYLE_H_

#include <QProxyStyle>

namespace zanvo::setting {

class ReadableStyle : public QProxyStyle {
  Q_OBJECT

 public:
  static constexpr double kIndicatorContrast = 3.0;
  // What a rim is drawn at when the style's own is too faint.
  static constexpr double kAimedIndicatorContrast = 4.5;

  // Over a style of the kind the application uses.
  ReadableStyle();

  // Makes the application's style a ReadableStyle, once.
  static void install();

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;

 private:
  bool fusion_;
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_SHELL_READABLE_STYLE_H_
