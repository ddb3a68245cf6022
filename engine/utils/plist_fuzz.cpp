// libFuzzer target of the property-list reader (XML and binary): any bytes
// read as a dictionary, a list or nothing, and whatever reads as a
// dictionary writes back as XML that reads as a dictionary again.
#include <cstdint>
#include <cstdlib>
#include <exception>

#include "engine/utils/plist_tool.h"
#include "engine/utils/plist_value.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const zanvo::PlistBytes bytes(data, data + size);
  zanvo::parsePlistArray(bytes);
  auto dict = zanvo::parsePlistDict(bytes);
  if (!dict) return 0;
  zanvo::PlistBytes xml;
  try {
    xml = zanvo::getPlistTool()->writePlistToData(zanvo::PlistValue(*dict));
  } catch (const std::exception&) {
    return 0;  // a value without an XML form (documented)
  }
  if (!zanvo::parsePlistDict(xml)) std::abort();
  return 0;
}
