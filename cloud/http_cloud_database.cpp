/*
 * Runs the operations of a cloud database as jobs on a worker pool, talking HTTP to one server and
 * keeping downloaded assets in a local cache folder. Each public method packs its arguments into a
 * job through Impl::run, which hands the result to the callback on the worker's thread. A save
 * uploads its files first and then posts the record that names them; a fetch reads the record
 * first and then downloads its files. Workers have their own HTTP client, and share the account
 * info and the cache folder. open must fill the per-worker slots before jobs run.
 */
#include "cloud/http_cloud_database.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

#include "base/mutex.h"
#include "cloud/asset_folder.h"
#include "cloud/cloud_protocol.h"
#include "cloud/cloud_rules.h"
#include "cloud/crypto.h"
#include "cloud/worker_pool.h"

namespace zanvo {

namespace fs = std::filesystem;

namespace {

// Upper bound for one read from a file being uploaded, and so for the buffer the upload holds.
constexpr size_t kChunk = 256 * 1024;
// How often, and after how long a wait at most, a request the server was
// too busy for is sent again.
constexpr int kBusyRetries = 3;
// In seconds. With three retries, the busy waits of one request add up to 15 seconds at most,
// during which its worker does nothing else.
constexpr int kLongestRetryWait = 5;

using FileHash = AssetFolder::FileId;

// Splits "https://host:port/prefix" into the origin and the path prefix.
bool splitUrl(const std::string& url, std::string& origin, std::string& prefix) {
  const auto scheme = url.find("://");
  if (scheme == std::string::npos) return false;
  const std::string name = url.substr(0, scheme);
  if (name != "http" && name != "https") return false;
  // The search starts behind "://", so that its slashes are not taken for the start of the path.
  // Without a path, npos makes the origin the whole URL.
  const auto slash = url.find('/', scheme + 3);
  origin = url.substr(0, slash);
  prefix = slash == std::string::npos ? "" : url.substr(slash);
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  return origin.size() > scheme + 3;
}

// Reports a fraction of `total` bytes, rising and below 1 until the end.
class ByteProgress {
 public:
  ByteProgress(const CloudDatabase::Progress& progress, int64_t total) : progress_(progress), total_(total) {}
  void add(int64_t bytes) {
    done_ += bytes;
    report();
  }
  // Sets the absolute count, which lets a transfer that is sent again fall back to its start.
  // report() then stays silent until the count passes the last fraction it gave.
  void set(int64_t bytes) {
    done_ = bytes;
    report();
  }
  int64_t done() const { return done_; }

 private:
  void report() {
    if (!progress_ || total_ <= 0) return;
    // Capped at 0.99, since bytes moved do not mean the operation is done; save and fetchOnce
    // report 1.0 themselves at the end. With 200 bytes in total, 50 done gives 0.25, and 51 done
    // gives 0.255, which is too small a step to report.
    const double fraction = std::min(0.99, double(done_) / double(total_));
    // Every whole percent at most, so a big file does not flood the caller.
    if (fraction - last_ >= 0.01 || last_ < 0) {
      last_ = fraction;
      progress_(fraction);
    }
  }
  // A reference, so the callback must outlive this object. It does, as the job that runs the
  // operation owns it.
  const CloudDatabase::Progress& progress_;
  int64_t total_;
  int64_t done_ = 0;
  double last_ = -1;
};

}  // namespace

struct HttpCloudDatabase::Impl {
  // Must stay declared before `cache`: members are initialized in this order, and the constructor
  // reads cacheFolder from this one after moving the argument into it.
  Options options;
  std::string origin;
  std::string prefix;
  AssetFolder cache;
  // One slot per worker, as in `lastUse`, indexed by the worker's number. A slot is used by its
  // own worker, so neither vector needs a lock, but neither may be resized once jobs run.
  std::vector<std::unique_ptr<httplib::Client>> clients;
  std::vector<std::chrono::steady_clock::time_point> lastUse;
  Mutex infoMu;
  // Empty until the first successful request, then kept for the life of the database, so changed
  // limits on the server are not seen here.
  std::optional<CloudAccountInfo> info GUARDED_BY(infoMu);
  Mutex cacheMu;  // one trim of the cache folder at a time
  std::unique_ptr<WorkerPool> pool;  // last: its threads stop first

