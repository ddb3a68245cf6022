// SharedBudget: bytes that the requests of all accounts draw on together
// (JSON bodies and their trees, answers waiting for slow readers, uploads on
// their way to disk). Nothing is taken beyond `limit` all together, and no
// account takes more than `share` of it, so that one account cannot leave
// the others nothing. Requests take bytes as they come to need them and give
// them back when done; a request that cannot take what it needs is refused.
//
// BudgetCharge holds what one request took and gives it back when it ends.
//
// Thread-safety: SharedBudget may be used from any thread; a BudgetCharge
// by one thread at a time.
#ifndef ZANVO_CLOUD_SERVER_SHARED_BUDGET_H_
#define ZANVO_CLOUD_SERVER_SHARED_BUDGET_H_

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace zanvo {

class SharedBudget {
 public:
  SharedBudget(int64_t limit, int64_t share) : limit_(limit), share_(share) {}

  // Takes `bytes` for `account`; false, and nothing taken, when that would
  // pass the limit or the account's share.
  bool take(const std::string& account, int64_t bytes);
  void give(const std::string& account, int64_t bytes);

  int64_t limit() const { return limit_; }
  int64_t share() const { return share_; }
  int64_t used() const;
  int64_t usedBy(const std::string& account) const;

 private:
  const int64_t limit_;
  const int64_t share_;
  mutable std::mutex mu_;
  int64_t used_ = 0;
  std::unordered_map<std::string, int64_t> accounts_;
};

class BudgetCharge {
 public:
  BudgetCharge() = default;
  BudgetCharge(SharedBudget& budget, std::string account) : budget_(&budget), account_(std::move(account)) {}
  BudgetCharge(BudgetCharge&& other) noexcept { *this = std::move(other); }
  BudgetCharge& operator=(BudgetCharge&& other) noexcept;
  ~BudgetCharge() { release(); }

  // Raises the charge to `bytes` (never lowers it); false when the budget
  // cannot give the difference, and the charge stays as it was.
  bool growTo(int64_t bytes);
  // Lowers the charge to `bytes` (never raises it).
  void shrinkTo(int64_t bytes);
  void release() { shrinkTo(0); }
  int64_t bytes() const { return bytes_; }

 private:
  SharedBudget* budget_ = nullptr;
  std::string account_;
  int64_t bytes_ = 0;
};

}  // namespace zanvo

#endif  // ZANVO_CLOUD_SERVER_SHARED_BUDGET_H_
