// What a JSON text costs in memory while nlohmann::json parses it into a
// tree, found before any tree is built. A text of 2 MiB can expand forty
// times as a tree (`[{},{},...]`: a map for each pair of braces), so a
// server measures a body first and refuses or budgets what reading it takes.
//
// Two figures: the parser's own buffers (it keeps the bytes of the token it
// reads, and the punctuation and spaces since the last one, in buffers that
// grow by doubling), from one scan of the bytes that allocates nothing; and
// the tree, from a pass of nlohmann's SAX parser that builds nothing (that
// pass takes the parser's buffers itself). Their sum bounds what parsing
// takes at its peak, the tree's teardown included.
//
// The figures follow libstdc++'s containers under glibc's malloc on a 64-bit
// machine (each allocation rounded up to a 16-byte chunk with an 8-byte
// header) and are meant never to fall below what parsing really takes.
//
// Thread-safety: pure functions.
#ifndef ZANVO_CLOUD_JSON_TREE_COST_H_
#define ZANVO_CLOUD_JSON_TREE_COST_H_

#include <cstdint>
#include <string_view>

#include "cloud/cloud_error.h"

namespace zanvo {

// The most the parser's buffers hold while it reads `text`.
int64_t jsonParserBytes(std::string_view text);

// The most the tree of `text` holds. InvalidArguments when `text` is not
// well-formed JSON or nests deeper than `maxDepth`; LimitExceeded as soon
// as the tree would pass `maxTreeBytes` (the pass stops there).
CloudResult<int64_t> jsonTreeBytes(std::string_view text, int maxDepth, int64_t maxTreeBytes);

}  // namespace zanvo

#endif  // ZANVO_CLOUD_JSON_TREE_COST_H_
