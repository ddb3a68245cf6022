// libFuzzer target: the bodies zanvo-cloudd and its client decode. The first
// byte picks the decoder, the rest is the body. Any bytes either fail with
// InvalidArguments or decode into a value that encodes and decodes back to
// itself; nothing throws or reads out of bounds.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cloud/cloud_protocol.h"
#include "cloud/record_codec.h"

namespace {

using namespace zanvo;

// Calls abort itself rather than use assert, which vanishes when NDEBUG is defined; libFuzzer
// reports the abort as a crash and keeps the input.
void require(bool condition) {
  if (!condition) std::abort();
}

// encodeSaveRequest takes a record, so the decoded request is first turned back into one by the
// same calls a client would make.
void saveRequest(std::string_view body) {
  auto input = decodeSaveRequest(body);
  if (!input) {
    require(input.error().code == CloudErrorCode::InvalidArguments);
    return;
  }
  CloudRecord record(input->recordType, input->recordName);
  // The times and the owner are fillers: the comparison at the end does not look at them.
  if (!input->changeTag.empty()) record.setSystemFields(input->changeTag, 0, 0, std::string(kDefaultOwner));
  for (const auto& [key, value] : input->fields) record.set(key, value);
  // A changed key without a value stands for a removal, and remove is what brings back a key with
  // no field.
  for (const std::string& key : input->changedKeys)
    if (!input->fields.contains(key)) record.remove(key);
  auto again = decodeSaveRequest(encodeSaveRequest(record, input->policy));
  require(again.ok());
  require(again->fields == input->fields && again->changedKeys == input->changedKeys &&
          again->changeTag == input->changeTag && again->policy == input->policy);
}

void queryRequest(std::string_view body) {
  auto query = decodeQueryRequest(body);
  if (!query) return;
  auto again = decodeQueryRequest(encodeQueryRequest(*query));
  require(again.ok());
  require(again->recordType == query->recordType && again->sortKey == query->sortKey &&
          again->limit == query->limit && again->desiredKeys == query->desiredKeys &&
          again->shortTexts == query->shortTexts && again->cursor == query->cursor);
}

void recordAnswer(std::string_view body) {
  auto record = decodeRecordAnswer(body);
  if (!record) return;
  auto again = decodeRecordAnswer(encodeRecordAnswer(*record));
  // Compares whole records, system fields and changed keys included.
  require(again.ok() && *again == *record);
}

void cursorPayload(std::string_view body) {
  auto cursor = decodeCursorPayload(body);
  if (!cursor) return;
  auto again = decodeCursorPayload(encodeCursorPayload(*cursor));
  require(again.ok() && again->lastName == cursor->lastName && again->last.text == cursor->last.text &&
          again->last.integer == cursor->last.integer && again->sortKey == cursor->sortKey);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte is read as the choice and size - 1 would wrap around at 0, so an empty input
  // ends here. A single byte is fine and gives an empty body.
  if (size == 0) return 0;
  const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
  // For example a first byte of 7 gives 1, a query request. The remainder 5 goes to the default
  // branch, which runs three decoders on the same body and drops their results: there only crashes
  // and sanitizer reports count.
  switch (data[0] % 6) {
    case 0: saveRequest(body); break;
    case 1: queryRequest(body); break;
    case 2: (void)decodeNameRequest(body); break;
    case 3: recordAnswer(body); break;
    case 4: cursorPayload(body); break;
    default: (void)decodeError(400, body); (void)decodeQueryPage(body); (void)decodeAccountInfo(body); break;
  }
  return 0;
}
