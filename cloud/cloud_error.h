// CloudError and CloudResult: how every operation of the cloud record store
// reports failure. An error is a code that callers branch on and a message
// for people; a message never holds a token or other secret.
//
// Thread-safety: plain values.
#ifndef ZANVO_CLOUD_CLOUD_ERROR_H_
#define ZANVO_CLOUD_CLOUD_ERROR_H_

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace zanvo {

class CloudRecord;

enum class CloudErrorCode {
  NotFound,             // no such record (or not the caller's private record)
  ServerRecordChanged,  // an if-unchanged save lost: serverRecord holds the stored copy
  PermissionDenied,     // the caller may read the record but not change or delete it
  ContentRefused,       // a new public record holds a forbidden word
  InvalidArguments,     // a malformed request: names, types, values, limit, cursor
  AssetTooLarge,        // an asset above the size cap; nothing was stored
  LimitExceeded,        // a record or request above its size limit
  RequestTooLarge,      // a 413 not from the server: a proxy in front refused a request of that size
  AssetUnavailable,     // an asset file that cannot be read or does not match its id
  NotAuthenticated,     // no account, or the server refused the token
  NetworkFailure,       // the server could not be reached (itself, or by the proxy in front) or the exchange broke off
  TransferTooSlow,      // the server is up but ended a transfer that went slower than it takes
  ServiceUnavailable,   // the server is up but its database is not
  StoreDamaged,         // the embedded store's database file is damaged (setAsideDamagedStore)
  DiskFull,             // this computer's disk (or the user's quota) has no room: nothing was written
  Internal,             // anything else; the message says what
};

// The code's name as it appears in the protocol ("notFound", ...).
std::string_view cloudErrorCodeName(CloudErrorCode code);
std::optional<CloudErrorCode> cloudErrorCodeFromName(std::string_view name);

struct CloudError {
  CloudErrorCode code = CloudErrorCode::Internal;
  std::string message;
  // ServerRecordChanged only: the record as stored now.
  std::shared_ptr<const CloudRecord> serverRecord;
  // NetworkFailure only: a proxy in front answered (502, 504, or a 503 that
  // is not the server's) that it cannot reach the server behind it.
  bool behindProxy = false;
  // The request went out whole but its answer never came (a proxy gave up
  // waiting for the server, 504; the connection broke or timed out while
  // the answer was awaited): the server may have done it all the same.
  bool outcomeUnknown = false;

  CloudError() = default;
  CloudError(CloudErrorCode c, std::string m) : code(c), message(std::move(m)) {}

  // "notFound: no record named X" and so on.
  std::string describe() const;
};

// A failed write's error: DiskFull when `error` (an errno) says the disk or
// the quota is full, else `otherwise`.
CloudErrorCode writeErrorCode(int error, CloudErrorCode otherwise);

// A value or an error, never both.
template <typename T>
class CloudResult {
 public:
  CloudResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  CloudResult(CloudError error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // Throws std::logic_error when there is no value.
  T& value() & { check(); return std::get<0>(state_); }
  const T& value() const& { check(); return std::get<0>(state_); }
  T&& value() && { check(); return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  // Throws std::logic_error when there is no error.
  const CloudError& error() const {
    if (ok()) throw std::logic_error("CloudResult holds a value");
    return std::get<1>(state_);
  }

 private:
  void check() const {
    if (!ok()) throw std::logic_error("CloudResult holds an error: " + std::get<1>(state_).describe());
  }
  std::variant<T, CloudError> state_;
};

template <>
class CloudResult<void> {
 public:
  CloudResult() = default;
  CloudResult(CloudError error) : error_(std::move(error)) {}

  bool ok() const { return !error_; }
  explicit operator bool() const { return ok(); }
  const CloudError& error() const {
    if (ok()) throw std::logic_error("CloudResult holds no error");
    return *error_;
  }

 private:
  std::optional<CloudError> error_;
};

using CloudStatus = CloudResult<void>;

}  // namespace zanvo

#endif  // ZANVO_CLOUD_CLOUD_ERROR_H_
