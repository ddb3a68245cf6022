/*
 * Binds a controller to its server and its initial client.
 */
#include "platform/imhost/im_controller.h"

namespace zanvo {

ImController::ImController(ImServer& server, ImClient& client) : server_(server), client_(&client) {}

ImController::~ImController() = default;

}  // namespace zanvo
