// The input method in a helper process, for the tests that end a process
// and look at what it left behind (durability, the remembered mode). It
// runs a ControllerRig (its windows offscreen) on the home folder given and
// answers one line per command read from standard input:
//   type <text>      types the text through TestClient        -> "ok"
//   press <chord>    presses one key                          -> "ok"
//   learned          waits for every learning write           -> "ok"
//   text             the client's text                        -> the text
//   english          the controller's mode                    -> "en" or "zh"
//   toggle           switches the mode                        -> "ok"
//   quit             ends the process in order                -> (nothing)
//
//   zanvo_controller_helper <dataHome> <documentsDir> [startingMode]
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include <QApplication>

#include "ZanvoMac3/controller/testing/controller_rig.h"

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s dataHome documentsDir [startingMode]\n", argv[0]);
    return 2;
  }
  zanvo::testing::RigOptions options;
  options.paths = {argv[1], argv[2]};
  const int startingMode = argc > 3 ? std::stoi(argv[3]) : 0;
  options.configure = [startingMode](zanvo::ConfigManager& c) { c.setStartingMode(startingMode); };
  zanvo::testing::ControllerRig rig(std::move(options));

  std::string line;
  auto answer = [](const std::string& text) {
    std::cout << text << std::endl;
  };
  while (std::getline(std::cin, line)) {
    const size_t space = line.find(' ');
    const std::string command = line.substr(0, space);
    const std::string argument = space == std::string::npos ? "" : line.substr(space + 1);
    if (command == "type") {
      rig.client().type(argument);
      answer("ok");
    } else if (command == "press") {
      rig.client().press(argument);
      answer("ok");
    } else if (command == "learned") {
      rig.engine().finishLearning();
      answer("ok");
    } else if (command == "text") {
      answer(rig.client().text());
    } else if (command == "english") {
      answer(rig.controller().englishMode() ? "en" : "zh");
    } else if (command == "toggle") {
      rig.controller().toggleEnglishMode();
      answer("ok");
    } else if (command == "quit") {
      return 0;
    } else {
      answer("unknown command " + command);
    }
  }
  return 0;
}
