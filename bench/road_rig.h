// The key road of a controller rig as the program runs it, for the
// benchmarks that time keys on it: the services a program has do their own
// work elsewhere (the click on its own queue, the window's painting later),
// so the rig has none; the modifier tracker is the program's own; the client
// keeps no record of its calls.
#ifndef ZANVO_BENCH_ROAD_RIG_H_
#define ZANVO_BENCH_ROAD_RIG_H_

#include "ZanvoMac3/controller/testing/controller_rig.h"

namespace zanvo::bench {

inline void keepOnlyTheRoad(testing::ControllerRig& rig) {
  rig.context().sound = nullptr;
  rig.context().tracker = &rig.modifierTracker();
  rig.context().windowKeys = nullptr;
  rig.context().modeDisplay = nullptr;
  rig.context().touchBar = nullptr;
  rig.client().setLogging(false);
}

}  // namespace zanvo::bench

#endif  // ZANVO_BENCH_ROAD_RIG_H_
