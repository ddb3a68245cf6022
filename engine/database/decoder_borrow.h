// Borrowing a decoder for the database's word lookups. Internal to the
// database package.
//
// A lookup waits a bounded time for a decoder of the ZanvoEngine pool and
// gives it back as soon as its searches are done, before any SQL runs.
// Without a pool (the engine has not started, or its start failed) no
// decoder can ever come, so there is no wait at all.
#ifndef ZANVO_ENGINE_DATABASE_DECODER_BORROW_H_
#define ZANVO_ENGINE_DATABASE_DECODER_BORROW_H_

#include <chrono>
#include <optional>
#include <type_traits>

#include "engine/zanvo_engine.h"

namespace zanvo {

// search(ZanvoEngine&) on a decoder borrowed for at most `wait`; none when no
// decoder came, which the caller must tell apart from a search that found
// nothing.
template <class Search>
auto searchOnDecoder(std::chrono::steady_clock::duration wait, Search&& search) {
  using R = std::invoke_result_t<Search, ZanvoEngine&>;
  return ZanvoEngine::withEngineFor(wait, [&](ZanvoEngine* engine) -> std::optional<R> {
    if (!engine) return std::nullopt;
    return search(*engine);
  });
}

}  // namespace zanvo

#endif  // ZANVO_ENGINE_DATABASE_DECODER_BORROW_H_
