/*
 * Plays ordinary users of the server and records how well they are served while something else
 * loads it. Each user runs two client threads, one connecting anew for each request and one
 * reusing its connection, which share a token counter, a result and the lock that guards it. A
 * client walks through a fixed cycle of steps, sends each with at most one retry, and files the
 * outcome under its step unless a deliberate restart overlapped it. The shared file must be stored
 * beforehand, since the download steps ask for it by id. The result's methods are meant for after
 * the run, when both threads have joined and no lock is needed.
 */
#include "bench/cloud_honest_users.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "bench/cloud_bench_client.h"
#include "cloud/crypto.h"

namespace zanvo::bench {

namespace {

using Clock = std::chrono::steady_clock;

// A user's round, as the settings program goes about it: two of its steps
// download the shared file, which needs room in the answer budget; a
// backup uploads 256 KiB (room in the body budget) and saves the record
// that names it, two requests on one token.
constexpr const char* kStepNames[] = {"save", "fetch", "download", "exchange", "account", "download", "backup"};
// Must equal the number of step names and match the cases that build the requests; the backup is
// the last one, handled by the default case. The two download steps share a name and so are added
// up under one entry.
constexpr int kSteps = 7;
constexpr int kBackupStep = 6;
constexpr size_t kBackupBytes = 256 << 10;

// The backup of slot `slot` (one of 8): its bytes, the same each round, so
// that an account holds at most 8 uploads whatever is refused.
std::string backupBytes(int slot) { return std::string(kBackupBytes, static_cast<char>('a' + slot)); }

// The backup step's second request: the record that names the upload.
httplib::Request backupSave(const std::string& name, int slot) {
  // Recomputes the id from the slot's bytes instead of passing it along, so it names the right
  // upload only when given the same slot as the upload step.
  httplib::Request request;
  request.method = "POST";
  request.set_header("Content-Type", "application/json");
  request.path = "/v1/private/save";
  request.body = nlohmann::json{{"policy", "allKeys"},
                                {"record", {{"recordType", "Backups"}, {"recordName", name + "-backup"},
                                            {"fields", {{"Comment", "backup"},
                                                        {"Config", {{"asset", sha256Hex(backupBytes(slot))},
                                                                    {"size", kBackupBytes}}}}}}}}
                     .dump();
  return request;
}

// Builds the request for one step without sending it. The running number n gives the step as n % 7
// and the slot as n / 7 % 8: n = 13 is step 6, the backup, in slot 1, which uploads 256 KiB of
// 'b'.
httplib::Request stepRequest(int step, const std::string& name, const std::string& sharedFile, int n) {
  httplib::Request request;
  request.method = "POST";
  request.set_header("Content-Type", "application/json");
  switch (step) {
    case 0:
      request.path = "/v1/private/save";
      request.body = nlohmann::json{{"policy", "allKeys"},
                                    {"record", {{"recordType", "Honest"}, {"recordName", name},
                                                {"fields", {{"Comment", "save " + std::to_string(n)}, {"N", n}}}}}}
                         .dump();
      break;
    case 1:
      request.path = "/v1/private/fetch";
      request.body = nlohmann::json{{"recordName", name}}.dump();
      break;
    case 2:
      request.method = "GET";
      request.path = "/v1/public/assets/" + sharedFile + "?recordName=honest-file&key=Data";
      break;
    case 3:
      request.path = "/v1/public/query";
      request.body = R"({"recordType": "MainCodeTables", "shortTexts": true, "limit": 50,
                         "sortBy": {"key": "DownloadTimes", "ascending": false}})";
      break;
    case 4:
      request.method = "GET";
      request.path = "/v1/account";
      break;
    case 5:
      request.method = "GET";
      request.path = "/v1/public/assets/" + sharedFile + "?recordName=honest-file&key=Data";
      break;
    default: {
      // The same formula is used for the record that follows the upload; the two must stay equal,
      // or the record would name a different file.
      const int slot = n / kSteps % 8;
      request.method = "PUT";
      request.path = "/v1/private/assets/" + sha256Hex(backupBytes(slot));
      request.body = backupBytes(slot);
      request.set_header("Content-Type", "application/octet-stream");
      break;
    }
  }
  return request;
}

