/*
 * Holds the parts of the HTTP client that do not depend on a network library: address and query
 * building, the loopback test, the option setters and the judgement of replies. Get sends a
 * request through the transport if one is set, otherwise through the backend, and passes either
 * reply through Checked, so both meet the same status rules. The setters only change options_,
 * which is handed over anew with each request.
 */
#include "platform/http_client.h"

#include <cctype>
#include <string_view>

namespace kl {
namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Four decimal parts of 0 to 255, the first 127.
bool IsLoopbackIPv4(std::string_view host) {
  int first = -1;
  for (int part = 0; part < 4; ++part) {
    size_t digits = 0;
    int value = 0;
    // Reading up to a fourth digit lets the check below reject "0127", while the bound keeps value
    // from overflowing on a long run of digits.
    while (digits < host.size() && digits < 4 &&
           std::isdigit(static_cast<unsigned char>(host[digits]))) {
      value = value * 10 + (host[digits] - '0');
      ++digits;
    }
    if (digits == 0 || digits > 3 || value > 255) return false;
    if (part == 0) first = value;
    host.remove_prefix(digits);
    if (part < 3) {
      if (host.empty() || host.front() != '.') return false;
      host.remove_prefix(1);
    }
  }
  // Leftover text, as in "127.0.0.1.example", makes it a name and not an address.
  return host.empty() && first == 127;
}

}  // namespace

bool IsLoopbackHost(const std::string& host) {
  const std::string lower = Lower(host);
  return lower == "localhost" || lower == "::1" || lower == "[::1]" || IsLoopbackIPv4(lower);
}

// Works on bytes, so a UTF-8 character becomes several escapes: 0xC3 0xA9 gives "%C3%A9". A space
// gives "%20", not "+".
std::string UrlEncode(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_' || c == '.' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

std::string DescribeUrl(const std::string& base_url, const std::string& resource) {
  std::string url = base_url;
  while (!url.empty() && url.back() == '/') url.pop_back();
  std::string path = resource;
  while (!path.empty() && path.front() == '/') path.erase(path.begin());
  if (!path.empty()) url += "/" + path;
  return url;
}

std::string JoinPath(const std::string& path, const std::string& resource) {
  return DescribeUrl(path, resource);
}

// Fields a=1 and b="x y" give "?a=1&b=x%20y". The libcurl backend skips the first character, so a
// non-empty result must start with "?".
std::string EncodedQuery(const HttpFields& query) {
  std::string out;
  char separator = '?';
  for (const auto& [name, value] : query) {
    out += separator;
    out += UrlEncode(name) + "=" + UrlEncode(value);
    separator = '&';
  }
  return out;
}

std::string BuildUrl(const std::string& base_url, const std::string& resource,
                     const HttpFields& query) {
  return DescribeUrl(base_url, resource) + EncodedQuery(query);
}

// Statuses of 400 to 499 are returned like a success, so callers must look at status themselves.
// The messages use DescribeUrl, which leaves out the query and any credentials in it.
HttpResponse HttpClient::Checked(const HttpRequest& request, HttpResponse response) const {
  if (response.status >= 300 && response.status < 400) {
    // A redirect could send the next request, with its credentials, anywhere.
    throw EHttpRefusedReply("HTTP request to " + DescribeUrl(options_.base_url, request.resource) +
                            " failed: the server answered with a redirect (status " +
                            std::to_string(response.status) + "), which is not followed.");
  }
  if (response.status >= 500) {
    throw EHttpServerError("HTTP request to " + DescribeUrl(options_.base_url, request.resource) +
                           " failed: the server answered with status " +
                           std::to_string(response.status) + ".");
  }
  return response;
}

HttpResponse HttpClient::Get(const HttpRequest& request) {
  if (transport_) return Checked(request, transport_(options_, request));
  return Checked(request, SendWithBackend(request));
}

void HttpClient::SetBaseURL(const std::string& base_url) { options_.base_url = base_url; }
void HttpClient::SetCABundle(const std::string& path) { options_.ca_bundle = path; }
void HttpClient::SetTimeout(std::chrono::milliseconds timeout) { options_.timeout = timeout; }
void HttpClient::SetConnectTimeout(std::chrono::milliseconds timeout) {
  options_.connect_timeout = timeout;
}

void HttpClient::SetMaxReplyBytes(std::size_t bytes) { options_.max_reply_bytes = bytes; }

// Setting a name again replaces its value in place, so the header is not sent twice and keeps its
// position.
void HttpClient::SetDefaultHeader(const std::string& name, const std::string& value) {
  for (auto& [n, v] : options_.default_headers) {
    if (n == name) {
      v = value;
      return;
    }
  }
  options_.default_headers.emplace_back(name, value);
}

}  // namespace kl
