// One connection of zanvo-cloudd, read and answered in stages, each in a
// file of its own: its head and whose request it is (session_head.cpp), its
// body under the budgets (session_body.cpp), the work and its answer, and
// what a closing connection still reads (session_answer.cpp); its life
// from start to close in server_session.cpp.
//
// Thread-safety: every step of a connection runs on its socket's strand,
// so its state needs no lock; what it shares with other connections (the
// table, the budgets, the throttles, the lookups' line) is the server's and
// locks itself. The connection keeps itself alive (each pending step holds
// it) until it closes; `server` outlives it.
//
// Invariants: the connection holds its slot in the table from construction
// to destruction; an account's turn (entered_) and the budgets' charges are
// held under caller_ and given back when it leaves or the connection ends;
// an upload's file exists while uploadPath_ names it, and goes with the
// connection.
#ifndef ZANVO_CLOUD_SERVER_SESSION_H_
#define ZANVO_CLOUD_SERVER_SESSION_H_

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include "cloud/cloud_protocol.h"
#include "cloud/server/budget_wait.h"
#include "cloud/server/cloud_server_impl.h"
#include "cloud/server/routes.h"

namespace zanvo {
namespace session_stages {

namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using ErrorCode = boost::system::error_code;

// A request's first bytes are read into the connection's own small array,
// so that an idle connection holds no buffer; a head longer than that is
// charged to the heads' budget as it grows, a read at a time.
constexpr size_t kFirstRead = 1024;
constexpr size_t kHeadRead = 4096;
// At most this much of a body is read at a time.
constexpr size_t kBodyRead = 64 * 1024;
// What a closing connection reads at a time of what its client still sends,
// and at most in all; how long it waits for a client that declared no body
// (nginx's lingering close: 5 s between reads, 30 s in all), and for one
// that sent all it declared.
constexpr size_t kDrainRead = 16 * 1024;
constexpr uint64_t kDrainBytes = 16 << 20;
constexpr int kLingerReadSeconds = 5;
constexpr int kLingerSeconds = 30;
constexpr int kLingerAfterBodySeconds = 1;
// JSON deeper than any request goes is refused unparsed, as parseJson does.
constexpr int kMaxJsonDepth = 32;
// A request that held this much gives memory back to the system after it.
constexpr int64_t kTrimAfterBytes = 1 << 20;
// A JSON request holds its body's tree and what is decoded from it, each
// about the tree's size, and (a save) the fields encoded again for the
// database.
constexpr int64_t kTreeCopies = 3;
// What a query or a fetch may hold while it builds its answer: the rows as
// PostgreSQL sends them, their trees, the records, the answer's tree and
// text, about kAnswerCopies times the rows. A listing takes room for rows
// of some 600 KB before it asks, a fetch for a record of some 50 KB (most
// are far smaller; one may have 1 MiB), and either more once the rows
// came, if they are more.
constexpr int64_t kFetchBuildBytes = 256 << 10;
constexpr int64_t kQueryBuildBytes = 3 << 20;
constexpr int64_t kAnswerCopies = 5;
// An answer goes out at most this much at a time, so that its reader's
// pace is watched as it goes.
constexpr size_t kWritePiece = 64 * 1024;
// What the kernel may queue for a client reading a large answer. Left to
// itself it queues megabytes per socket, which no budget would see; this
// much (the kernel books twice it) is charged with the answer.
constexpr int kSendQueueBytes = 128 * 1024;

// One connection: requests one after another, each read, checked, served
// and answered. Every step runs on the connection's strand.
template <class Stream>
class Session : public std::enable_shared_from_this<Session<Stream>> {
 public:
  Session(CloudServer::Impl& server, Stream stream, std::string peer, const std::string& address, uint64_t slot,
          bool proxied)
      : server_(server), stream_(std::move(stream)), peer_(peer), connectionPeer_(std::move(peer)),
        connectionAddress_(address), address_(address), slot_(slot), proxied_(proxied),
        headCharge_(server.headBytes, address) {}
  ~Session() {
    leaveAccount();
    removeUpload();
    server_.table.remove(slot_);
    if (large_) server_.trimLater();
  }
  void start();

 private:
  static constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;

  beast::tcp_stream& lowest() { return beast::get_lowest_layer(stream_); }
  const ServerOptions& options() const { return server_.options; }

  // A transfer's clock: it starts with transferWindowSeconds, each byte
  // moved buys 1/minTransferBytesPerSecond of a second, and at most the
  // window may be banked. A transfer that stalls, or crawls below the rate,
  // runs out within the window, whatever length it announced. A body's
  // bytes count as they are read; an answer's as the client acknowledges
  // them, for what the kernel took into its send queue has not reached the
  // client yet.
  void startTransfer() { transferDeadline_ = Clock::now() + std::chrono::seconds(options().transferWindowSeconds); }
  void moved(size_t n) {
    const auto cap = Clock::now() + std::chrono::seconds(options().transferWindowSeconds);
    const auto bought = std::chrono::microseconds(static_cast<int64_t>(n) * 1000000 / options().minTransferBytesPerSecond);
    transferDeadline_ = std::min(cap, transferDeadline_ + std::chrono::duration_cast<Clock::duration>(bought));
  }
  void armTransfer() { lowest().expires_at(transferDeadline_); }