// One client of the user: a new connection a request, or one kept alive.
void honestClient(int port, const HonestUser& user, bool keepAlive, int serial, const ServerEpoch& server,
                  std::atomic<size_t>& nextToken, const std::atomic<bool>& stop, HonestResult& out, std::mutex& mu,
                  std::atomic<int>* countedSoFar) {
  std::unique_ptr<httplib::Client> http;
  std::string token;
  auto lastUse = Clock::now();
  for (int n = 0; !stop && n < 1000000; ++n) {
    // The counter is shared by the user's two clients, so with several tokens they draw from one
    // sequence rather than each walking the list alone.
    const std::string& next = user.tokens[nextToken++ % user.tokens.size()];
    // A connection idle for a second is not reused (the server drops it at 2 s).
    if (http && (!keepAlive || next != token || Clock::now() - lastUse > std::chrono::seconds(1))) http.reset();
    // The token is fixed when the client is made, so a change of token also means a new client and
    // a new connection.
    if (!http) {
      http = std::make_unique<httplib::Client>("127.0.0.1", port);
      // Binds the connection to the user's own loopback address, so that the server sees each user
      // as a separate source.
      http->set_interface(user.address);
      http->set_keep_alive(keepAlive);
      // Keeps small writes from being held back to be merged, which would show up as waiting time
      // in the figures.
      http->set_tcp_nodelay(true);
      http->set_connection_timeout(15);
      http->set_read_timeout(60);
      http->set_write_timeout(60);
      http->set_bearer_token_auth(next);
      token = next;
    }
    const int step = n % kSteps;
    // The name changes only once per cycle, so the fetch asks for the record saved just before it:
    // n = 7 and n = 8 both give slot 1. After 8 cycles the names repeat, which bounds the records
    // a client leaves behind.
    const std::string name = "honest-" + std::to_string(serial) + "-" + std::to_string(n / kSteps % 8);
    // Taken before sending and compared afterwards. A restart that begins and ends within one
    // request leaves the down flag false at both ends, and only the changed epoch reveals it.
    const int epoch = server.epoch;
    const bool wasDown = server.down;
    const auto start = Clock::now();
    bool headCame = false;
    auto send = [&](const httplib::Request& prepared) {
      // The handler goes onto a copy, so the prepared request can be sent a second time unchanged.
      httplib::Request request = prepared;
      headCame = false;
      // httplib calls this once the head of the answer has been read; returning true lets it go on
      // to the body. It is what tells an answer cut off midway from no answer at all.
      request.response_handler = [&headCame](const httplib::Response&) {
        headCame = true;
        return true;
      };
      return http->send(request);
    };
    auto sendOnce = [&](const httplib::Request& request) {
      // Must be read before sending, since afterwards the socket's state reflects this request and
      // no longer says whether the connection was an old one.
      const bool reused = http->is_socket_open();
      httplib::Result result = send(request);
      if (!result) {
        // A kept connection may have been closed by the server just as the request went out, which
        // says nothing about how it treats new requests. The same error on a fresh connection is
        // not retried and counts against the server.
        const bool lostOnReuse =
            reused && !headCame && (result.error() == httplib::Error::Read || result.error() == httplib::Error::Write);
        if (result.error() == httplib::Error::Connection || lostOnReuse) result = send(request);
      }
      return result;
    };
    httplib::Result result = sendOnce(stepRequest(step, name, user.sharedFile, n));
    // The second half of the backup replaces the first result, so the step counts once and is
    // answered only if both requests were. A refused upload ends the step with that refusal, and
    // the time covers whatever was sent, retries included.
    if (step == kBackupStep && result && result->status == 200) result = sendOnce(backupSave(name, n / kSteps % 8));
    const double took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    lastUse = Clock::now();
    const bool counted = !wasDown && !server.down && epoch == server.epoch;
    // A fetch of a record whose save was refused, or that another of the
    // user's accounts saved, is answered with 404.
    const bool answered = result && (result->status == 200 || (step == 1 && result->status == 404));
    {
      std::lock_guard lock(mu);
      if (counted) {
        if (countedSoFar) ++*countedSoFar;
        // An entry is created only when a request is counted, so its total is at least 1 and can
        // later be divided by. Adding the bool raises the first number by 1 or 0.
        auto& [ok, all] = out.steps[kStepNames[step]];
        ok += answered;
        ++all;
      }
      if (!counted) {
        ++out.uncounted;
      } else if (answered) {
        ++out.answered;
        out.millis.push_back(took);
      } else {
        ++out.refused;
        out.millis.push_back(took);
        // The key joins the step with the status, or with the transport error when there is none,
        // so equal failures add up under one text.
        ++out.failures[std::string(kStepNames[step]) + " " +
                       (result ? std::to_string(result->status)
                               : std::string(headCame ? "cut off (" : "no answer (") + httplib::to_string(result.error()) + ")")];
      }
    }
    // After a failed exchange the state of the connection is unknown, so the next request starts
    // on a new one.
    if (!result) http.reset();
    // At the end of each cycle the keep-alive client rests for 1.1 s, just over the one-second
    // limit above, so its next request has to open a new connection. It therefore goes through
    // both reuse and reconnection.
    std::this_thread::sleep_for(std::chrono::milliseconds(keepAlive && n % 7 == 6 ? 1100 : user.pauseMillis));
  }
}

}  // namespace

