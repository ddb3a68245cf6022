// What went wrong with the cloud, in the user's words: the cause and what to
// do about it (free some space, check the server, try again). No path, no
// protocol word; a failure without a plain cause keeps the store's own words
// after "详细信息：" for whoever looks into it.
//
// Thread-safety: plain functions; any thread.
#ifndef ZANVO_ZANVOMAC3SETTING_CLOUDUI_CLOUD_PROBLEM_H_
#define ZANVO_ZANVOMAC3SETTING_CLOUDUI_CLOUD_PROBLEM_H_

#include <QString>

#include "cloud/cloud_error.h"

namespace zanvo::setting {

namespace cloud_texts {
inline constexpr const char* kRetry = "重试";
inline constexpr const char* kDiskFull = "这台电脑的磁盘空间已满，无法写入。";
inline constexpr const char* kFreeSpace = "请删除一些不需要的文件，腾出磁盘空间后再试。";
inline constexpr const char* kUnreachable = "无法连接云端服务器。";
inline constexpr const char* kUnreachableBehindProxy = "无法连接云端服务器：它前面的代理连不上它。";
// A request that went out whole and got no answer.
inline constexpr const char* kNoAnswerBehindProxy =
    "云端服务器没有及时回答：它前面的代理等得太久，放弃了等待。请求已经送到，服务器可能已经完成了它。";
inline constexpr const char* kNoAnswer = "请求已经送出，但在等待云端服务器回答时连接中断了。服务器可能已经完成了它。";
inline constexpr const char* kLookLater = "请稍后看看它是否已经完成，再决定是否重试。";
inline constexpr const char* kCheckServer = "服务器可能已停止运行，或者网络不通。请检查网络和服务器，然后再试。";
inline constexpr const char* kTooSlow = "网络太慢，云端服务器中断了这次传送。";
inline constexpr const char* kRetryFaster = "请在网络较快时点“重试”。";
// A size limit of the server's set-up (a proxy in front), not the account's.
inline constexpr const char* kRequestTooLarge = "云端服务器（或它前面的代理）拒绝了这么大的请求，这与你账户的空间无关。";
inline constexpr const char* kTellAdministrator = "请告诉服务器的管理员：它接受的请求大小上限太小了。";
}  // namespace cloud_texts

// The cause, then on a line of its own what the user can do.
QString cloudProblemText(const CloudError& error);

// Whether the same step may work when tried again later (a full disk, a
// server that was away or busy), so that a "重试" button makes sense.
bool worthRetrying(const CloudError& error);

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_CLOUDUI_CLOUD_PROBLEM_H_
