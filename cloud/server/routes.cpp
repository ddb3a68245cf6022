/*
 * Turns a request already read into store calls and a Reply. The caller runs authenticate first
 * and goes on only when its status is 0, then passes the account it filled in to serveRoute, which
 * picks the work by the route targetOf found. JSON bodies are decoded before the store is asked,
 * and the first step that fails ends the request with its error as the answer.
 */
#include "cloud/server/routes.h"

#include <nlohmann/json.hpp>

#include "cloud/cloud_protocol.h"
#include "cloud/cloud_rules.h"

namespace zanvo {

Reply jsonReply(std::string body) { return Reply{200, std::move(body), std::nullopt, false}; }

// A status of 0 means none was given, so the error's code decides.
Reply errorReply(const CloudError& error, int status) {
  return Reply{status ? status : httpStatusOf(error.code), encodeError(error), std::nullopt, false};
}

Reply busyReply() {
  Reply reply = errorReply(CloudError(CloudErrorCode::ServiceUnavailable, "the server is busy; try again"), 503);
  reply.retryAfter = 1;
  return reply;
}

// `caller` is written only on success. The status 0 is a signal to go on, not an HTTP status to
// send.
Reply authenticate(PgCloudStore& store, const std::string& tokenHash, std::string& caller) {
  auto user = store.authenticate(tokenHash);
  if (!user) return errorReply(user.error());
  caller = std::move(*user);
  return Reply{0, {}, std::nullopt, false};
}

// `body` matters only to the JSON operations and `uploadPath` only to an upload; `room` goes to
// query and fetch alone.
Reply serveRoute(PgCloudStore& store, const Target& target, const std::string& caller, const std::string& body,
                 const std::string& uploadPath, const std::function<bool(int64_t)>& room) {
  switch (target.route) {
    case Route::Account: {
      const CloudRules& rules = store.rules();
      return jsonReply(encodeAccountInfo(CloudAccountInfo{caller, rules.moderatorIds, rules.maxAssetBytes}));
    }
    case Route::Json: {
      const CloudScope scope = target.scope;
      const std::string& operation = target.operation;
      if (operation == "save") {
        auto input = decodeSaveRequest(body);
        if (!input) return errorReply(input.error());
        auto saved = store.save(scope, caller, *input);
        if (!saved) return errorReply(saved.error());
        return jsonReply(encodeSaved(*saved));
      }
      if (operation == "query") {
        auto query = decodeQueryRequest(body);
        if (!query) return errorReply(query.error());
        auto page = store.query(scope, caller, *query, room);
        if (!page) return errorReply(page.error());
        return jsonReply(encodeQueryPage(*page));
      }
      // Fetch and delete both take a body that names one record, so it is decoded once for the
      // two.
      auto name = decodeNameRequest(body);
      if (!name) return errorReply(name.error());
      if (operation == "fetch") {
        auto record = store.fetch(scope, caller, *name, room);
        if (!record) return errorReply(record.error());
        return jsonReply(encodeRecordAnswer(*record));
      }
      // Reached by elimination: targetOf gives Route::Json only to save, fetch, query and delete.
      // An operation added there needs its own branch above, or it would end up removing a record.
      auto status = store.remove(scope, caller, *name);
      if (!status) return errorReply(status.error());
      return jsonReply("{}");
    }
    case Route::AssetUpload: {
      auto size = store.putAsset(caller, target.operation, uploadPath);
      if (!size) return errorReply(size.error());
      return jsonReply(nlohmann::json{{"asset", target.operation}, {"size", *size}}.dump());
    }
    case Route::AssetDownload: {
      // A value that is absent or badly encoded reaches the checks below as an empty string.
      const std::string name = queryValue(target.query, "recordName").value_or("");
      const std::string key = queryValue(target.query, "key").value_or("");
      if (auto status = checkRecordName(name); !status) return errorReply(status.error());
      if (auto status = checkFieldKey(key); !status) return errorReply(status.error());
      if (auto zone = queryValue(target.query, "zone"))
        if (auto status = checkZone(*zone); !status) return errorReply(status.error());
      auto source = store.openAsset(target.scope, caller, name, key, target.operation);
      if (!source) return errorReply(source.error());
      // The source moves into the reply and the body stays empty, since the bytes are sent from
      // the source later.
      return Reply{200, {}, std::move(*source), false};
    }
    case Route::Unknown:
      break;
  }
  return errorReply(CloudError(CloudErrorCode::NotFound, "no such route"));
}

}  // namespace zanvo
