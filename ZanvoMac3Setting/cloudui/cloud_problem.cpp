#include "ZanvoMac3Setting/cloudui/cloud_problem.h"

namespace zanvo::setting {
namespace {

namespace text = cloud_texts;

QString lines(const char* cause, const char* wayOn) {
  if (!*wayOn) return QString::fromUtf8(cause);
  return QString::fromUtf8(cause) + u'\n' + QString::fromUtf8(wayOn);
}

}  // namespace

QString cloudProblemText(const CloudError& error) {
  if (error.outcomeUnknown) return lines(error.behindProxy ? text::kNoAnswerBehindProxy : text::kNoAnswer, text::kLookLater);
  switch (error.code) {
    case CloudErrorCode::DiskFull:
      return lines(text::kDiskFull, text::kFreeSpace);
    case CloudErrorCode::NetworkFailure:
      return lines(error.behindProxy ? text::kUnreachableBehindProxy : text::kUnreachable, text::kCheckServer);
    case CloudErrorCode::TransferTooSlow:
      return lines(text::kTooSlow, text::kRetryFaster);
    case CloudErrorCode::ServiceUnavailable:
      return lines("云端服务器暂时无法处理请求（它正忙，或者它的数据库没有响应）。", "请稍后再试。");
    case CloudErrorCode::NotAuthenticated:
      return lines("云端服务器不接受这台电脑的云端账户。", "请检查云端账户文件，或请服务器的管理员重新发放账户。");
    case CloudErrorCode::StoreDamaged:
      return lines("这台电脑上的云端存储文件已损坏。", "请在“备份恢复”页面新建云端存储。");
    case CloudErrorCode::LimitExceeded:
      return lines("你的账户在云端的空间或条目数已到上限。", "删除一些不再需要的分享或备份后再试。");
    case CloudErrorCode::RequestTooLarge:
      return lines(text::kRequestTooLarge, text::kTellAdministrator);
    case CloudErrorCode::AssetTooLarge:
      return lines("文件超过了云端接受的大小上限。", "请换一个小一些的文件。");
    case CloudErrorCode::PermissionDenied:
      return lines("云端拒绝了这次操作：只有分享者本人和管理员可以修改或删除这个条目。", "");
    case CloudErrorCode::NotFound:
      return lines("云端找不到这个条目，它可能已被删除。", "");
    case CloudErrorCode::AssetUnavailable:
      return lines("要传送的文件无法读取，或者传送中损坏了。", "请再试一次。") + QStringLiteral("\n详细信息：") +
             QString::fromStdString(error.message);
    default:
      break;
  }
  return lines("云端出了意外的错误。", "请稍后再试。") + QStringLiteral("\n详细信息：") +
         QString::fromStdString(error.describe());
}

bool worthRetrying(const CloudError& error) {
  switch (error.code) {
    case CloudErrorCode::DiskFull:
    case CloudErrorCode::NetworkFailure:
    case CloudErrorCode::TransferTooSlow:
    case CloudErrorCode::ServiceUnavailable:
    case CloudErrorCode::AssetUnavailable:
    case CloudErrorCode::Internal:
      return true;
    default:
      return false;
  }
}

}  // namespace zanvo::setting
