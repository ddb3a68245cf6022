// KeyLoggerController: the typing statistics sheet: how many keys (or
// committed characters) today, yesterday, this month, the month thirty days
// ago, this year and in all, read from keys.db through ModelManager, whose
// every read is one database handshake with the input method.
//
//   l1  today's count                 l4  the month of now - 2592000 s
//   l2  the day of now - 86400 s      l5  this year
//   l3  this month                    l6  all time
//
// Days, months and years are those of the local calendar at the clock's
// now; the clock is injected so that tests choose the day. Keys show first
// (when the sheet is made and after a reset); reset drops every count of
// both kinds without asking. A count that cannot be read shows 0.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_PANES_KEY_LOGGER_CONTROLLER_H_
#define ZANVO_ZANVOMAC3SETTING_PANES_KEY_LOGGER_CONTROLLER_H_

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>

#include <QDialog>

#include "tables/model_manager.h"

class QButtonGroup;
class QLabel;
class QPushButton;

namespace zanvo::setting {

class KeyLoggerController : public QDialog {
  Q_OBJECT

 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;
  enum class Kind { keys, characters };

  // The six counts of `kind` at `now`.
  static std::array<int64_t, 6> counts(tables::ModelManager& manager, Kind kind,
                                       std::chrono::system_clock::time_point now);

  KeyLoggerController(tables::ModelManager& manager, Clock clock, QWidget* parent = nullptr);

  // The segmented control: segment 0 keys, any other characters.
  void changeType(int segment);
  // Drops both kinds of counts, then shows keys.
  void reset();

  Kind kind() const { return kind_; }
  // l1 .. l6 as index 0 .. 5.
  QLabel* field(int index) const { return fields_.at(index); }
  QPushButton* resetButton() const { return resetButton_; }

 private:
  void showKind(Kind kind);

  tables::ModelManager& manager_;
  Clock clock_;
  Kind kind_ = Kind::keys;
  std::array<QLabel*, 6> fields_{};
  QButtonGroup* segments_ = nullptr;
  QPushButton* resetButton_ = nullptr;
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_PANES_KEY_LOGGER_CONTROLLER_H_
