// libcurl backend. One easy handle per client: libcurl keeps the handle's connection and TLS
// session alive between transfers, which gives the keep-alive the client promises.
#include <curl/curl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <mutex>

#include "platform/http_client.h"
#include "platform/mutex.h"
#include "platform/stop_signal.h"

namespace kl {
namespace {

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t AppendBody(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

HeaderList MakeHeaders(const HttpClientOptions& options, const HttpRequest& request) {
  curl_slist* list = nullptr;
  auto add = [&list](const HttpFields& fields) {
    for (const auto& [name, value] : fields) {
      // "Name;" is libcurl's way of sending a header whose value is empty.
      std::string line = name;
      if (value.empty()) {
        line += ";";
      } else {
        line += ": ";
        line += value;
      }
      list = curl_slist_append(list, line.c_str());
    }
  };
  add(options.default_headers);
  add(request.headers);
  return HeaderList(list);
}

// libcurl silently sends a request once more on a fresh connection when a reused one dies
// before a byte of the reply arrived. Many of the service's GETs change its state and the lost
// request may have taken effect, so a request goes out at most once: libcurl asks before each
// request it sends, and a second one with no reply to the first is refused. Replacing a pooled
// connection found dead before use is still free, as nothing was sent on it.
struct SendOnce {
  bool awaiting_reply = false;
  bool refused_resend = false;
  bool sent = false;  // a request went out on a connection
};

int BeforeRequest(void* data, char*, char*, int, int) {
  auto* once = static_cast<SendOnce*>(data);
  if (once->awaiting_reply) {
    once->refused_resend = true;
    return CURL_PREREQFUNC_ABORT;
  }
  once->awaiting_reply = true;
  once->sent = true;
  return CURL_PREREQFUNC_OK;
}

// A reply began: the request after a redirect is a new one, not a resend.
size_t OnReplyHeader(char*, size_t size, size_t count, void* data) {
  static_cast<SendOnce*>(data)->awaiting_reply = false;
  return size * count;
}

long WholeSecondsAtLeastOne(std::chrono::milliseconds timeout) {
  long seconds = static_cast<long>((timeout.count() + 999) / 1000);
  return seconds < 1 ? 1 : seconds;
}

// Background work told to stop gives up its request at once: the callback ends a transfer
// between reads, the abort below ends a wait for the network.
int OnProgress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return CurrentWorkStopped() ? 1 : 0;
}

// The connection's socket, so that a stop can shut it down from another thread. The lock
// keeps a socket from being closed (and its number reused) while a stop shuts it down.
class AbortableSocket {
 public:
  static curl_socket_t Open(void* data, curlsocktype, curl_sockaddr* address) {
    if (CurrentWorkStopped()) return CURL_SOCKET_BAD;
    auto* self = static_cast<AbortableSocket*>(data);
    const curl_socket_t fd = socket(address->family, address->socktype, address->protocol);
    MutexLock lock(self->mutex_);
    self->fd_ = fd;
    return fd;
  }
  static int Close(void* data, curl_socket_t fd) {
    auto* self = static_cast<AbortableSocket*>(data);
    MutexLock lock(self->mutex_);
    if (self->fd_ == fd) self->fd_ = CURL_SOCKET_BAD;
    return close(fd);
  }
  void Abort() {
    MutexLock lock(mutex_);
    if (fd_ != CURL_SOCKET_BAD) shutdown(fd_, SHUT_RDWR);
  }

