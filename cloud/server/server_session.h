// A connection of zanvo-cloudd from its accept to its close: requests one
// after another, each read, checked, served and answered as cloud_server.h
// says (heads bounded in size and time, bodies and answers on the
// transfer's pace, budgets charged as bytes come and waited for in their
// queues, the account's turn at the store, one log line a request).
//
// Thread-safety: a connection's steps all run on its socket's strand;
// startSession may be called from any thread of the server's I/O context.
// The connection keeps itself alive until it closes; `server` must outlive
// it (the server's threads have stopped before it goes).
#ifndef ZANVO_CLOUD_SERVER_SERVER_SESSION_H_
#define ZANVO_CLOUD_SERVER_SERVER_SESSION_H_

#include <cstdint>
#include <string>

#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include "cloud/server/cloud_server_impl.h"

namespace zanvo {

// Serves a connection admitted to the table as `slot`; `peer` is what the
// log shows, `address` what its heads are charged to. A connection from a
// trusted proxy (`proxied`) counts, request by request, under the client
// the proxy names, and the log shows that client.
void startSession(CloudServer::Impl& server, boost::beast::tcp_stream stream, std::string peer,
                  const std::string& address, uint64_t slot, bool proxied);
void startSession(CloudServer::Impl& server, boost::beast::ssl_stream<boost::beast::tcp_stream> stream,
                  std::string peer, const std::string& address, uint64_t slot, bool proxied);

}  // namespace zanvo

#endif  // ZANVO_CLOUD_SERVER_SERVER_SESSION_H_
