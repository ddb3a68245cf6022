#include "config/settings_command_receiver.h"

#include <cstdio>
#include <optional>
#include <string>

namespace zanvo {

SettingsCommandReceiver::SettingsCommandReceiver(CommandBus& bus, SettingsCommandHandler& handler)
    : bus_(bus), handler_(handler) {
  bus_.subscribe(std::string(kInputMethodChannel), [this](const BusMessage& m) { receive(m); });
}

void SettingsCommandReceiver::receive(const BusMessage& message) {
  const std::string reply(kSettingsReplyChannel);
  switch (SettingsCommand command = settingsCommandFromWord(message.object)) {
    case SettingsCommand::unrecognised:
      return;
    case SettingsCommand::okToUse: {
      std::optional<bool> flag;
      if (auto it = message.userInfo.find("okToUse"); it != message.userInfo.end()) flag = it->second.boolean();
      if (!flag) {
        std::fprintf(stderr, "ignored okToUse without its Boolean\n");
        return;
      }
      handler_.okToUseFrom(*flag, message.sender);
      return;
    }
    case SettingsCommand::ping:
      bus_.post({reply, "pong", {}});
      return;
    case SettingsCommand::needReloadPlan: {
      const SettingsCommandHandler::PlanReload done = handler_.reloadPlan();
      PlistDict answer{{"plan", PlistValue(done.plan)}, {"error", PlistValue(done.error)}};
      // The sender's number for the command, so that it knows which one is answered.
      if (auto request = message.userInfo.find("request"); request != message.userInfo.end()) {
        answer.emplace("request", request->second);
      }
      bus_.post({reply, std::string(kPlanReloadedReply), std::move(answer)});
      return;
    }
    case SettingsCommand::checkAccess:
      bus_.post({reply, "checkAccess", {{"checkAccess", PlistValue(handler_.accessTrusted())}}});
      return;
    default:
      handler_.handle(command);
      return;
  }
}

}  // namespace zanvo
