// LateParts: makes a lookup part late by events instead of by the clock.
// A part held on release() cannot answer before collect() gives up on it;
// while a LateParts lives, each part that collect() leaves out opens that
// gate, so the request still ends, and leftOut() lists those parts.
//
//   testing::LateParts late;
//   db->holds["getSuperSPFromDB"] = &late.release();
//   ... the request leaves the super-abbreviation part out ...
//   EXPECT_EQ(late.leftOut(), std::vector<size_t>{3});
//
// One at a time: it sets LookupParts' process-wide observer for its life.
#ifndef ZANVO_ENGINE_TESTING_LATE_PARTS_H_
#define ZANVO_ENGINE_TESTING_LATE_PARTS_H_

#include <cstddef>
#include <vector>

#include "engine/inputstrategy/lookup_parts.h"
#include "engine/testing/gate.h"

namespace zanvo::testing {

class LateParts {
 public:
  LateParts() {
    LookupParts::setLeftOutObserver([this](size_t part) {
      {
        MutexLock lock(mu_);
        leftOut_.push_back(part);
      }
      release_.open();
    });
  }
  ~LateParts() {
    LookupParts::setLeftOutObserver({});
    release_.open();
  }
  LateParts(const LateParts&) = delete;
  LateParts& operator=(const LateParts&) = delete;

  Gate& release() { return release_; }

  // The indexes (in start order) of the parts left out so far.
  std::vector<size_t> leftOut() const {
    MutexLock lock(mu_);
    return leftOut_;
  }

 private:
  Gate release_;
  mutable Mutex mu_;
  std::vector<size_t> leftOut_ GUARDED_BY(mu_);
};

}  // namespace zanvo::testing

#endif  // ZANVO_ENGINE_TESTING_LATE_PARTS_H_
