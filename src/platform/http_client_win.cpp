// WinHTTP backend. One session per client: WinHTTP keeps the session's connections alive and
// reuses them and their TLS sessions across requests. Certificate checks stay at WinHTTP's
// default (on, against the Windows certificate store), with revocation checked as well; the
// session asks for TLS 1.2 or later itself, so the host process's own settings stay as they are.
// The base address is cracked once by WinHTTP's own parser, checked there, and each request's
// path is built onto it, never cracked again.
//
// Many of the service's GETs change its state, so a request must go out at most once. WinHTTP
// reports a connection lost after the request was sent as an error rather than sending the
// request again (as observed under Wine; on Windows, retrying on a failed or stale connection is
// an opt-in of the session, WINHTTP_OPTION_FAILED_CONNECTION_RETRIES, which this client leaves
// off), and replaces a pooled connection the server closed while idle before sending on it.
// Keep-alive therefore stays on.
//
// The session is asynchronous: each step of a request (send, reply headers, each read) is started
// and then waited for here, against the request's deadline and the background work's stop, so a
// stop ends the wait at once on every system (closing the handle of a synchronous call does not
// end it everywhere: Wine keeps waiting).
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/forever.h"
#include "platform/http_client.h"
#include "platform/module_reference.h"
#include "platform/stop_signal.h"
#include "platform/text.h"

namespace kl {
namespace {

// HINTERNET is a void pointer, so unique_ptr<void> can own session, connection and request handles
// alike and close them on every way out, exceptions included.
struct HandleCloser {
  void operator()(void* handle) const {
    if (handle != nullptr) WinHttpCloseHandle(handle);
  }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// One request and the completions WinHTTP's callback reports for it. The callback runs on
// WinHTTP's threads; what it writes is read here only after `done` was signalled. Two owners
// share it: the request's maker, and WinHTTP's callbacks until the handle is reported closing,
// since a handle closed while a step was pending may still report that step (Wine finishes a
// pending receive before it lets the handle go). Reads land in the call's own buffer for the
// same reason.
class AsyncCall {
 public:
  AsyncCall()
      : done_(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
        stopped_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        closed_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  AsyncCall(const AsyncCall&) = delete;
  AsyncCall& operator=(const AsyncCall&) = delete;
  bool Ready() const { return done_ != nullptr && stopped_ != nullptr && closed_ != nullptr; }

  void AddRef() { ++refs_; }
  void Release() {
    if (--refs_ == 0) delete this;
  }

  static void CALLBACK Report(HINTERNET, DWORD_PTR context, DWORD status, void* info,
                              DWORD length) {
    auto* call = reinterpret_cast<AsyncCall*>(context);
    if (call == nullptr) return;
    switch (status) {
      case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
      case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
        call->Complete(0, 0);
        break;
      case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
        call->Complete(0, info != nullptr ? *static_cast<DWORD*>(info) : 0);
        break;
      case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
        call->Complete(0, length);
        break;
      case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
        call->Complete(static_cast<WINHTTP_ASYNC_RESULT*>(info)->dwError, 0);
        break;
      case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
        SetEvent(call->closed_);
        call->Release();  // WinHTTP's share: nothing is reported after this
        break;
      default:
        break;
    }
  }

  // Called by a stop of the background work, from its thread.
  void Stop() { SetEvent(stopped_); }

  // A step is started: until it is waited to its end, WinHTTP may still report it.
  void Begin() { pending_ = true; }
  // The step was refused at once: WinHTTP reports nothing of it.
  void Refused() { pending_ = false; }
  bool Pending() const { return pending_; }
  char* Buffer(DWORD size) {
    buffer_.resize(size);
    return buffer_.data();
  }
  const char* Data() const { return buffer_.data(); }

  enum class Outcome { kDone, kFailed, kTimedOut, kStopped };
  // Waits for the step started last; `bytes` is what it reported (available or read).
  Outcome Wait(DWORD ms, DWORD& error, DWORD& bytes) {
    const HANDLE events[] = {done_, stopped_};
    const DWORD woke = WaitForMultipleObjects(2, events, FALSE, ms);
    if (woke == WAIT_OBJECT_0 + 1) return Outcome::kStopped;
    if (woke != WAIT_OBJECT_0) return Outcome::kTimedOut;
    pending_ = false;
    error = error_;
    bytes = bytes_;
    return error == 0 ? Outcome::kDone : Outcome::kFailed;
  }

  // True once WinHTTP will not call back again for the closed handle.
  bool WaitClosed(DWORD ms) { return WaitForSingleObject(closed_, ms) == WAIT_OBJECT_0; }

 private:
  ~AsyncCall() {
    for (HANDLE event : {done_, stopped_, closed_}) {
      if (event != nullptr) CloseHandle(event);
    }
  }
  void Complete(DWORD error, DWORD bytes) {
    error_ = error;
    bytes_ = bytes;
    SetEvent(done_);
  }

  HANDLE done_;
  HANDLE stopped_;
  HANDLE closed_;
  std::atomic<int> refs_{1};
  DWORD error_ = 0;  // written by the callback before `done_`, read after it
  DWORD bytes_ = 0;
  bool pending_ = false;      // the maker's only
  std::vector<char> buffer_;  // written by WinHTTP while a read is pending
};

// The request's handle and its call. A handle closed while WinHTTP may still call back keeps
// this module's image loaded for the rest of the process: its callback is this module's code.
class AsyncRequest {
 public:
  explicit AsyncRequest(HINTERNET request) : request_(request), call_(new AsyncCall) {
    if (request_ == nullptr || !call_->Ready()) return;
    DWORD_PTR context = reinterpret_cast<DWORD_PTR>(call_);
    WinHttpSetOption(request_, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context);
    call_->AddRef();
    registered_ = WinHttpSetStatusCallback(
                      request_, &AsyncCall::Report,
                      WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES,
                      0) != WINHTTP_INVALID_STATUS_CALLBACK;
    if (!registered_) {
      call_->Release();
      Close();
    }
  }
  ~AsyncRequest() { Close(); }
  AsyncRequest(const AsyncRequest&) = delete;
  AsyncRequest& operator=(const AsyncRequest&) = delete;
  HINTERNET get() const { return request_; }
  explicit operator bool() const { return request_ != nullptr; }
  AsyncCall& call() { return *call_; }

