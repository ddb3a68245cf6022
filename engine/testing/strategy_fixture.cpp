/*
 * Writes a test's character map with the engine's plist tool and throws on failure, so the test
 * stops there instead of running without it.
 */
#include "engine/testing/strategy_fixture.h"

#include <stdexcept>

#include "engine/utils/plist_tool.h"

namespace zanvo::testing {

void writePy2hz(const DataFolders& folders, const PlistDict& map, bool fullSize) {
  const auto path = folders.resourceFile(fullSize ? "py2hz_fullsize.plist" : "py2hz.plist");
  if (!getPlistTool()->writePlist(path.string(), PlistValue(map))) {
    throw std::runtime_error("Cannot write " + path.string());
  }
}

}  // namespace zanvo::testing
