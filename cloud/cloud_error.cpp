#include "cloud/cloud_error.h"

#include <array>
#include <cerrno>
#include <utility>

namespace zanvo {

namespace {

constexpr std::array<std::pair<CloudErrorCode, std::string_view>, 16> kNames = {{
    {CloudErrorCode::NotFound, "notFound"},
    {CloudErrorCode::ServerRecordChanged, "serverRecordChanged"},
    {CloudErrorCode::PermissionDenied, "permissionDenied"},
    {CloudErrorCode::ContentRefused, "contentRefused"},
    {CloudErrorCode::InvalidArguments, "invalidArguments"},
    {CloudErrorCode::AssetTooLarge, "assetTooLarge"},
    {CloudErrorCode::LimitExceeded, "limitExceeded"},
    {CloudErrorCode::RequestTooLarge, "requestTooLarge"},
    {CloudErrorCode::AssetUnavailable, "assetUnavailable"},
    {CloudErrorCode::NotAuthenticated, "notAuthenticated"},
    {CloudErrorCode::NetworkFailure, "networkFailure"},
    {CloudErrorCode::TransferTooSlow, "transferTooSlow"},
    {CloudErrorCode::ServiceUnavailable, "serviceUnavailable"},
    {CloudErrorCode::StoreDamaged, "storeDamaged"},
    {CloudErrorCode::DiskFull, "diskFull"},
    {CloudErrorCode::Internal, "internal"},
}};

}  // namespace

std::string_view cloudErrorCodeName(CloudErrorCode code) {
  for (const auto& [c, name] : kNames)
    if (c == code) return name;
  return "internal";
}

std::optional<CloudErrorCode> cloudErrorCodeFromName(std::string_view name) {
  for (const auto& [c, n] : kNames)
    if (n == name) return c;
  return std::nullopt;
}

CloudErrorCode writeErrorCode(int error, CloudErrorCode otherwise) {
  return error == ENOSPC || error == EDQUOT ? CloudErrorCode::DiskFull : otherwise;
}

std::string CloudError::describe() const {
  std::string text(cloudErrorCodeName(code));
  if (!message.empty()) text += ": " + message;
  return text;
}

}  // namespace zanvo
