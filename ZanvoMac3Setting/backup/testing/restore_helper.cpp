// The restore as a program of its own, for the test that kills it between
// two renames. It fetches one backup from a zanvo-cloudd account and
// restores it over the given folders, writing one line per event to
// standard output:
//   command <word>     a command sent to the input method ("okToUse(false)")
//   before <index>     about to put file <index> in place; with
//                      --stop-before <index> it then waits until killed
//   done <text>        the restore ended; the sheet's last text
//
//   restore_helper --account FILE --cache DIR --data-home DIR --documents DIR
//                  --record NAME [--stop-before N]
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

#include <unistd.h>

#include "ZanvoMac3Setting/backup/backup_restorer.h"
#include "cloud/account_file.h"
#include "cloud/cloud_container.h"
#include "cloud/testing/blocking.h"
#include "config/setting_config_manager.h"
#include "platform/imhost/manual_main_queue.h"
#include "platform/in_process_command_bus.h"

namespace {

using namespace zanvo;
using namespace zanvo::setting;

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// A sheet that only notes how it ends.
class EndingSheet : public tables::ProgressSheet {
 public:
  tables::ProgressSink& progress() override { return sink_; }
  void present() override {}
  void dismiss() override { ended = true; }
  void enableDone() override { ended = true; }
  std::string text() const { return last_.text; }
  bool ended = false;

 private:
  class Sink : public tables::ProgressSink {
   public:
    explicit Sink(tables::ProgressState& state) : state_(state) {}
    void setValue(double) override {}
    void setMaximum(double) override {}
    void incrementBy(double) override {}
    void setText(const std::string& text) override { state_.text = text; }

   private:
    tables::ProgressState& state_;
  };
  tables::ProgressState last_;
  Sink sink_{last_};
};

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> args;
  for (int i = 1; i + 1 < argc; i += 2) args[argv[i]] = argv[i + 1];
  for (const char* required : {"--account", "--cache", "--data-home", "--documents", "--record"}) {
    if (!args.count(required)) {
      std::fprintf(stderr, "restore_helper: %s is missing\n", required);
      return 2;
    }
  }
  const long stopBefore = args.count("--stop-before") ? std::atol(args["--stop-before"].c_str()) : -1;

  auto account = readAccountFile(args["--account"]);
  if (!account) {
    std::fprintf(stderr, "restore_helper: %s\n", account.error().describe().c_str());
    return 2;
  }
  auto cloud = CloudContainer::openRemote(*account, args["--cache"]);
  auto fetched = zanvo::testing::fetchNow(cloud->privateDatabase(), args["--record"]);
  if (!fetched) {
    std::fprintf(stderr, "restore_helper: %s\n", fetched.error().describe().c_str());
    return 2;
  }

  InProcessCommandBus bus;
  bus.subscribe(std::string(kInputMethodChannel), [](const BusMessage& message) {
    std::string word = message.object;
    if (word == "okToUse") {
      auto it = message.userInfo.find("okToUse");
      word += it != message.userInfo.end() && it->second.boolean() == true ? "(true)" : "(false)";
    }
    say("command " + word);
  });
  ConfigManager config(PlatformPaths{args["--data-home"], args["--documents"]}, bus);
  config.loadConfig();
  ManualMainQueue queue;
  EndingSheet sheet;

  auto stopping = [stopBefore](RestoreTransaction& transaction) {
    transaction.setBeforeApply([stopBefore](size_t index) {
      say("before " + std::to_string(index));
      if (static_cast<long>(index) == stopBefore) {
        for (;;) ::pause();  // until killed
      }
      return true;
    });
  };
  const RestoreServices services{
      config, queue, runOnNewThread, [](std::function<void()> job) { job(); }, stopping, {}, {}, {}};
  restoreBackup(services, BackupVariant::pane(), std::make_shared<SheetRef>(queue, [&] { return &sheet; }),
                std::move(fetched.value()));
  while (!sheet.ended) queue.waitForPosted(std::chrono::milliseconds(100));
  queue.runPending();
  say("done " + sheet.text());
  return 0;
}
