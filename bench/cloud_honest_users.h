// Honest users of zanvo-cloudd for the attack matrix: each does what the
// settings program does, from one loopback address, while an attack runs,
// and counts how many of its requests were answered (200) and how long they
// took.
//
// A user runs two clients: one opens a new connection for each request,
// one keeps its connection alive and drops it after a second idle, as the
// settings program's client does. Both go round the same steps: save a
// small record, fetch it, download a 1 MiB shared file, list the exchange,
// ask for the account, download the file again, back up 256 KiB (an
// upload and the save that names it). Each request is sent once more only where the settings
// program sends it again: when the connection could not be made, or when
// a reused connection ended before any byte of the answer. A refusal
// (503, 429) counts as not answered; a fetch's 404 (its save was refused,
// or another of the user's accounts made it) as answered. Waits are
// generous (60 s an answer); the matrix bounds the time only far above
// what any machine's load explains.
//
// Thread-safety: run() from one thread; it runs its own threads.
#ifndef ZANVO_BENCH_CLOUD_HONEST_USERS_H_
#define ZANVO_BENCH_CLOUD_HONEST_USERS_H_

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zanvo::bench {

// What one honest user's requests got.
struct HonestResult {
  int answered = 0;
  int refused = 0;  // any answer but 200, or none
  int uncounted = 0;  // sent while the server was restarted on purpose
  std::map<std::string, int> failures;  // "save 503", "fetch no answer (Read)", ...
  std::vector<double> millis;  // every counted request
  std::map<std::string, std::pair<int, int>> steps;  // answered and counted, by step

  // The step answered least, as "download 89 %"; "-" when all were.
  std::string worstStep() const;

  int counted() const { return answered + refused; }
  double share() const { return counted() ? 100.0 * answered / counted() : 0.0; }
  double p50() const { return percentile(0.50); }
  double p95() const { return percentile(0.95); }
  double percentile(double fraction) const;
  double longest() const;
  std::string failureText() const;
};

// The server's state as the matrix restarts it: a request that begins or
// ends in another epoch, or while `down`, is not counted.
struct ServerEpoch {
  std::atomic<int> epoch{0};
  std::atomic<bool> down{false};
};

struct HonestUser {
  std::string address;  // loopback address its connections come from
  // Its account's token; with several, each request takes the next (a user
  // the server has not seen lately, every time).
  std::vector<std::string> tokens;
  std::string sharedFile;  // the id of the 1 MiB public file, record "honest-file"
  int pauseMillis = 50;    // between requests
};

// Makes the shared 1 MiB file `honest-file` through `token` (any account);
// its id.
std::string prepareHonestFile(int port, const std::string& token);

// Runs `user` until `stop`; what it got. `counted`, when given, follows
// how many of its requests counted so far.
HonestResult runHonestUser(int port, const HonestUser& user, const ServerEpoch& server, const std::atomic<bool>& stop,
                           std::atomic<int>* counted = nullptr);

}  // namespace zanvo::bench

#endif  // ZANVO_BENCH_CLOUD_HONEST_USERS_H_
