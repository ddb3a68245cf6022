// CandidateContext: the services a candidate window reads at the moment of
// use. The program owns it; it outlives every window. Only `config`,
// `screens`, `screenReader`, `queue` and `measurer` are required.
#ifndef ZANVO_ZANVOMAC3_CANDIDATES_CANDIDATE_CONTEXT_H_
#define ZANVO_ZANVOMAC3_CANDIDATES_CANDIDATE_CONTEXT_H_

#include <functional>

#include <QImage>
#include <QWidget>

#include "ZanvoMac3/candidates/candidate_delegate.h"
#include "platform/imhost/im_client.h"
#include "platform/imhost/main_queue.h"
#include "ZanvoMac3/candidates/text_measurer.h"
#include "config/base_config_manager.h"
#include "platform/desk/screen_reader.h"
#include "platform/desk/screens.h"

namespace zanvo::candidates {

struct CandidateContext {
  const BaseConfigManager* config = nullptr;
  const desk::Screens* screens = nullptr;
  const desk::ScreenReader* screenReader = nullptr;
  MainQueue* queue = nullptr;
  const TextMeasurer* measurer = nullptr;
  // Absent: cells show the plain text and the menu's actions do nothing.
  CandidateEngine* engine = nullptr;
  CandidateWindowListener* listener = nullptr;
  // The active input controller (activeController); the controller sets and
  // clears it.
  CandidateDelegate* activeDelegate = nullptr;
  // Gives the window system the window's picture (device pixels) before the
  // window maps, so that it shows painted even while the program is still
  // busy with the next keys; true when it did. Absent: nothing to do.
  std::function<bool(QWidget& window, const QImage& picture)> showPainted;
};

}  // namespace zanvo::candidates

#endif  // ZANVO_ZANVOMAC3_CANDIDATES_CANDIDATE_CONTEXT_H_