  Impl(Options o, std::string originUrl, std::string pathPrefix)
      : options(std::move(o)), origin(std::move(originUrl)), prefix(std::move(pathPrefix)),
        cache(options.cacheFolder, false) {}

  // With the prefix "/api" and the tail "save" this gives "/api/v1/", the name of the scope, then
  // "/save". Requests for the account build their path without a scope.
  std::string path(std::string_view tail) const {
    return prefix + "/v1/" + std::string(scopeName(options.scope)) + "/" + std::string(tail);
  }

  httplib::Client& client(int worker) {
    auto& client = clients[static_cast<size_t>(worker)];
    // The server drops a connection idle for 2 s; one that the server is
    // dropping just as a request goes out loses that request. Connections
    // idle for a second are not reused.
    const auto now = std::chrono::steady_clock::now();
    // Holds the time of the previous call of client(), not the end of its request. After a
    // transfer longer than a second the next request therefore opens a new connection.
    auto& last = lastUse[static_cast<size_t>(worker)];
    if (client && now - last > std::chrono::seconds(1)) client->stop();
    last = now;
    // Built on the worker's first request and kept, so that later requests can reuse its
    // connection. The timeouts are in seconds.
    if (!client) {
      client = std::make_unique<httplib::Client>(origin);
      client->set_bearer_token_auth(options.account.token);
      client->set_keep_alive(true);
      client->set_tcp_nodelay(true);
      client->set_connection_timeout(10);
      client->set_read_timeout(120);
      client->set_write_timeout(120);
      if (!options.account.caFile.empty()) client->set_ca_cert_path(options.account.caFile);
    }
    return *client;
  }

  CloudError transportError(httplib::Error error) const {
    return CloudError(CloudErrorCode::NetworkFailure, "cannot talk to " + origin + ": " + httplib::to_string(error));
  }

  // A transfer that broke off once its bytes moved, from a server that
  // still answers: the server ended it, for the link went slower than the
  // server takes. A server that does not answer is away.
  CloudError brokenOff(httplib::Error error) const {
    // A fresh client, so that the broken connection has no part in the check. Whatever status
    // comes back counts as an answer, even a refusal for the token it does not send.
    httplib::Client probe(origin);
    probe.set_connection_timeout(5);
    probe.set_read_timeout(5);
    if (!options.account.caFile.empty()) probe.set_ca_cert_path(options.account.caFile);
    if (!probe.Get(prefix + "/v1/account")) return transportError(error);
    return CloudError(CloudErrorCode::TransferTooSlow,
                      origin + " ended the transfer: the link is slower than the server takes (" +
                          httplib::to_string(error) + ")");
  }