  // Head and authentication (session_head.cpp).
  int headSeconds() const;
  // (A kept-alive connection keeps its own short time, which clients rely on.)
  int firstByteSeconds(bool first) const { return first ? headSeconds() : options().keepAliveSeconds; }
  void waitForRequest(bool first);
  void readHead();
  void continueHead();
  void settleBuffer();
  void onHead(size_t end);
  void refuseToken();
  void lookUp(std::string hash, std::string known);
  void lookupsFull();
  void authenticated(const std::string& hash, const std::string& known, const std::string& caller, Reply refused);
  bool admitAccount(const std::string& account);
  template <class Request>
  bool takeForwardedAddress(const Request& request);

  // Body and budgets (session_body.cpp).
  void chargeOrWait(BudgetCharge& charge, int64_t bytes, std::function<void(bool)> next, bool mayPassShare = false);
  void readBody();
  void readBodyNow();
  void continueJsonBody();
  void onJsonBody();
  void chargeJson(int64_t bytes, std::function<void()> next, bool mayPassShare = false);
  void continueUpload();
  std::function<void()> giveWayOf(bool answer);

  // The work, its answer, and closing (session_answer.cpp).
  void startAnswer();
  void sent(size_t n);
  void countTaken();
  void watchPace();
  void pauseAnswer();
  void resumeAnswer();
  int64_t boundSendQueue();
  void dispatch();
  void handleNow();
  static int64_t buildingBytes(const Target& target);
  void finish(Reply reply);
  void refuse(const CloudError& error, int status, int retryAfter = 0);
  void refuseBusy();
  void answer(Reply reply);
  template <class Serializer, class Done>
  void writeSome(Serializer& serializer, Done done);

  // An asset's bytes go out a piece at a time, each read from the database
  // when the one before is sent: one piece in memory, and no database
  // connection held while the client reads.
  struct Download {
    PgCloudStore::AssetSource source;
    int next = 0;
    std::shared_ptr<PgResult> piece;
    http::response<http::buffer_body> response;
    std::optional<http::response_serializer<http::buffer_body>> serializer;
  };
  template <class Done>
  void sendAsset(PgCloudStore::AssetSource source, bool keepAlive, Done written);
  template <class Done>
  void sendPiece(std::shared_ptr<Download> download, Done written);
  template <class Done>
  void readPiece(std::shared_ptr<Download> download, Done written);
  template <class Done>
  void writePiece(std::shared_ptr<Download> download, Done written);
  void closeGracefully();
  void drain();

  // Life (server_session.cpp).
  void closeIfSilent();
  void closeNow();
  void leaveAccount();
  void removeUpload();

  CloudServer::Impl& server_;
  Stream stream_;
  std::string peer_;                     // the log's: the client behind a trusted proxy
  const std::string connectionPeer_;     // the connection's own
  const std::string connectionAddress_;  // what the table counted it under at first
  std::string address_;                  // as the table and the throttles count it now
  const uint64_t slot_;  // in the connection table
  bool turnedAway_ = false;  // at a bound: every request is answered 503
  bool readingHead_ = false;  // waiting for a request's head, not whole yet
  const bool proxied_;   // from a trusted proxy
  std::array<char, kFirstRead> firstBytes_;
  beast::flat_buffer buffer_;
  BudgetCharge headCharge_;
  size_t headScanned_ = 0;
  Clock::time_point start_;
  std::string method_ = "-";
  Target target_;
  std::string caller_;
  bool keepAlive_ = true;
  unsigned version_ = 11;
  bool expectContinue_ = false;
  uint64_t bodyLength_ = 0;
  bool declared_ = false;   // the request gave its body's length
  uint64_t bodyTaken_ = 0;  // of its body, read from the connection
  std::string body_;
  BudgetCharge jsonCharge_;
  BudgetCharge answerCharge_;
  BudgetCharge uploadCharge_;
  int uploadFd_ = -1;
  std::string uploadPath_;
  uint64_t uploaded_ = 0;
  std::unique_ptr<char[]> chunk_;  // an upload's bytes on their way to its file
  std::unique_ptr<char[]> drainBuffer_;
  Clock::time_point transferDeadline_;
  int64_t answerSent_ = 0;   // bytes of the answer the socket took
  int64_t answerTaken_ = 0;  // of them, what the client acknowledged
  // Made at the first wait: for a token lookup, then an answer's pace.
  std::optional<net::steady_timer> timer_;
  bool paceWatched_ = false;
  uint64_t paceRound_ = 0;  // a watch of an earlier round finds it paused
  bool writing_ = false;
  bool queueBound_ = false;
  BudgetWait budgetWait_{lowest().get_executor()};  // chargeOrWait's
  Clock::duration queueLeft_{};  // of the request's time in budgets' queues
  bool entered_ = false;
  bool large_ = false;  // held much memory: give it back after
  uint64_t request_ = 0;    // requests begun on the connection
  bool givingWay_ = false;  // its body is ended for another account
  bool answerWaited_ = false;
  // A closing connection's reading of what its client still sends.
  Clock::time_point drainStart_;
  Clock::time_point drainEnd_;
  bool byPace_ = false;
  uint64_t drainLeft_ = 0;
};

using PlainSession = Session<beast::tcp_stream>;
using TlsSession = Session<beast::ssl_stream<beast::tcp_stream>>;

}  // namespace session_stages
}  // namespace zanvo

#endif  // ZANVO_CLOUD_SERVER_SESSION_H_
