// NotificationCenter: named notifications inside one process, each with an
// object that is nothing, an integer or a text (the modifier tracker posts
// "LeftShiftPressed" with a status code; candidate clicks and plan reloads
// post theirs).
//
// Delivery is synchronous, inside post(), to the observers of that name in
// the order they were added; a post made by an observer is delivered, whole,
// before the outer delivery goes on. An observation lasts as long as its
// ObserverToken: dropping the token (even from inside a delivery) ends it at
// once, and that observer gets nothing more, not even the rest of the
// delivery under way. Observers added during a delivery see the next posts.
//
// defaultCenter() is the process's center.
//
// Thread-safety: main thread only.
#ifndef ZANVO_PLATFORM_IMHOST_NOTIFICATION_CENTER_H_
#define ZANVO_PLATFORM_IMHOST_NOTIFICATION_CENTER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace zanvo {

struct Notification {
  using Object = std::variant<std::monostate, int64_t, std::string>;

  std::string name;
  Object object;

  // The object when it is an integer (a text) of that kind, else null.
  const int64_t* integer() const { return std::get_if<int64_t>(&object); }
  const std::string* text() const { return std::get_if<std::string>(&object); }
};

class NotificationCenter;

// Ends its observation when destroyed or reset. Move-only.
class ObserverToken {
 public:
  ObserverToken() = default;
  ~ObserverToken() { reset(); }
  ObserverToken(ObserverToken&& other) noexcept = default;
  ObserverToken& operator=(ObserverToken&& other) noexcept;
  ObserverToken(const ObserverToken&) = delete;
  ObserverToken& operator=(const ObserverToken&) = delete;

  void reset();
  explicit operator bool() const { return entry_ != nullptr; }

 private:
  friend class NotificationCenter;
  struct Entry;
  explicit ObserverToken(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
  std::shared_ptr<Entry> entry_;
};

class NotificationCenter {
 public:
  using Handler = std::function<void(const Notification&)>;

  NotificationCenter() = default;
  NotificationCenter(const NotificationCenter&) = delete;
  NotificationCenter& operator=(const NotificationCenter&) = delete;

  static NotificationCenter& defaultCenter();

  // Observes the notifications named `name`; the observation ends with the
  // token, which must not outlive this center.
  [[nodiscard]] ObserverToken addObserver(std::string name, Handler handler);
  void post(const std::string& name, Notification::Object object = {});

 private:
  std::vector<std::shared_ptr<ObserverToken::Entry>> entries_;
};

}  // namespace zanvo

#endif  // ZANVO_PLATFORM_IMHOST_NOTIFICATION_CENTER_H_