 private:
  Mutex mutex_;
  curl_socket_t fd_ KL_GUARDED_BY(mutex_) = CURL_SOCKET_BAD;
};

}  // namespace

class HttpClient::Backend {
 public:
  Backend() : curl_(curl_easy_init()) {
    if (curl_ == nullptr) throw EHttpError("Could not create the HTTP client.");
    curl_easy_setopt(curl_, CURLOPT_OPENSOCKETFUNCTION, &AbortableSocket::Open);
    curl_easy_setopt(curl_, CURLOPT_OPENSOCKETDATA, &socket_);
    curl_easy_setopt(curl_, CURLOPT_CLOSESOCKETFUNCTION, &AbortableSocket::Close);
    curl_easy_setopt(curl_, CURLOPT_CLOSESOCKETDATA, &socket_);
    curl_easy_setopt(curl_, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(curl_, CURLOPT_NOPROGRESS, 0L);
  }
  ~Backend() { curl_easy_cleanup(curl_); }

  HttpResponse Get(const HttpClientOptions& options, const HttpRequest& request) {
    HttpResponse response;
    HeaderList headers = MakeHeaders(options, request);
    std::string url = BuildUrl(options.base_url, request.resource, request.query);
    char error[CURL_ERROR_SIZE] = {};
    SendOnce once;
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl_, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &AppendBody);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &response.body);
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl_, CURLOPT_PREREQFUNCTION, &BeforeRequest);
    curl_easy_setopt(curl_, CURLOPT_PREREQDATA, &once);
    curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, &OnReplyHeader);
    curl_easy_setopt(curl_, CURLOPT_HEADERDATA, &once);
    curl_easy_setopt(curl_, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl_, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(options.connect_timeout.count()));
    // A read time-out: give up when not a byte arrived for the whole time-out.
    curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_TIME, WholeSecondsAtLeastOne(options.timeout));
    curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl_, CURLOPT_CAINFO,
                     options.ca_bundle.empty() ? nullptr : options.ca_bundle.c_str());
    CURLcode code = CURLE_OK;
    {
      StopSignal::Abort abort(CurrentStopSignal(), [this] { socket_.Abort(); });
      code = curl_easy_perform(curl_);
    }
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, nullptr);
    std::string where = DescribeUrl(options.base_url, request.resource);
    if (code != CURLE_OK && CurrentWorkStopped()) {
      throw EHttpCancelled("HTTP request to " + where + " was given up: the module is stopping.");
    }
    if (once.refused_resend) {
      throw EHttpError("HTTP request to " + where +
                       " failed: the connection was lost before the reply arrived. The request "
                       "was not sent again, as the service may already have carried it out.");
    }
    if (code != CURLE_OK) {
      std::string detail = error[0] != '\0' ? error : curl_easy_strerror(code);
      if (!once.sent && NeverConnected(code)) {
        throw EHttpUnreachable("HTTP request to " + where + " failed: " + detail);
      }
      if (code == CURLE_OPERATION_TIMEDOUT) {
        throw EHttpTimeout("HTTP request to " + where + " timed out (" + detail + ")");
      }
      throw EHttpError("HTTP request to " + where + " failed: " + detail);
    }
    long status = 0;
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
    response.status = static_cast<int>(status);
    char* type = nullptr;
    if (curl_easy_getinfo(curl_, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type != nullptr) {
      response.content_type = type;
    }
    return response;
  }

 private:
  // Failures of reaching the server, before the request went out (the caller checks that).
  static bool NeverConnected(CURLcode code) {
    switch (code) {
      case CURLE_COULDNT_RESOLVE_PROXY:
      case CURLE_COULDNT_RESOLVE_HOST:
      case CURLE_COULDNT_CONNECT:
      case CURLE_SSL_CONNECT_ERROR:
      case CURLE_PEER_FAILED_VERIFICATION:
      case CURLE_OPERATION_TIMEDOUT:
        return true;
      default:
        return false;
    }
  }

  AbortableSocket socket_;  // before the handle, which closes its socket when it goes
  CURL* curl_;
};

HttpClient::HttpClient() : HttpClient(HttpClientOptions{}) {}

HttpClient::HttpClient(HttpClientOptions options) : options_(std::move(options)) {
  GlobalInit();
  backend_ = std::make_unique<Backend>();
}

HttpClient::~HttpClient() = default;

HttpResponse HttpClient::SendWithBackend(const HttpRequest& request) {
  return backend_->Get(options_, request);
}

}  // namespace kl
