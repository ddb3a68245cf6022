/*
 * Accepts connections on one thread and hands them to a pool of threads that serves them. bind()
 * must succeed before run(): it loads the TLS context and opens the acceptor that accept() uses.
 * From there a socket goes to admit(), which takes a slot in the connection table and posts the
 * session to the socket's strand, or it is parked in `held`, which admitHeld() retries on a timer.
 * When descriptors run out, acceptLater() re-arms accept() after a pause. `held` and the shortage
 * counters are touched by accepting's handlers alone, so they need no lock.
 */
#include "cloud/server/cloud_server.h"

#include <arpa/inet.h>
#include <malloc.h>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "cloud/server/cloud_server_impl.h"
#include "cloud/server/log_line.h"
#include "cloud/server/server_session.h"

namespace zanvo {

namespace {

namespace beast = boost::beast;
namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;
using ErrorCode = boost::system::error_code;

// How long accepting waits when the process is out of descriptors: long
// enough not to spin, short enough that a freed one is taken soon.
constexpr auto kAcceptPause = std::chrono::milliseconds(50);
// A connection at a bound waits at most this long for room, asked again
// every kAcceptPause; at most kMostHeld wait at once.
constexpr auto kHoldAtBound = std::chrono::seconds(1);
constexpr size_t kMostHeld = 256;

// Covers the process's own limit (no_descriptors) and the system-wide file table, which Asio gives
// no name and which is matched as ENFILE.
bool outOfDescriptors(const ErrorCode& ec) {
  return ec == net::error::no_descriptors || ec == net::error::no_buffer_space || ec == net::error::no_memory ||
         (ec.category() == boost::system::system_category() && ec.value() == ENFILE);
}

}  // namespace

int listenBacklog(const ServerOptions& options) {
  if (options.listenBacklog > 0) return options.listenBacklog;
  // Room for a table's worth arriving at once; the kernel holds it to
  // net.core.somaxconn.
  int64_t wanted = std::max<int64_t>(511, 2 * int64_t{options.maxConnections});
  // For 4096 connections, max(511, 8192) gives 8192, and a somaxconn of 4096 brings it down to
  // 4096. If the file cannot be read, the wanted length stands. Doubling in 64 bits keeps a large
  // maxConnections from overflowing.
  std::ifstream somaxconn("/proc/sys/net/core/somaxconn");
  int64_t kernel = 0;
  if (somaxconn >> kernel && kernel > 0) wanted = std::min(wanted, kernel);
  return static_cast<int>(std::min<int64_t>(wanted, std::numeric_limits<int>::max()));
}

bool isLoopbackHost(const std::string& host) {
  if (host == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

void CloudServer::Impl::trimLater() {
  // One trim serves every request made while it is pending. The flag is cleared before
  // malloc_trim() runs, so memory freed during the trim can ask for another.
  if (trimWanted.exchange(true)) return;
  auto timer = std::make_shared<net::steady_timer>(io, std::chrono::seconds(1));
  timer->async_wait([this, timer](ErrorCode ec) {
    trimWanted = false;
    if (!ec) ::malloc_trim(0);
  });
}

void CloudServer::Impl::accept() {
  // The socket's own executor is a strand among the I/O threads; this
  // handler runs on accepting's thread.
  acceptor.async_accept(net::make_strand(io), [this](ErrorCode ec, tcp::socket socket) {
    if (ec == net::error::operation_aborted) return;
    // Returns without re-arming, as acceptLater() calls accept() itself after the pause. Other
    // errors fall through to the accept() below, so one failed connection does not end the loop.
    if (outOfDescriptors(ec)) return acceptLater();
    if (!ec) {
      ErrorCode ignored;
      const auto remote = socket.remote_endpoint(ignored);
      const std::string address = ignored ? std::string("-") : ConnectionTable::addressKey(remote.address());
      // A trusted proxy's connection counts under no address until its
      // request names the client.
      const bool proxied = !ignored && options.trustedProxies.trusts(remote.address());
      // Connections leaving count toward the bound until an I/O thread
      // sees them go, which on a busy server may come a moment later.
      if (held.size() < kMostHeld && table.atBound(proxied ? std::string() : address)) {
        held.push_back({std::move(socket), address, proxied, std::chrono::steady_clock::now()});
        // The first entry starts the retry rounds; later ones are picked up by the rounds already
        // under way.
        if (held.size() == 1) admitHeld();
      } else {
        admit(std::move(socket), address, proxied);
      }
    }
    accept();
  });
}

void CloudServer::Impl::admit(tcp::socket socket, const std::string& address, bool proxied) {
  ErrorCode ignored;
  const uint64_t slot = table.admit(proxied ? std::string() : address);
  if (!slot) {
    socket.close(ignored);
    return;
  }
  socket.set_option(tcp::no_delay(true), ignored);
  const auto remote = socket.remote_endpoint(ignored);
  std::string peer = ignored ? std::string("-") : plainAddress(remote.address()).to_string();
  // The session begins on its own strand, among the I/O threads.
  auto executor = socket.get_executor();
  net::post(executor, [this, socket = std::move(socket), peer = std::move(peer), address, slot, proxied]() mutable {
    if (tls)
      startSession(*this, beast::ssl_stream<beast::tcp_stream>(std::move(socket), *tls), std::move(peer), address,
                   slot, proxied);
    else
      startSession(*this, beast::tcp_stream(std::move(socket)), std::move(peer), address, slot, proxied);
  });
}

void CloudServer::Impl::admitHeld() {
  const auto now = std::chrono::steady_clock::now();
  for (auto it = held.begin(); it != held.end();) {
    // An entry whose second is up goes to admit() even at the bound, where the table may still
    // refuse it. With a round every 50 ms that makes about 20 tries.
    if (now - it->since < kHoldAtBound && table.atBound(it->proxied ? std::string() : it->address)) {
      ++it;
      continue;
    }
    admit(std::move(it->socket), it->address, it->proxied);
    it = held.erase(it);
  }
  if (held.empty()) return;
  heldTimer.expires_after(kAcceptPause);
  heldTimer.async_wait([this](ErrorCode ec) {
    if (!ec) admitHeld();
  });
}

void CloudServer::Impl::acceptLater() {
  const bool freed = table.freeOne();
  ++descriptorShortages;
  const auto now = std::chrono::steady_clock::now();
  if (!shortageSaid || now - *shortageSaid >= std::chrono::minutes(1)) {
    writeLogLine(log, "zanvo-cloudd: out of file descriptors (" + std::to_string(descriptorShortages) +
                          (descriptorShortages == 1 ? " time" : " times") + " since last said, " +
                          std::to_string(table.open()) + " connections open" +
                          (freed ? ", an idle one closed" : ", none idle") +
                          "); new connections wait. Raise LimitNOFILE= or lower --max-connections");
    shortageSaid = now;
    descriptorShortages = 0;
  }
  acceptPause.expires_after(kAcceptPause);
  acceptPause.async_wait([this](ErrorCode ec) {
    if (!ec) accept();
  });
}

CloudServer::CloudServer(PgCloudStore& store, ServerOptions options, std::ostream& log)
    : impl_(std::make_unique<Impl>(store, std::move(options), log)) {}

CloudServer::~CloudServer() = default;

CloudResult<int> CloudServer::bind() {
  auto& o = impl_->options;
  const bool tls = !o.tlsCertificate.empty() || !o.tlsKey.empty();
  // Either file alone already means TLS was wanted, so half a pair is an error and does not fall
  // back to plain HTTP.
  if (tls && (o.tlsCertificate.empty() || o.tlsKey.empty()))
    return CloudError(CloudErrorCode::InvalidArguments, "TLS needs both a certificate and a key");
  if (!tls && !isLoopbackHost(o.host))
    return CloudError(CloudErrorCode::InvalidArguments,
                      "without TLS the server listens on loopback only; give --tls-cert and --tls-key for " + o.host);
  if (tls) {
    auto& context = impl_->tls.emplace(ssl::context::tls_server);
    context.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                        ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
    ErrorCode certificate, key;
    context.use_certificate_chain_file(o.tlsCertificate, certificate);
    context.use_private_key_file(o.tlsKey, ssl::context::pem, key);
    if (certificate || key) return CloudError(CloudErrorCode::InvalidArguments, "cannot load the TLS certificate or key");
  }
  ErrorCode ec;
  // make_address() reads literal addresses and resolves no names, hence the mapping of localhost.
  const auto address = net::ip::make_address(o.host == "localhost" ? "127.0.0.1" : o.host, ec);
  if (ec) return CloudError(CloudErrorCode::InvalidArguments, "cannot listen on " + o.host);
  const tcp::endpoint endpoint(address, static_cast<unsigned short>(o.port));
  auto& acceptor = impl_->acceptor;
  acceptor.open(endpoint.protocol(), ec);
  // Must come before bind() to take effect: a restarted server can then take its port while old
  // connections linger in TIME_WAIT. Each step runs only if the one before succeeded, so `ec`
  // keeps the first failure.
  if (!ec) acceptor.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(listenBacklog(o), ec);
  if (ec) return CloudError(CloudErrorCode::InvalidArguments, "cannot listen on " + o.host + ":" + std::to_string(o.port));
  // Asked of the socket, since with port 0 the system chose the number.
  return static_cast<int>(acceptor.local_endpoint().port());
}

void CloudServer::run() {
  // The I/O threads wait for work until stop(), connections or none.
  auto work = net::make_work_guard(impl_->io);
  // Queued before the accepting thread starts: acceptIo has no work guard, and its run() would
  // return at once with nothing to do.
  impl_->accept();
  std::thread accepting([this] { impl_->acceptIo.run(); });
  std::vector<std::thread> threads;
  // Counts from 1 because the calling thread serves as well: 32 threads mean 31 started here.
  for (int i = 1; i < impl_->options.threads; ++i) threads.emplace_back([this] { impl_->io.run(); });
  impl_->io.run();
  impl_->acceptIo.stop();
  accepting.join();
  for (std::thread& thread : threads) thread.join();
}

void CloudServer::stop() {
  // Handlers already running finish, queued ones are not started, and run() then joins its
  // threads.
  impl_->acceptIo.stop();
  impl_->io.stop();
}

}  // namespace zanvo
