// The one rule by which every pool the server shares gives way when it is
// full (an address's connections, the connection table, each byte budget
// and its reserve): what gives way is the holding of the holder that holds
// the most of the pool (an account; an address, for what no account holds
// yet), never a newcomer that holds less. A newcomer that holds as much as
// the most, or more, is the one turned away. (A byte budget passes over a
// holder whose charges that may end come to no more than the newcomer
// will hold, unless it keeps as much as it gives: ending one makes
// nothing fairer.) No grace, reserve or share
// makes a holding exempt, so no few holders keep the whole pool from one
// that holds less than each of them.
//
// MostHolder finds that holder among candidates offered one at a time: the
// one holding the most; of those holding as much, the one offered with the
// lowest `age` (say, the one whose connection idled longest).
//
// Thread-safety: a value of one thread; the pool's own lock guards what is
// offered.
#ifndef ZANVO_CLOUD_SERVER_FAIR_SHARE_H_
#define ZANVO_CLOUD_SERVER_FAIR_SHARE_H_

#include <cstdint>
#include <limits>

namespace zanvo {

template <class Key>
class MostHolder {
 public:
  void offer(const Key& key, int64_t held, uint64_t age = std::numeric_limits<uint64_t>::max()) {
    if (held <= 0) return;
    if (found_ && (held < held_ || (held == held_ && age >= age_))) return;
    key_ = key;
    held_ = held;
    age_ = age;
    found_ = true;
  }

  bool found() const { return found_; }
  const Key& key() const { return key_; }
  int64_t held() const { return found_ ? held_ : 0; }
  // Whether a newcomer that holds `newcomerHolds` is the one to give way:
  // it holds as much as the most, or nobody holds anything it could take.
  bool newcomerGivesWay(int64_t newcomerHolds) const { return newcomerHolds >= held(); }

 private:
  Key key_{};
  int64_t held_ = 0;
  uint64_t age_ = 0;
  bool found_ = false;
};

}  // namespace zanvo

#endif  // ZANVO_CLOUD_SERVER_FAIR_SHARE_H_
