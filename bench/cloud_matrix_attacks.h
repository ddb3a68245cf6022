// Attacks on zanvo-cloudd for the attack matrix that cloud_connection_attacks
// does not hold: each runs until `stop` on loopback, opens again what the
// server closes, and says what its connections got. Addresses are given
// whole, so that the matrix can put an honest user beside each.
//
// Thread-safety: each call runs its own threads and shares nothing.
#ifndef ZANVO_BENCH_CLOUD_MATRIX_ATTACKS_H_
#define ZANVO_BENCH_CLOUD_MATRIX_ATTACKS_H_

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace zanvo::bench {

// "127.0.1.<host>".
std::string crowdAddress(int host);

// For each account of `tokens` (the i-th from `addresses[i]`), `perAccount`
// saves announcing a 2 MiB body that send 1 MiB and a byte of it and then
// nothing.
std::string stalledBodies(int port, const std::vector<std::string>& tokens, const std::vector<std::string>& addresses,
                          int perAccount, const std::atomic<bool>& stop);

// Stores an 8 MiB file and a record `download` naming it in each account.
void prepareDownloads(int port, const std::vector<std::string>& tokens);
// For each account, `perAccount` downloads of its 8 MiB file on sockets
// with a small receive buffer, none of them read.
std::string unreadDownloads(int port, const std::vector<std::string>& tokens, const std::vector<std::string>& addresses,
                            int perAccount, const std::atomic<bool>& stop);

// `sockets` guessers from each of `addresses`, a random token on a new
// connection each time, as fast as answers come; with `forwardedFor`, each
// guess claims to come from there (X-Forwarded-For).
std::string guessers(int port, const std::vector<std::string>& addresses, int sockets, const std::atomic<bool>& stop,
                     const std::string& forwardedFor = "");

// Shares an 8 MiB public file (record `light-large`) through `token`.
void prepareLargePublicFile(int port, const std::string& token);
// Downloads of it read at 34 KB/s (just over the server's least pace),
// `downloads[i]` at once for the i-th account, each again as it ends, for
// `seconds` or until `stop`.
std::string pacedReaders(int port, const std::vector<std::string>& tokens, const std::vector<std::string>& addresses,
                         const std::vector<int>& downloads, int seconds, const std::atomic<bool>& stop);

// From `address`: `clients` sending saves of 2 MiB wide bodies
// (`[{},{},...]`) and as many sending saves announcing 16 MiB, whole,
// each reading the status.
std::string oversizedAndWide(int port, const std::string& token, const std::string& address, int clients,
                             const std::atomic<bool>& stop);

// From `address`: `heads` connections sending part of a head that names a
// different X-Forwarded-For each, then nothing; beside them 16 guessers
// claiming to come from `victim`.
std::string forgedForwardedFor(int port, const std::string& address, int heads, const std::string& victim,
                               const std::atomic<bool>& stop);

// Kept-alive crowds of several accounts at once, `addressesEach` addresses
// of their own for each account (127.0.3.x, the first address of the first
// account `firstAddress` when one is given), `perAddress` connections at
// each, asking again `pauseMillis` after each answer.
std::string keptAliveAccounts(int port, const std::vector<std::string>& tokens, int addressesEach, int perAddress,
                              int pauseMillis, const std::string& firstAddress, const std::atomic<bool>& stop);

}  // namespace zanvo::bench

#endif  // ZANVO_BENCH_CLOUD_MATRIX_ATTACKS_H_
