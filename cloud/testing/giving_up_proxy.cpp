/*
 * Forwards GET, POST and PUT requests to the server over a new client connection each and copies
 * the answer back, replacing the answer to a successful save with a 504 while givesUp is set. The
 * handler runs on the HTTP library's threads, which is why the flag and the count are atomic.
 */
#include "cloud/testing/giving_up_proxy.h"

#include <httplib.h>

namespace zanvo::testing {

struct GivingUpProxy::Server {
  httplib::Server http;
};

GivingUpProxy::GivingUpProxy(int serverPort) : serverPort_(serverPort), server_(std::make_unique<Server>()) {
  auto pass = [this](const httplib::Request& request, httplib::Response& response) {
    httplib::Client server("127.0.0.1", serverPort_);
    server.set_read_timeout(120);
    httplib::Headers headers;
    // Of the request's headers only Authorization and Content-Type go on to the server.
    if (request.has_header("Authorization")) headers.emplace("Authorization", request.get_header_value("Authorization"));
    const std::string target = httplib::append_query_params(request.path, request.params);
    const std::string type = request.get_header_value("Content-Type");
    httplib::Result answer = request.method == "GET"   ? server.Get(target, headers)
                             : request.method == "PUT" ? server.Put(target, headers, request.body, type)
                                                       : server.Post(target, headers, request.body, type);
    if (!answer) {
      response.status = 502;
      return;
    }
    // Judged after the server has answered 200, so the save is already done when the client gets
    // its 504.
    const bool save = request.method == "POST" && request.path.ends_with("/save") && answer->status == 200;
    if (save) ++saves_;
    if (save && givesUp) {
      response.status = 504;
      response.set_content("<html><body><h1>504 Gateway Time-out</h1></body></html>", "text/html");
      return;
    }
    response.status = answer->status;
    if (answer->has_header("Retry-After")) response.set_header("Retry-After", answer->get_header_value("Retry-After"));
    response.set_content(answer->body, answer->get_header_value("Content-Type"));
  };
  server_->http.Get(".*", pass);
  server_->http.Post(".*", pass);
  server_->http.Put(".*", pass);
  // Bound before the thread starts, so url() is valid as soon as the constructor returns.
  port_ = server_->http.bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_->http.listen_after_bind(); });
}

GivingUpProxy::~GivingUpProxy() {
  server_->http.stop();
  thread_.join();
}

}  // namespace zanvo::testing
