// write_vk_to_us <output path>: writes "vk_to_us.plist", the US layout by key
// code (us_layout_key_map.h), from the key table.
#include <cstdio>

#include "engine/utils/plist_tool.h"
#include "platform/imhost/us_layout_key_map.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_vk_to_us <output path>\n");
    return 2;
  }
  if (!zanvo::getPlistTool()->writePlist(argv[1], zanvo::PlistValue(zanvo::UsLayoutKeyMap::fromKeyTable()))) {
    std::fprintf(stderr, "write_vk_to_us: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
