// Runs a program to its end and keeps what it wrote, for test fixtures.
#ifndef ZANVO_CLOUD_TESTING_RUN_PROGRAM_H_
#define ZANVO_CLOUD_TESTING_RUN_PROGRAM_H_

#include <string>
#include <vector>

namespace zanvo::testing {

struct ProgramResult {
  int exitCode = -1;   // -1 when it did not exit normally
  std::string output;  // standard output and error together
};

// argv[0] is the program (a path, or a name looked up in PATH).
ProgramResult runProgram(const std::vector<std::string>& argv);

}  // namespace zanvo::testing

#endif  // ZANVO_CLOUD_TESTING_RUN_PROGRAM_H_
