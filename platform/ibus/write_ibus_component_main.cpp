// write_ibus_component: writes the component file the IBus daemon reads to
// start the input method (ibus_component.h).
//
//   write_ibus_component <program> <version> <icon> <output file>
//
// <program> is the ZanvoMac3 the daemon runs with "--ibus"; <icon> may be
// empty. The build writes one for the build tree, `cmake --install` one
// for the installed program.
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/ibus/ibus_component.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: write_ibus_component <program> <version> <icon> <output file>\n");
    return 2;
  }
  const std::string xml = zanvo::ibus::componentXml(zanvo::ibus::execLine(argv[1]), argv[2], argv[3]);
  std::ofstream out(argv[4], std::ios::binary | std::ios::trunc);
  out << xml;
  out.close();
  if (!out) {
    std::fprintf(stderr, "write_ibus_component: cannot write %s\n", argv[4]);
    return 1;
  }
  return 0;
}
