// The mode hint's pictures: the 11 hint texts, each with a light and a dark
// picture, drawn here from the text (no artwork ships), and the sound a
// screen reader's user hears for "En" and "中".
//
//   text  light / dark image   sound         text  light / dark image
//   En    en_light / en_dark   case-closed   全    quan_light / quan_dark
//   中    zhong_...            open-ended    映    ying_...
//   简    jian_...                           全拼  quanpin_...
//   繁    fan_...                            双拼  shuangpin_...
//   半    ban_...                            码表  mabiao_...
//                                            专家  zhuan_...
//
// Thread-safety: main thread only (QPainter on images is fine elsewhere, but
// the fonts are the GUI's).
#ifndef ZANVO_ZANVOMAC3_INDICATORS_HINT_IMAGES_H_
#define ZANVO_ZANVOMAC3_INDICATORS_HINT_IMAGES_H_

#include <optional>
#include <string>
#include <vector>

#include <QColor>
#include <QImage>

namespace zanvo::indicators {

struct HintPicture {
  std::string text;
  std::string lightImage;
  std::string darkImage;
  std::string sound;  // empty: none
};

// The table above, in its order.
const std::vector<HintPicture>& hintPictures();
// The row of a hint text; none for a text outside the table.
const HintPicture* hintPicture(const std::string& text);

// The picture of `text` (in the table or not), `size` points square at
// `scale` device pixels per point: the text in the middle of a rounded
// square, dark on white, or light on a dark grey with a faint edge.
QImage drawHintImage(const std::string& text, bool dark, int size = 22, double scale = 2.0);
// The square's colour in drawHintImage.
QColor hintBackground(bool dark);

}  // namespace zanvo::indicators

#endif  // ZANVO_ZANVOMAC3_INDICATORS_HINT_IMAGES_H_
