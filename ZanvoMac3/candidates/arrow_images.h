// The page buttons' arrows, drawn in code, and the two image operations the
// candidate window and the settings preview share.
//
// A template image is one whose colour does not count, only its shape (its
// alpha); it carries the text key "template" = "1".
#ifndef ZANVO_ZANVOMAC3_CANDIDATES_ARROW_IMAGES_H_
#define ZANVO_ZANVOMAC3_CANDIDATES_ARROW_IMAGES_H_

#include <QColor>
#include <QImage>

namespace zanvo::candidates {

// A right-pointing chevron, a template image of `logicalSize` x
// `logicalSize` pixels drawn at `scale` device pixels per pixel.
QImage goRightTemplate(int logicalSize = 8, int scale = 3);

bool isTemplateImage(const QImage& image);
// A template image filled with `color` over its shape (no longer a
// template); any other image unchanged.
QImage tintedImage(const QColor& color, const QImage& image);
// The image turned about its centre by `degrees`, counter-clockwise for
// positive angles, in a new image of the same size.
QImage rotatedImage(double degrees, const QImage& image);

// The four arrows of the horizontal window's page buttons: up and down,
// black for the light look and white for the dark one.
struct PageButtonImages {
  QImage upLight;
  QImage downLight;
  QImage upDark;
  QImage downDark;
};
PageButtonImages makePageButtonImages();

}  // namespace zanvo::candidates

#endif  // ZANVO_ZANVOMAC3_CANDIDATES_ARROW_IMAGES_H_
