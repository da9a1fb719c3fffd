// A small blocking HTTP(S) GET client for one service. One client keeps its connection open and
// reuses it (keep-alive and TLS session) across requests. Certificate verification is always on;
// tests point the client at their own CA bundle instead of switching verification off.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/exception.h"

namespace kl {

// A request could not be completed: no connection, time-out, TLS failure, broken reply or a
// server error status. The message names the resource but never the query, which may hold
// credentials.
KL_DECLARE_EXCEPTION(EHttpError, Exception);
// No reply within the time-out: the request may still reach the service after this.
KL_DECLARE_EXCEPTION(EHttpTimeout, EHttpError);
// The server could not be reached at all (refused, no route, name not found, no connection
// within the connect time-out, TLS handshake refused): the request never went out.
KL_DECLARE_EXCEPTION(EHttpUnreachable, EHttpError);
// The background work that sent the request was told to stop (the module is being unloaded)
// while it waited: the request may have reached the service.
KL_DECLARE_EXCEPTION(EHttpCancelled, EHttpError);
// The server answered with a status of 500 or above.
KL_DECLARE_EXCEPTION(EHttpServerError, EHttpError);

using HttpFields = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string resource;  // path below the base URL, e.g. "token"
  HttpFields query;      // URL-encoded by the client, sent in this order
  HttpFields headers;    // sent verbatim
};

struct HttpResponse {
  int status = 0;
  std::string content_type;
  std::string body;
};

struct HttpClientOptions {
  std::string base_url;
  // PEM bundle of trusted CAs; empty means the system's store. Used by the native backend.
  std::string ca_bundle;
  // Applies to each wait for reply data.
  std::chrono::milliseconds timeout{std::chrono::seconds(30)};
  // Applies to reaching the server (name, connection, TLS): a service that cannot be reached is
  // known long before a slow reply would be given up.
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(3)};
  HttpFields default_headers;  // sent with every request, before the request's own
};

// Stands in for the network in tests of the layers above.
using HttpTransport = std::function<HttpResponse(const HttpClientOptions&, const HttpRequest&)>;

class HttpClient {
 public:
  HttpClient();
  explicit HttpClient(HttpClientOptions options);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  const HttpClientOptions& options() const { return options_; }
  // Changing the base URL, CA bundle or time-out takes effect with the next request.
  void SetBaseURL(const std::string& base_url);
  void SetCABundle(const std::string& path);
  void SetTimeout(std::chrono::milliseconds timeout);
  void SetConnectTimeout(std::chrono::milliseconds timeout);
  void SetDefaultHeader(const std::string& name, const std::string& value);

  // Sends a GET and returns the reply. Redirects are followed. Raises EHttpError when no reply
  // arrives or the server answers with a status of 500 or above. A request goes out at most
  // once: many of the service's GETs change its state, so one whose connection is lost after it
  // was sent fails instead of being sent again.
  HttpResponse Get(const HttpRequest& request);

  // Sends every later request through `transport` instead of the network.
  void SetTransport(HttpTransport transport) { transport_ = std::move(transport); }

 private:
  class Backend;
  HttpResponse SendWithBackend(const HttpRequest& request);
  HttpResponse Checked(const HttpRequest& request, HttpResponse response) const;

  HttpClientOptions options_;
  HttpTransport transport_;
  std::unique_ptr<Backend> backend_;
};

// Percent-encodes everything but the unreserved characters of RFC 3986.
std::string UrlEncode(const std::string& text);
// base_url + "/" + resource, without doubling the slash, plus the encoded query.
std::string BuildUrl(const std::string& base_url, const std::string& resource,
                     const HttpFields& query);
// base_url + "/" + resource: what messages may show of a request.
std::string DescribeUrl(const std::string& base_url, const std::string& resource);

}  // namespace kl