  // Sends once more when the connection could not even be made; when a
  // kept-alive connection ended before any byte of the answer came (a
  // server closes an idle connection, and it may do so just as the request
  // leaves: it never read it), as browsers do; or, for a request that may
  // be repeated, when the exchange broke off. `answered` tells whether the
  // answer's head came. A server too busy to take a request refuses it
  // before any work with Retry-After: it is sent again after that wait, a
  // few times.
  template <typename Send>
  httplib::Result send(httplib::Client& http, Send send, bool repeatable = false, const bool* answered = nullptr) {
    // Up to four rounds: the first and three busy retries. Within a round a lost request is sent
    // once more at most, and the busy check then looks at the second result.
    for (int attempt = 0;; ++attempt) {
      // Has to be asked before sending, because the request itself opens or closes the socket.
      const bool reused = http.is_socket_open();
      httplib::Result result = send();
      const bool lostOnReuse = reused && answered && !*answered &&
                               (result.error() == httplib::Error::Read || result.error() == httplib::Error::Write);
      if (!result && (result.error() == httplib::Error::Connection || repeatable || lostOnReuse)) result = send();
      if (!result || (result->status != 503 && result->status != 429) || attempt >= kBusyRetries) return result;
      const std::string wait = result->get_header_value("Retry-After");
      // Takes one or two digits and nothing else, so stoi cannot fail: "3" waits 3 seconds and
      // "30" is cut to 5. For "120", a date or no header at all the busy answer goes back to the
      // caller.
      if (wait.empty() || wait.size() > 2 || wait.find_first_not_of("0123456789") != std::string::npos) return result;
      std::this_thread::sleep_for(std::chrono::seconds(std::min(std::stoi(wait), kLongestRetryWait)));
    }
  }

  CloudResult<std::string> answer(const httplib::Result& result) const {
    if (!result) return transportError(result.error());
    // 200 is the one status taken as success; other 2xx answers are decoded as errors too.
    if (result->status != 200) return decodeError(result->status, result->body);
    return result->body;
  }

  // Leave `repeatable` false for requests that change something. A second copy could be applied
  // twice, or fail because the first one had already been applied.
  CloudResult<std::string> post(int worker, const std::string& target, const std::string& body,
                                bool repeatable = false) {
    auto& http = client(worker);
    bool answered = false;
    auto post = [&] {
      // Reset for each try, or a head received in an earlier round would hide a connection lost in
      // this one.
      answered = false;
      httplib::Request request;
      request.method = "POST";
      request.path = target;
      request.body = body;
      request.set_header("Content-Type", "application/json");
      // Runs when the head of the answer arrives, before its body, which is how send() can tell a
      // request that got no answer from one cut off in the middle.
      request.response_handler = [&answered](const httplib::Response&) {
        answered = true;
        return true;
      };
      return http.send(request);
    };
    const httplib::Result result = send(http, post, repeatable, &answered);
    auto got = answer(result);
    // A read that failed came after the whole request went out.
    if (!result && result.error() == httplib::Error::Read) {
      CloudError unknown = got.error();
      // The server may or may not have carried out the request, so the caller must not take this
      // error as proof that nothing changed.
      unknown.outcomeUnknown = true;
      return unknown;
    }
    return got;
  }

  CloudResult<CloudAccountInfo> accountInfo(int worker) {
    {
      // The lock is not held during the request, so that a slow server does not block workers that
      // could use a stored value. Two workers may both find it empty and ask; the later answer is
      // then kept.
      MutexLock lock(infoMu);
      if (info) return *info;
    }
    auto& http = client(worker);
    auto body = answer(send(http, [&] { return http.Get(prefix + "/v1/account"); }, true));
    if (!body) return body.error();
    auto decoded = decodeAccountInfo(*body);
    if (!decoded) return decoded.error();
    MutexLock lock(infoMu);
    info = *decoded;
    return *decoded;
  }

