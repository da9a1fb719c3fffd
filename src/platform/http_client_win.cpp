// WinHTTP backend. One session per client: WinHTTP keeps the session's connections alive and
// reuses them and their TLS sessions across requests. Certificate checks stay at WinHTTP's
// default (on, against the Windows certificate store).
//
// Many of the service's GETs change its state, so a request must go out at most once. WinHTTP
// reports a connection lost after the request was sent as an error rather than sending the
// request again (as observed under Wine; on Windows, retrying on a failed or stale connection is
// an opt-in of the session, WINHTTP_OPTION_FAILED_CONNECTION_RETRIES, which this client leaves
// off), and replaces a pooled connection the server closed while idle before sending on it.
// Keep-alive therefore stays on.
#include <windows.h>
#include <winhttp.h>

#include <atomic>
#include <memory>

#include "platform/http_client.h"
#include "platform/stop_signal.h"
#include "platform/text.h"

namespace kl {
namespace {

struct HandleCloser {
  void operator()(void* handle) const {
    if (handle != nullptr) WinHttpCloseHandle(handle);
  }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// A request handle that a stop of the background work may close from another thread, which
// ends WinHTTP's wait for the network at once. Whoever takes the handle first closes it.
class AbortableRequest {
 public:
  explicit AbortableRequest(HINTERNET request) : request_(request) {}
  ~AbortableRequest() { Close(); }
  AbortableRequest(const AbortableRequest&) = delete;
  AbortableRequest& operator=(const AbortableRequest&) = delete;
  HINTERNET get() const { return request_.load(); }
  explicit operator bool() const { return get() != nullptr; }
  void Close() {
    HINTERNET request = request_.exchange(nullptr);
    if (request != nullptr) WinHttpCloseHandle(request);
  }

 private:
  std::atomic<HINTERNET> request_;
};

std::string ErrorText(DWORD code) {
  switch (code) {
    case ERROR_WINHTTP_TIMEOUT:
    case WSAETIMEDOUT:
      return "the operation timed out";
    case ERROR_WINHTTP_CANNOT_CONNECT:
      return "could not connect to the server";
    case ERROR_WINHTTP_CONNECTION_ERROR:
      return "the connection was reset or closed";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return "the server name could not be resolved";
    case ERROR_WINHTTP_SECURE_FAILURE:
      return "the server's certificate was not accepted";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
      return "the connection closed without a valid HTTP reply";
    case ERROR_WINHTTP_REDIRECT_FAILED:
      return "a redirect could not be followed";
    default:
      break;
  }
  wchar_t* buffer = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
                           GetModuleHandleW(L"winhttp.dll"), code, 0,
                           reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (n > 0 && buffer != nullptr) {
    text = OleToUtf8(OleStringView(buffer, n));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
      text.pop_back();
    }
  }
  LocalFree(buffer);
  return text.empty() ? "WinHTTP error " + std::to_string(code) : text;
}

struct CrackedUrl {
  std::wstring host;
  INTERNET_PORT port = 0;
  bool secure = false;
  std::wstring path_and_query;
};

CrackedUrl Crack(const std::wstring& url, const std::string& where) {
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) {
    throw EHttpError("HTTP request to " + where + " failed: the address is not a valid URL");
  }
  CrackedUrl out;
  out.host.assign(parts.lpszHostName, parts.dwHostNameLength);
  out.port = parts.nPort;
  out.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  out.path_and_query.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
  if (parts.lpszExtraInfo != nullptr)
    out.path_and_query.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  return out;
}

std::wstring HeaderBlock(const HttpClientOptions& options, const HttpRequest& request) {
  std::string block;
  for (const HttpFields* fields : {&options.default_headers, &request.headers}) {
    for (const auto& [name, value] : *fields) block += name + ": " + value + "\r\n";
  }
  OleString wide = Utf8ToOle(block);
  return std::wstring(wide.begin(), wide.end());
}

std::string QueryText(HINTERNET request, DWORD what) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size,
                      WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return {};
  std::wstring buffer(size / sizeof(wchar_t), L'\0');
  if (!WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, buffer.data(), &size,
                           WINHTTP_NO_HEADER_INDEX)) {
    return {};
  }
  buffer.resize(size / sizeof(wchar_t));
  return OleToUtf8(OleStringView(buffer.data(), buffer.size()));
}

// Failures before a request could go out: the server was never reached. A time-out is left
// out, as WinHTTP does not tell whether it came before or after the request was sent.
// Wine's WinHTTP passes some socket errors through as they are.
bool NeverConnected(DWORD code) {
  return code == ERROR_WINHTTP_CANNOT_CONNECT || code == ERROR_WINHTTP_NAME_NOT_RESOLVED ||
         code == ERROR_WINHTTP_SECURE_FAILURE || code == WSAECONNREFUSED ||
         code == WSAENETUNREACH || code == WSAEHOSTUNREACH;
}