// Sorts a copy, as the method is const and the times are kept in order of arrival. The index is
// the fraction times the size, clamped to the last: with 10 times, 0.95 gives 9.5 and so index 9,
// the longest.
double HonestResult::percentile(double fraction) const {
  if (millis.empty()) return 0;
  std::vector<double> sorted = millis;
  std::sort(sorted.begin(), sorted.end());
  return sorted[std::min(sorted.size() - 1, static_cast<size_t>(fraction * static_cast<double>(sorted.size())))];
}

double HonestResult::longest() const { return millis.empty() ? 0 : *std::max_element(millis.begin(), millis.end()); }

std::string HonestResult::worstStep() const {
  std::string worst = "-";
  // Starting at 100 with a strict comparison means a fully answered step never replaces the "-",
  // and of two equally bad steps the first by name stays. A step answered 8 times out of 9 is
  // shown as 89 %.
  double least = 100;
  for (const auto& [name, counts] : steps) {
    const double share = 100.0 * counts.first / counts.second;
    if (share >= least) continue;
    least = share;
    char text[48];
    std::snprintf(text, sizeof text, "%s %.0f %%", name.c_str(), share);
    worst = text;
  }
  return worst;
}

std::string HonestResult::failureText() const {
  std::string text;
  for (const auto& [what, times] : failures) text += (text.empty() ? "" : ", ") + what + " x" + std::to_string(times);
  return text;
}

// A failure is printed and the run goes on. The id is computed from the bytes here, not taken from
// the server, so it is returned either way.
std::string prepareHonestFile(int port, const std::string& token) {
  const std::string bytes(1 << 20, 'h');
  const std::string id = sha256Hex(bytes);
  httplib::Client http = accountClient(port, token);
  auto put = http.Put("/v1/public/assets/" + id, bytes, "application/octet-stream");
  if (!put || put->status != 200) std::printf("  (the honest users' file was not stored)\n");
  const nlohmann::json save = {
      {"policy", "allKeys"},
      {"record", {{"recordType", "MainCodeTables"}, {"recordName", "honest-file"},
                  {"fields", {{"Name", "honest"}, {"Description", "说明"}, {"UploadUserName", "分享者"}, {"DownloadTimes", 0},
                              {"Data", {{"asset", id}, {"size", bytes.size()}}}}}}}};
  auto saved = http.Post("/v1/public/save", save.dump(), "application/json");
  if (!saved || saved->status != 200) std::printf("  (the honest users' file record was not saved)\n");
  return id;
}

HonestResult runHonestUser(int port, const HonestUser& user, const ServerEpoch& server, const std::atomic<bool>& stop,
                           std::atomic<int>* counted) {
  HonestResult result;
  std::mutex mu;
  std::atomic<size_t> nextToken{0};
  static std::atomic<int> serials{0};
  // Reserves two numbers per user: the first gets 2 and 3, the next 4 and 5. Record names contain
  // the number, so no two clients in this process write the same records.
  const int serial = serials += 2;
  std::thread fresh([&] { honestClient(port, user, false, serial, server, nextToken, stop, result, mu, counted); });
  std::thread kept([&] { honestClient(port, user, true, serial + 1, server, nextToken, stop, result, mu, counted); });
  // Both threads hold references to the locals above, so they must end before the result is
  // returned.
  fresh.join();
  kept.join();
  return result;
}

}  // namespace zanvo::bench
