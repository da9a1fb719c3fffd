#include "platform/http_client.h"

namespace kl {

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

std::string BuildUrl(const std::string& base_url, const std::string& resource,
                     const HttpFields& query) {
  std::string url = DescribeUrl(base_url, resource);
  char separator = '?';
  for (const auto& [name, value] : query) {
    url += separator;
    url += UrlEncode(name) + "=" + UrlEncode(value);
    separator = '&';
  }
  return url;
}

HttpResponse HttpClient::Checked(const HttpRequest& request, HttpResponse response) const {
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