  CloudStatus upload(int worker, const std::string& file, const FileHash& hash, ByteProgress& progress) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return CloudError(CloudErrorCode::AssetUnavailable, "cannot read " + file + ": " + std::strerror(errno));
    // Bytes of the files sent before this one. If they came to 100, a read of 25 bytes at offset
    // 50 sets the progress to 175.
    const int64_t before = progress.done();
    bool readFailed = false;
    auto provider = [&](size_t offset, size_t length, httplib::DataSink& sink) {
      std::string buffer(std::min(length, kChunk), '\0');
      // Reads at the offset the HTTP client asks for rather than at a file position, so a repeated
      // request starts again at the beginning without a seek.
      ssize_t n = ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(offset));
      // Zero counts as a failure as well: the file has become shorter than when it was hashed, and
      // the announced length can no longer be met.
      if (n <= 0) {
        readFailed = true;
        return false;
      }
      if (!sink.write(buffer.data(), static_cast<size_t>(n))) return false;
      progress.set(before + static_cast<int64_t>(offset) + n);
      return true;
    };
    auto& http = client(worker);
    // Sending an asset again stores nothing new.
    auto result = send(
        http,
        [&] {
          return http.Put(path("assets/" + hash.id), static_cast<size_t>(hash.size), provider,
                          "application/octet-stream");
        },
        true);
    ::close(fd);
    // Checked before the HTTP result, since a failed read also cancels the request and would
    // otherwise look like a network error.
    if (readFailed) return CloudError(CloudErrorCode::AssetUnavailable, "cannot read " + file + " while sending it");
    if (!result && progress.done() > before) return brokenOff(result.error());
    auto body = answer(result);
    if (!body) return body.error();
    return {};
  }

  // The asset into the cache; its path.
  CloudResult<std::string> download(int worker, const std::string& recordName, const std::string& key,
                                    const CloudAsset& asset, ByteProgress& progress) {
    const std::string cached = cache.pathOf(asset.id);
    // A hit needs no request but still counts its full size, so the progress reaches its total.
    // The new file time moves the asset to the end of the order in which trimCache removes files.
    if (cache.verify(asset.id, asset.size, nullptr)) {
      ::utimensat(AT_FDCWD, cached.c_str(), nullptr, 0);  // recently used
      progress.add(asset.size);
      return cached;
    }
    auto writer = cache.newWriter();
    if (!writer) return writer.error();
    int status = 0;
    std::string errorBody;
    const int64_t before = progress.done();
    httplib::Params params{{"recordName", recordName}, {"zone", std::string(kDefaultZone)}, {"key", key}};
    auto& http = client(worker);
    // Not marked as repeatable: the writer keeps the bytes it has received, so a second run after
    // a broken transfer would append the file to its own beginning. Repeats after a busy answer
    // are fine, as that body goes to errorBody.
    auto result = send(http, [&] {
      errorBody.clear();
      return http.Get(
          path("assets/" + asset.id), params, httplib::Headers{},
          [&](const httplib::Response& response) {
            // Kept apart because the body arrives before Get returns, and the receiver has to know
            // by then whether it is getting the asset or an error.
            status = response.status;
            return true;
          },
          [&](const char* data, size_t size) {
            if (status != 200) {
              // Stops collecting once 64 KiB are held but goes on accepting data, so that the
              // request ends normally and its status can be reported.
              if (errorBody.size() < 65536) errorBody.append(data, size);
              return true;
            }
            return (*writer)->append(data, size);
          },
          [&](uint64_t current, uint64_t) {
            if (status == 200) progress.set(before + static_cast<int64_t>(current));
            return true;
          });
    });
    // A cache that took no more (a full disk) stopped the download.
    if ((*writer)->failed()) return (*writer)->finish().error();
    if (!result) return progress.done() > before ? brokenOff(result.error()) : transportError(result.error());
    if (result->status != 200) return decodeError(result->status, errorBody);
    auto staged = (*writer)->finish();
    if (!staged) return staged.error();
    // The server's bytes must match the id and size named in the record. The staged file enters
    // the cache only after this, so a damaged one is never found there by a later download.
    if (staged->id != asset.id || staged->size != asset.size) {
      AssetFolder::discard(*staged);
      return CloudError(CloudErrorCode::AssetUnavailable, "asset " + asset.id + " arrived damaged");
    }
    if (auto placed = cache.commit(*staged); !placed) return placed.error();
    return cached;
  }

  // Removes the least recently used files until the cache fits. With a limit of 100 and files of
  // 60, 30 and 40 from old to new, the total of 130 drops to 70 after the first, and the rest
  // stay. Files in `keep` are passed over, so the cache can remain above its limit when they alone
  // exceed it.
  void trimCache(const std::set<std::string>& keep) {
    MutexLock lock(cacheMu);
    struct Entry {
      fs::file_time_type time;
      std::string id;
      int64_t size;
    };
    std::vector<Entry> entries;
    int64_t total = 0;
    for (const std::string& id : cache.ids()) {
      std::error_code ec;
      const auto size = static_cast<int64_t>(fs::file_size(cache.pathOf(id), ec));
      const auto time = fs::last_write_time(cache.pathOf(id), ec);
      if (ec) continue;
      total += size;
      entries.push_back({time, id, size});
    }
    if (total <= options.cacheBytes) return;
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.time < b.time; });
    for (const Entry& entry : entries) {
      if (total <= options.cacheBytes) break;
      if (keep.contains(entry.id)) continue;
      cache.remove(entry.id);
      total -= entry.size;
    }
  }

  CloudResult<CloudRecord> save(int worker, CloudRecord record, SavePolicy policy, const Progress& progress) {
    // These checks come before any traffic, so a record that fails them costs no upload.
    if (auto status = checkRecordType(record.recordType()); !status) return status.error();
    if (auto status = checkRecordName(record.recordName()); !status) return status.error();
    if (auto status = checkNotShortened(record); !status) return status.error();
    // The files to send: assets of the keys this save writes, except those
    // that came from this cache (the server has them).
    std::vector<std::pair<std::string, FileHash>> uploads;
    int64_t totalBytes = 0;
    // Loops over a copy, because setStoredField changes the record's own fields inside the loop.
    for (const auto& [key, value] : CloudFields(record.fields())) {
      if (policy != SavePolicy::AllKeys && !record.changedKeys().contains(key)) continue;
      const auto* asset = std::get_if<CloudAsset>(&value);
      if (!asset) continue;
      if (!asset->path.empty() && !(isAssetId(asset->id) && asset->path == cache.pathOf(asset->id))) {
        auto hash = AssetFolder::hashFile(asset->path);
        if (!hash) return hash.error();
        // The record must carry the id and size before it is encoded below, as these name the file
        // on the server.
        record.setStoredField(key, CloudAsset{asset->path, hash->id, hash->size});
        uploads.emplace_back(asset->path, *hash);
        totalBytes += hash->size;
      } else if (!isAssetId(asset->id) || asset->size < 0) {
        // Reached when an asset has no file of its own to send and also lacks a valid id or size,
        // so the server could not tell which asset is meant.
        return CloudError(CloudErrorCode::InvalidArguments, "field " + key + ": an asset needs a file");
      }
    }
    if (!uploads.empty()) {
      auto info = accountInfo(worker);
      if (!info) return info.error();
      // Checks the files together before the first is sent, so one that is too large does not
      // leave the others uploaded for nothing.
      for (const auto& [file, hash] : uploads)
        if (hash.size > info->maxAssetBytes)
          return CloudError(CloudErrorCode::AssetTooLarge, file + " holds " + std::to_string(hash.size) +
                                                               " bytes; the limit is " + std::to_string(info->maxAssetBytes));
    }
    ByteProgress bytes(progress, totalBytes);
    std::set<std::string> sent;
    for (const auto& [file, hash] : uploads) {
      // Two fields with the same content share one id and one upload. The total still counts both,
      // so with two equal files the progress stops near 0.5 and then jumps to 1.
      if (!sent.insert(hash.id).second) continue;
      if (auto status = upload(worker, file, hash, bytes); !status) return status.error();
    }
    // Comes after the uploads, so the saved record does not refer to assets the server has yet to
    // receive. If an upload fails, the record is not sent.
    auto body = post(worker, path("save"), encodeSaveRequest(record, policy));
    if (!body) return body.error();
    auto saved = decodeSaved(*body);
    if (!saved) return saved.error();
    // Takes over the change tag and times the server gave, so the returned record matches the
    // stored one. With the changed keys cleared, a later save that does not use AllKeys sends just
    // the new changes.
    record.setSystemFields(saved->changeTag, saved->created, saved->changed, saved->creator);
    record.clearChangedKeys();
    if (progress) progress(1.0);
    return record;
  }

  CloudResult<CloudRecord> fetch(int worker, const std::string& recordName, const Progress& progress) {
    if (auto status = checkRecordName(recordName); !status) return status.error();
    bool assetGone = false;
    auto record = fetchOnce(worker, recordName, progress, assetGone);
    // A save may have given the record other assets between the record and
    // its files: read it again once.
    if (assetGone) record = fetchOnce(worker, recordName, progress, assetGone);
    return record;
  }

  CloudResult<CloudRecord> fetchOnce(int worker, const std::string& recordName, const Progress& progress,
                                     bool& assetGone) {
    assetGone = false;
    auto body = post(worker, path("fetch"), encodeNameRequest(recordName), true);
    if (!body) return body.error();
    auto record = decodeRecordAnswer(*body);
    if (!record) return record.error();
    int64_t totalBytes = 0;
    std::set<std::string> ids;
    for (const auto& [key, value] : record->fields())
      if (const auto* asset = std::get_if<CloudAsset>(&value)) {
        // An asset used by two fields counts twice here. download() also adds it twice, the second
        // time from the cache, so the sums agree.
        totalBytes += asset->size;
        ids.insert(asset->id);
      }
    ByteProgress bytes(progress, totalBytes);
    for (const auto& [key, value] : CloudFields(record->fields())) {
      const auto* asset = std::get_if<CloudAsset>(&value);
      if (!asset) continue;
      auto local = download(worker, recordName, key, *asset, bytes);
      if (!local) {
        // Tells fetch() that the record was read but one of its files is gone. A record that is
        // itself missing returns earlier, with the flag still false, and is not read again.
        assetGone = local.error().code == CloudErrorCode::NotFound;
        return local.error();
      }
      // Replaces the path with the local file in the cache. This is also how save() recognises an
      // asset that needs no upload.
      record->setStoredField(key, CloudAsset{*local, asset->id, asset->size});
    }
    // Spares the files of this record, whose paths are about to be handed to the caller.
    if (!ids.empty()) trimCache(ids);
    if (progress) progress(1.0);
    return record;
  }

  // Result must be constructible from a CloudError, which covers both CloudResult and CloudStatus.
  // An exception from the operation becomes an Internal error, so the callback still gets a
  // result. `done` runs outside the try, on the worker's thread: a slow callback holds up that
  // worker.
  template <typename Result, typename Operation, typename Done>
  void run(Operation operation, Done done) {
    pool->post([operation = std::move(operation), done = std::move(done)](int worker) mutable {
      Result result = CloudError(CloudErrorCode::Internal, "not run");
      try {
        result = operation(worker);
      } catch (const std::exception& e) {
        result = CloudError(CloudErrorCode::Internal, std::string("client: ") + e.what());
      }
      done(std::move(result));
    });
  }
};

