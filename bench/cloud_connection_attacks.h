// Attacks on zanvo-cloudd's connection slots, for cloud_attack_bench: each
// runs until `stop` on loopback and says what its connections got.
//
// Thread-safety: each call runs its own threads and shares nothing.
#ifndef ZANVO_BENCH_CLOUD_CONNECTION_ATTACKS_H_
#define ZANVO_BENCH_CLOUD_CONNECTION_ATTACKS_H_

#include <atomic>
#include <string>
#include <vector>

namespace zanvo::bench {

// `perAddress` connections from each of `addresses` loopback addresses
// (`network` followed by `firstHost`, `firstHost` + 1, ...; the first
// `firstAddress` instead when one is given), spread
// over the accounts of `tokens`, each asking for GET /v1/account again
// `pauseMillis` after its answer (1.5 s: never idle for the server's 2 s),
// and connecting again at once when the server closes it.
std::string keptAlive(int port, const std::vector<std::string>& tokens, int addresses, int perAddress,
                      const std::atomic<bool>& stop, const std::string& firstAddress = "", int pauseMillis = 1500,
                      const std::string& network = "127.0.2.", int firstHost = 1);

// `count` connections from `source`, each sending a byte of its head a
// second and never ending it, connecting again when the server closes it.
std::string slowHeads(int port, const std::string& source, int count, const std::atomic<bool>& stop);

// `count` connections from `source`, each a save of `token`'s announcing
// 100,000 bytes and sending a byte of its body a second, connecting again
// when it is answered or closed.
std::string heldBodies(int port, const std::string& source, const std::string& token, int count,
                       const std::atomic<bool>& stop);

}  // namespace zanvo::bench

#endif  // ZANVO_BENCH_CLOUD_CONNECTION_ATTACKS_H_
