// FittedPlaceholder: a line edit's placeholder that is never cut. Given a
// full text and a brief one, the field shows the full text while it has room
// for it and the brief one otherwise (a narrow window, a long name in it),
// refitted as the field is resized; its tooltip always holds the full text.
// The brief text is the caller's to keep short.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_EXCHANGE_FITTED_PLACEHOLDER_H_
#define ZANVO_ZANVOMAC3SETTING_EXCHANGE_FITTED_PLACEHOLDER_H_

#include <QObject>
#include <QString>

class QLineEdit;

namespace zanvo::setting {

class FittedPlaceholder : public QObject {
 public:
  // Belongs to `field`.
  explicit FittedPlaceholder(QLineEdit* field);

  void setTexts(const QString& full, const QString& brief);

  // The width a placeholder may take in `field`: its text area, less the
  // clear button's place.
  static int room(const QLineEdit* field);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void fit();

  QLineEdit* field_;
  QString full_;
  QString brief_;
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_EXCHANGE_FITTED_PLACEHOLDER_H_