  void Close() {
    if (request_ != nullptr) {
      WinHttpCloseHandle(request_);
      request_ = nullptr;
      // Reported at once unless a step is still pending; a given-up step is not waited for.
      if (registered_ && !call_->WaitClosed(call_->Pending() ? 0 : 2000)) {
        KeptForever(new ModuleReference());
      }
    }
    if (call_ != nullptr) call_->Release();
    call_ = nullptr;
  }

 private:
  HINTERNET request_;
  AsyncCall* call_;
  bool registered_ = false;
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

#ifndef WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3
#define WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3 0x00002000
#endif

struct CrackedUrl {
  std::wstring host;
  INTERNET_PORT port = 0;
  bool secure = false;
  std::wstring path;
};

// The base address as WinHTTP reads it, or why it is refused.
bool CrackServiceAddress(const std::string& base_url, CrackedUrl& out, std::string& refusal) {
  OleString wide = Utf8ToOle(base_url);
  const std::wstring url(wide.begin(), wide.end());
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  parts.dwUserNameLength = static_cast<DWORD>(-1);
  parts.dwPasswordLength = static_cast<DWORD>(-1);
  if (url.empty() || !WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) {
    refusal = "the address is not a valid URL";
    return false;
  }
  out.host.assign(parts.lpszHostName, parts.dwHostNameLength);
  out.port = parts.nPort;
  out.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  out.path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
  const std::string host = OleToUtf8(OleStringView(out.host.data(), out.host.size()));
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
    refusal = "only http and https addresses are used";
  } else if (parts.dwUserNameLength > 0 || parts.dwPasswordLength > 0) {
    refusal = "the address holds user information";
  } else if (parts.dwExtraInfoLength > 0) {
    refusal = "the address holds a query or fragment";
  } else if (host.empty()) {
    refusal = "the address names no host";
  } else if (!out.secure && !IsLoopbackHost(host)) {
    // The token request carries the store's password.
    refusal = "plain http is only used to this computer";
  }
  return refusal.empty();
}

std::wstring HeaderBlock(const HttpClientOptions& options, const HttpRequest& request) {
  std::string block;
  // The defaults come first, then the request's own headers. Each field ends in CRLF, which
  // separates headers in the block; without any fields the block stays empty and Get skips adding
  // it.
  for (const HttpFields* fields : {&options.default_headers, &request.headers}) {
    for (const auto& [name, value] : *fields) block += name + ": " + value + "\r\n";
  }
  OleString wide = Utf8ToOle(block);
  return std::wstring(wide.begin(), wide.end());
}

// Reads a text header in two calls, the first only to learn the size. A header the reply lacks
// fails with another error than ERROR_INSUFFICIENT_BUFFER and yields an empty string.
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
  // Sizes are in bytes, and only the first one counts the terminator. For "text/html" the first
  // call reports 20 and the second 18, so this cuts the buffer from 10 characters to 9.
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

void SetNumber(HINTERNET handle, DWORD option, DWORD value) {
  WinHttpSetOption(handle, option, &value, sizeof value);
}

// At least TLS 1.2 for this session only. A system without TLS 1.3 refuses the flag, which
// then leaves TLS 1.2 alone.
void RequireModernTls(HINTERNET session) {
  DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
  if (!WinHttpSetOption(session, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols))
    SetNumber(session, WINHTTP_OPTION_SECURE_PROTOCOLS, WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2);
}

// Whether a header names a content coding other than none: nothing compressed is asked for
// or taken, as a small compressed reply can expand to gigabytes.
bool NamesContentCoding(const std::string& value) {
  return !value.empty() && _stricmp(value.c_str(), "identity") != 0;
}

using Clock = std::chrono::steady_clock;

// What is left of the request's deadline, at least 1 ms while any is left; 0 when it passed.
DWORD Remaining(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<DWORD>(left);
}

}  // namespace

class HttpClient::Backend {
 public:
  Backend()
      : session_(WinHttpOpen(L"KeltoLoyalty/1.8", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                             WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC)) {
    if (!session_)
      throw EHttpError("Could not create the HTTP client: " + ErrorText(GetLastError()));
    RequireModernTls(session_.get());
    SetNumber(session_.get(), WINHTTP_OPTION_REDIRECT_POLICY, WINHTTP_OPTION_REDIRECT_POLICY_NEVER);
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
    const Clock::time_point deadline = Clock::now() + options.timeout;
    const CrackedUrl& url = Base(options, where);
    OleString wide_path = Utf8ToOle(
        JoinPath(OleToUtf8(OleStringView(url.path.data(), url.path.size())), request.resource) +
        EncodedQuery(request.query));
    const std::wstring path(wide_path.begin(), wide_path.end());
    HINTERNET connection = Connect(url, options);
    if (connection == nullptr) throw fail(GetLastError());
    DWORD flags = WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY |
                  (url.secure ? WINHTTP_FLAG_SECURE : 0);
    AsyncRequest req(WinHttpOpenRequest(connection, L"GET", path.c_str(), nullptr,
                                        WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
    if (!req) throw fail(GetLastError());
    AsyncCall& call = req.call();
    StopSignal::Abort abort(CurrentStopSignal(), [&call] { call.Stop(); });
    Harden(req.get(), url.secure);
    LimitWait(req.get(), deadline, where);
    std::wstring headers = HeaderBlock(options, request);
    if (!headers.empty() &&
        !WinHttpAddRequestHeaders(req.get(), headers.c_str(), static_cast<DWORD>(headers.size()),
                                  WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE)) {
      throw fail(GetLastError());
    }
    call.Begin();
    if (!WinHttpSendRequest(req.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0,
                            0, reinterpret_cast<DWORD_PTR>(&call))) {
      call.Refused();
      throw fail(GetLastError());
    }
    Await(call, deadline, where, fail);
    LimitWait(req.get(), deadline, where);
    call.Begin();
    if (!WinHttpReceiveResponse(req.get(), nullptr)) {
      call.Refused();
      throw fail(GetLastError());
    }
    Await(call, deadline, where, fail);
    HttpResponse response;
    DWORD status = 0;
    DWORD size = sizeof status;
    WinHttpQueryHeaders(req.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                        WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
    response.status = static_cast<int>(status);
    response.content_type = QueryText(req.get(), WINHTTP_QUERY_CONTENT_TYPE);
    CheckReplyForm(req.get(), options, where);
    ReadBody(req.get(), call, response.body, options.max_reply_bytes, deadline, where, fail);
    return response;
  }

 private:
  // No redirect is followed (the session's policy, and the request's own switch where the
  // session's is not honoured), and a certificate's revocation is checked.
  static void Harden(HINTERNET request, bool secure) {
    SetNumber(request, WINHTTP_OPTION_DISABLE_FEATURE, WINHTTP_DISABLE_REDIRECTS);
    if (secure) SetNumber(request, WINHTTP_OPTION_ENABLE_FEATURE, WINHTTP_ENABLE_SSL_REVOCATION);
  }

  // WinHTTP's time-outs count per wait, so a reply dripping a byte at a time would never meet
  // them: each wait is given only what is left of the request's deadline.
  static void LimitWait(HINTERNET request, Clock::time_point deadline, const std::string& where) {
    const DWORD ms = Remaining(deadline);
    if (ms == 0)
      throw EHttpTimeout("HTTP request to " + where + " timed out (the deadline passed)");
    SetNumber(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, ms);
    SetNumber(request, WINHTTP_OPTION_RECEIVE_TIMEOUT, ms);
    SetNumber(request, WINHTTP_OPTION_SEND_TIMEOUT, ms);
  }

  static void CheckReplyForm(HINTERNET request, const HttpClientOptions& options,
                             const std::string& where) {
    if (NamesContentCoding(QueryText(request, WINHTTP_QUERY_CONTENT_ENCODING))) {
      throw EHttpRefusedReply("HTTP request to " + where +
                              " failed: the reply is compressed, which was not asked for.");
    }
    const std::string length = QueryText(request, WINHTTP_QUERY_CONTENT_LENGTH);
    if (!length.empty() && std::strtoull(length.c_str(), nullptr, 10) > options.max_reply_bytes)
      throw TooLong(options.max_reply_bytes, where);
  }

  static EHttpRefusedReply TooLong(std::size_t limit, const std::string& where) {
    return EHttpRefusedReply("HTTP request to " + where + " failed: the reply is longer than " +
                             std::to_string(limit) + " bytes.");
  }

  // The base cracked once per address.
  const CrackedUrl& Base(const HttpClientOptions& options, const std::string& where) {
    if (!base_known_ || base_text_ != options.base_url) {
      base_ = CrackedUrl{};
      base_refusal_.clear();
      CrackServiceAddress(options.base_url, base_, base_refusal_);
      base_text_ = options.base_url;
      base_known_ = true;
    }
    if (!base_refusal_.empty()) {
      throw EHttpRefusedAddress("HTTP request to " + where + " was not sent: " + base_refusal_ +
                                ".");
    }
    return base_;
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

  // Waits for the step just started, within what is left of the deadline; what it reported.
  template <typename Fail>
  static DWORD Await(AsyncCall& call, Clock::time_point deadline, const std::string& where,
                     Fail fail) {
    DWORD error = 0;
    DWORD bytes = 0;
    switch (call.Wait(Remaining(deadline), error, bytes)) {
      case AsyncCall::Outcome::kDone:
        return bytes;
      case AsyncCall::Outcome::kFailed:
        throw fail(error);
      case AsyncCall::Outcome::kStopped:
        throw EHttpCancelled("HTTP request to " + where + " was given up: the module is stopping.");
      case AsyncCall::Outcome::kTimedOut:
        break;
    }
    throw EHttpTimeout("HTTP request to " + where + " timed out (the deadline passed)");
  }

  template <typename Fail>
  static void ReadBody(HINTERNET request, AsyncCall& call, std::string& body, std::size_t limit,
                       Clock::time_point deadline, const std::string& where, Fail fail) {
    for (;;) {
      LimitWait(request, deadline, where);
      call.Begin();
      if (!WinHttpQueryDataAvailable(request, nullptr)) {
        call.Refused();
        throw fail(GetLastError());
      }
      const DWORD available = Await(call, deadline, where, fail);
      if (available == 0) return;
      if (available > limit - std::min(limit, body.size())) throw TooLong(limit, where);
      call.Begin();
      if (!WinHttpReadData(request, call.Buffer(available), available, nullptr)) {
        call.Refused();
        throw fail(GetLastError());
      }
      const DWORD read = Await(call, deadline, where, fail);
      body.append(call.Data(), std::min(read, available));
    }
  }

  Handle session_;
  bool base_known_ = false;
  std::string base_text_;
  CrackedUrl base_;
  std::string base_refusal_;
  Handle connection_;
  // The server connection_ was opened for; Connect updates both together with the handle.
  std::wstring host_;
  INTERNET_PORT port_ = 0;
};

std::string RefusedServiceAddress(const std::string& base_url) {
  CrackedUrl url;
  std::string refusal;
  CrackServiceAddress(base_url, url, refusal);
  return refusal;
}

HttpClient::HttpClient() : HttpClient(HttpClientOptions{}) {}

// Backend's constructor throws when no session can be opened, so a constructed client has a
// backend.
HttpClient::HttpClient(HttpClientOptions options)
    : options_(std::move(options)), backend_(std::make_unique<Backend>()) {}

// Defined here because unique_ptr can destroy a Backend only where that class is complete.
HttpClient::~HttpClient() = default;

HttpResponse HttpClient::SendWithBackend(const HttpRequest& request) {
  return backend_->Get(options_, request);
}

}  // namespace kl
