// A small blocking HTTP(S) GET client for one service. One client keeps its connection open and
// reuses it (keep-alive and TLS session) across requests. Certificate verification is always on;
// tests point the client at their own CA bundle instead of switching verification off.
#pragma once

#include <chrono>
#include <cstddef>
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
// The reply was refused for its form: larger than the bound, compressed, or a redirect. The
// request reached the server and may have taken effect there.
KL_DECLARE_EXCEPTION(EHttpRefusedReply, EHttpError);
// The address is not one the client sends to (user information, a query or fragment in the
// base, plain http to another computer): nothing was sent.
KL_DECLARE_EXCEPTION(EHttpRefusedAddress, EHttpError);

using HttpFields = std::vector<std::pair<std::string, std::string>>;

inline constexpr std::size_t kDefaultMaxReplyBytes = std::size_t{96} << 20;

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
  // The whole exchange, from looking up the server to the reply's last byte, ends within this:
  // a service that answers slowly holds the cashier no longer than one that does not answer.
  std::chrono::milliseconds timeout{std::chrono::seconds(30)};
  // Applies to reaching the server (name, connection, TLS): a service that cannot be reached is
  // known long before a slow reply would be given up.
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(3)};
  HttpFields default_headers;  // sent with every request, before the request's own
  // A longer reply is refused rather than held: the host's 32-bit process shares its address
  // space with every plug-in. A few times the largest real reply (the catalogue).
  std::size_t max_reply_bytes = kDefaultMaxReplyBytes;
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
  void SetMaxReplyBytes(std::size_t bytes);
  void SetDefaultHeader(const std::string& name, const std::string& value);

  // Sends a GET and returns the reply. Raises EHttpError when no reply arrives, the reply is
  // refused (a redirect, which is never followed, a compressed or too long body), or the server
  // answers with a status of 500 or above. A request goes out at most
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

// Why the client would not send to `base_url`, read by the client's own URL parser (the
// same reading that decides where a request goes); empty when it would. Only http and https,
// no user information, query or fragment, a host, and plain http only to this computer.
std::string RefusedServiceAddress(const std::string& base_url);
// 127.0.0.0/8 in dotted form, ::1 or "localhost", letter case ignored.
bool IsLoopbackHost(const std::string& host);

// Percent-encodes everything but the unreserved characters of RFC 3986.
std::string UrlEncode(const std::string& text);
// "?" and the encoded query, or nothing.
std::string EncodedQuery(const HttpFields& query);
// base_url + "/" + resource, without doubling the slash, plus the encoded query.
std::string BuildUrl(const std::string& base_url, const std::string& resource,
                     const HttpFields& query);
// path + "/" + resource, without doubling the slash.
std::string JoinPath(const std::string& path, const std::string& resource);
// base_url + "/" + resource: what messages may show of a request.
std::string DescribeUrl(const std::string& base_url, const std::string& resource);

}  // namespace kl
