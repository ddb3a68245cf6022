// The windows' surroundings on the real Qt desktop, for the screenshots and
// the benchmark: settings without files, the desktop's screens, no screen
// reader, the Qt main queue (installed) and Qt's text metrics. The caller
// sets context.activeDelegate.
#ifndef ZANVO_ZANVOMAC3_CANDIDATES_TESTING_QT_ENVIRONMENT_H_
#define ZANVO_ZANVOMAC3_CANDIDATES_TESTING_QT_ENVIRONMENT_H_

#include "ZanvoMac3/candidates/candidate_context.h"
#include "ZanvoMac3/candidates/testing/test_config.h"
#include "platform/imhost/qt_main_queue.h"

namespace zanvo::candidates::testing {

struct QtEnvironment {
  QtEnvironment() {
    context.config = &config;
    context.screens = &screens;
    context.screenReader = &reader;
    context.queue = &queue;
    context.measurer = &measurer;
  }

  TestConfig config;
  desk::QtScreens screens;
  desk::FixedScreenReader reader{false};
  QtMainQueue queue;
  ScopedMainQueue installed{queue};
  QtTextMeasurer measurer;
  CandidateContext context;
};

}  // namespace zanvo::candidates::testing

#endif  // ZANVO_ZANVOMAC3_CANDIDATES_TESTING_QT_ENVIRONMENT_H_