CloudResult<std::unique_ptr<HttpCloudDatabase>> HttpCloudDatabase::open(Options options) {
  std::string origin, prefix;
  if (!splitUrl(options.account.url, origin, prefix))
    return CloudError(CloudErrorCode::InvalidArguments, "not an http or https URL: " + options.account.url);
  if (options.cacheFolder.empty()) return CloudError(CloudErrorCode::InvalidArguments, "no cache folder");
  // Read before `options` is moved away below. Zero or a negative number gives one worker.
  const int threads = std::max(1, options.threads);
  auto impl = std::make_unique<Impl>(std::move(options), std::move(origin), std::move(prefix));
  // Both vectors get their final size before the pool exists, since a worker indexes them with its
  // number as soon as it runs a job.
  impl->clients.resize(static_cast<size_t>(threads));
  impl->lastUse.resize(static_cast<size_t>(threads));
  impl->pool = std::make_unique<WorkerPool>(threads);
  return std::unique_ptr<HttpCloudDatabase>(new HttpCloudDatabase(std::move(impl)));
}

HttpCloudDatabase::HttpCloudDatabase(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// A job may start a follow-up operation (a download raising its counter):
// the pool stays reachable until the last job has run.
HttpCloudDatabase::~HttpCloudDatabase() {
  // Jobs hold a plain pointer to this object, so the threads must have ended before its members go
  // away.
  impl_->pool->stop();
  impl_->pool.reset();
}

CloudScope HttpCloudDatabase::scope() const { return impl_->options.scope; }

void HttpCloudDatabase::fetchAccountInfo(std::function<void(CloudResult<CloudAccountInfo>)> done) {
  impl_->run<CloudResult<CloudAccountInfo>>([this](int worker) { return impl_->accountInfo(worker); }, std::move(done));
}

// The lambda is mutable so that the record can be moved out of it into the save; the job can
// therefore run only once.
void HttpCloudDatabase::save(CloudRecord record, SavePolicy policy, Progress progress, RecordDone done) {
  impl_->run<CloudResult<CloudRecord>>(
      [this, record = std::move(record), policy, progress = std::move(progress)](int worker) mutable {
        return impl_->save(worker, std::move(record), policy, progress);
      },
      std::move(done));
}

void HttpCloudDatabase::fetch(std::string recordName, Progress progress, RecordDone done) {
  impl_->run<CloudResult<CloudRecord>>(
      [this, recordName = std::move(recordName), progress = std::move(progress)](int worker) {
        return impl_->fetch(worker, recordName, progress);
      },
      std::move(done));
}

// Requests the whole record and picks the keys here, so it saves no traffic for the record itself.
// What it saves is the assets: their files are not downloaded, and the asset values stay as the
// server's answer gave them.
void HttpCloudDatabase::fetchFields(std::string recordName, std::vector<std::string> keys, RecordDone done) {
  impl_->run<CloudResult<CloudRecord>>(
      [this, recordName = std::move(recordName), keys = std::move(keys)](int worker) -> CloudResult<CloudRecord> {
        if (auto status = checkRecordName(recordName); !status) return status.error();
        auto body = impl_->post(worker, impl_->path("fetch"), encodeNameRequest(recordName), true);
        if (!body) return body.error();
        auto record = decodeRecordAnswer(*body);
        if (!record) return record.error();
        CloudRecord only(record->recordType(), record->recordName());
        // A key the record does not have is left out without an error, so callers must check for
        // it in the result.
        for (const std::string& key : keys)
          if (const CloudValue* value = record->get(key)) only.setStoredField(key, *value);
        only.setSystemFields(record->changeTag(), record->created().value_or(0), record->changed().value_or(0),
                             record->creator());
        return only;
      },
      std::move(done));
}

void HttpCloudDatabase::query(CloudQuery query, QueryDone done) {
  impl_->run<CloudResult<CloudQueryPage>>(
      [this, query = std::move(query)](int worker) -> CloudResult<CloudQueryPage> {
        // Marked as repeatable because a query changes nothing, so it can be sent again after a
        // broken exchange.
        auto body = impl_->post(worker, impl_->path("query"), encodeQueryRequest(query), true);
        if (!body) return body.error();
        return decodeQueryPage(*body);
      },
      std::move(done));
}

void HttpCloudDatabase::remove(std::string recordName, Done done) {
  impl_->run<CloudStatus>(
      [this, recordName = std::move(recordName)](int worker) -> CloudStatus {
        // Not repeatable: had the first request been carried out, a second could report the record
        // as missing. A lost answer therefore comes back with outcomeUnknown set.
        auto body = impl_->post(worker, impl_->path("delete"), encodeNameRequest(recordName));
        if (!body) return body.error();
        return {};
      },
      std::move(done));
}

}  // namespace zanvo