bool TimedOut(DWORD code) { return code == ERROR_WINHTTP_TIMEOUT || code == WSAETIMEDOUT; }

}  // namespace

class HttpClient::Backend {
 public:
  Backend()
      : session_(WinHttpOpen(L"KeltoLoyalty/1.8", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                             WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0)) {
    if (!session_)
      throw EHttpError("Could not create the HTTP client: " + ErrorText(GetLastError()));
  }

  HttpResponse Get(const HttpClientOptions& options, const HttpRequest& request) {
    const std::string where = DescribeUrl(options.base_url, request.resource);
    // Raises rather than returns: a time-out has its own type, which a returned copy would lose.
    auto fail = [&where](DWORD code) -> EHttpError {
      if (CurrentWorkStopped()) {
        throw EHttpCancelled("HTTP request to " + where + " was given up: the module is stopping.");
      }
      if (TimedOut(code)) {
        throw EHttpTimeout("HTTP request to " + where + " timed out (" + ErrorText(code) + ")");
      }
      if (NeverConnected(code)) {
        throw EHttpUnreachable("HTTP request to " + where + " failed: " + ErrorText(code));
      }
      return EHttpError("HTTP request to " + where + " failed: " + ErrorText(code));
    };
    OleString wide_url = Utf8ToOle(BuildUrl(options.base_url, request.resource, request.query));
    CrackedUrl url = Crack(std::wstring(wide_url.begin(), wide_url.end()), where);
    HINTERNET connection = Connect(url, options);
    if (connection == nullptr) throw fail(GetLastError());
    DWORD flags = WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY |
                  (url.secure ? WINHTTP_FLAG_SECURE : 0);
    AbortableRequest req(WinHttpOpenRequest(connection, L"GET", url.path_and_query.c_str(), nullptr,
                                            WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                            flags));
    if (!req) throw fail(GetLastError());
    StopSignal::Abort abort(CurrentStopSignal(), [&req] { req.Close(); });
    LimitWaitForReply(req.get(), options);
    std::wstring headers = HeaderBlock(options, request);
    if (!headers.empty() &&
        !WinHttpAddRequestHeaders(req.get(), headers.c_str(), static_cast<DWORD>(headers.size()),
                                  WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE)) {
      throw fail(GetLastError());
    }
    if (!WinHttpSendRequest(req.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0,
                            0, 0) ||
        !WinHttpReceiveResponse(req.get(), nullptr)) {
      throw fail(GetLastError());
    }
    HttpResponse response;
    DWORD status = 0;
    DWORD size = sizeof status;
    WinHttpQueryHeaders(req.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                        WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
    response.status = static_cast<int>(status);
    response.content_type = QueryText(req.get(), WINHTTP_QUERY_CONTENT_TYPE);
    ReadBody(req.get(), response.body, fail);
    return response;
  }

 private:
  // The wait for the reply's headers has a time-out of its own (90 s unless set), which the
  // session's time-outs do not set everywhere: a server that takes the request and never
  // answers would otherwise hold the till for it.
  static void LimitWaitForReply(HINTERNET request, const HttpClientOptions& options) {
    DWORD ms = static_cast<DWORD>(options.timeout.count());
    WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &ms, sizeof ms);
    WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_TIMEOUT, &ms, sizeof ms);
  }

  // The connection handle names the server; WinHTTP pools the sockets below it.
  HINTERNET Connect(const CrackedUrl& url, const HttpClientOptions& options) {
    const int connect = static_cast<int>(options.connect_timeout.count());
    const int timeout = static_cast<int>(options.timeout.count());
    WinHttpSetTimeouts(session_.get(), connect, connect, timeout, timeout);
    if (!connection_ || url.host != host_ || url.port != port_) {
      connection_.reset(WinHttpConnect(session_.get(), url.host.c_str(), url.port, 0));
      host_ = url.host;
      port_ = url.port;
    }
    return connection_.get();
  }

  template <typename Fail>
  static void ReadBody(HINTERNET request, std::string& body, Fail fail) {
    for (;;) {
      DWORD available = 0;
      if (!WinHttpQueryDataAvailable(request, &available)) throw fail(GetLastError());
      if (available == 0) return;
      size_t at = body.size();
      body.resize(at + available);
      DWORD read = 0;
      if (!WinHttpReadData(request, body.data() + at, available, &read)) throw fail(GetLastError());
      body.resize(at + read);
    }
  }

  Handle session_;
  Handle connection_;
  std::wstring host_;
  INTERNET_PORT port_ = 0;
};

HttpClient::HttpClient() : HttpClient(HttpClientOptions{}) {}

HttpClient::HttpClient(HttpClientOptions options)
    : options_(std::move(options)), backend_(std::make_unique<Backend>()) {}

HttpClient::~HttpClient() = default;

HttpResponse HttpClient::SendWithBackend(const HttpRequest& request) {
  return backend_->Get(options_, request);
}

}  // namespace kl
