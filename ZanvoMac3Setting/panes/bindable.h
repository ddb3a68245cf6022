// Bindable<T>: one bound property of a pane's model. The widget reads it with
// get(), writes it with set() and observes it to re-read when it changes,
// the way the controls of a pane follow its properties.
//
// set() runs the property's setter (which stores through the configuration),
// then announces the property to its observers; announce() alone serves the
// read-only properties whose value another property's change moved. Each
// property is its own change signal: observing one hears no other.
//
// BindableBase::announceEvery() announces every property alive: after the
// configuration was read again (the input method changed it), every control
// shows the value now in force.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_PANES_BINDABLE_H_
#define ZANVO_ZANVOMAC3SETTING_PANES_BINDABLE_H_

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace zanvo::setting {

class BindableBase {
 public:
  BindableBase(const BindableBase&) = delete;
  BindableBase& operator=(const BindableBase&) = delete;

  virtual void announce() = 0;
  // Announces each property alive now (one made meanwhile is not; one
  // destroyed meanwhile is skipped).
  static void announceEvery();

 protected:
  BindableBase();
  ~BindableBase();
};

template <typename T>
class Bindable final : public BindableBase {
 public:
  using Getter = std::function<T()>;
  using Setter = std::function<void(const T&)>;

  // Without a setter the property is read-only: set() only announces.
  Bindable(std::string name, Getter get, Setter set = {})
      : name_(std::move(name)), get_(std::move(get)), set_(std::move(set)) {}
  const std::string& name() const { return name_; }
  bool isReadOnly() const { return !set_; }

  T get() const { return get_(); }
  void set(const T& value) {
    if (set_) set_(value);
    announce();
  }
  void announce() override {
    ++announcements_;
    // Observers may add observers; index, since the vector may grow.
    for (size_t i = 0; i < observers_.size(); ++i) observers_[i]();
  }
  void observe(std::function<void()> observer) { observers_.push_back(std::move(observer)); }

  // How many times the property was announced (tests).
  int announcements() const { return announcements_; }

 private:
  std::string name_;
  Getter get_;
  Setter set_;
  std::vector<std::function<void()>> observers_;
  int announcements_ = 0;
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_PANES_BINDABLE_H_
