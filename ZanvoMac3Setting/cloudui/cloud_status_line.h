// CloudStatusLine: the line under a cloud list that says what the list is
// doing: a text while a query runs; why the last query failed, with a
// warning sign and "重试", when it failed (an empty list then is no answer,
// not an empty cloud); nothing once the list is there.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_CLOUDUI_CLOUD_STATUS_LINE_H_
#define ZANVO_ZANVOMAC3SETTING_CLOUDUI_CLOUD_STATUS_LINE_H_

#include <QWidget>

class QLabel;
class QPushButton;

namespace zanvo::setting {

class CloudStatusLine : public QWidget {
  Q_OBJECT

 public:
  explicit CloudStatusLine(QWidget* parent);

  void showLoading(const QString& text);
  // `text` may span lines; "重试" is shown when `retry`.
  void showProblem(const QString& text, bool retry);
  void clear();

  QLabel* text() const { return text_; }
  QPushButton* retryButton() const { return retry_; }
  bool showsProblem() const;

 signals:
  void retryClicked();

 private:
  QLabel* sign_;
  QLabel* text_;
  QPushButton* retry_;
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_CLOUDUI_CLOUD_STATUS_LINE_H_
