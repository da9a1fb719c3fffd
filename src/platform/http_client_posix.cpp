// libcurl backend. One easy handle per client: libcurl keeps the handle's connection and TLS
// session alive between transfers, which gives the keep-alive the client promises. The base
// address is parsed once by libcurl's own URL parser, checked there, and each request's address
// is that parsed base with its path and query set, so no text of a URL is read twice (and read
// differently).
#include <curl/curl.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/http_client.h"
#include "platform/mutex.h"
#include "platform/stop_signal.h"

namespace kl {
namespace {

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using ParsedUrl = std::unique_ptr<CURLU, UrlDeleter>;

// A part of a parsed address; empty when it has none.
std::string Part(CURLU* url, CURLUPart what, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(url, what, &text, flags) != CURLUE_OK || text == nullptr) return {};
  std::string out(text);
  curl_free(text);
  return out;
}

bool HasPart(CURLU* url, CURLUPart what) {
  char* text = nullptr;
  const bool has = curl_url_get(url, what, &text, 0) == CURLUE_OK && text != nullptr;
  curl_free(text);
  return has;
}

// Whether the host libcurl read is the one written in the address, letter case ignored.
bool WrittenOut(const std::string& url, const std::string& host) {
  if (host.empty()) return false;
  auto lower = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  return lower(url).find("//" + lower(host)) != std::string::npos;
}

// The parsed base address, or why it is refused.
ParsedUrl ParseServiceAddress(const std::string& base_url, std::string& refusal) {
  ParsedUrl url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, base_url.c_str(), 0) != CURLUE_OK) {
    refusal = "the address is not a valid URL";
    return nullptr;
  }
  const std::string scheme = Part(url.get(), CURLUPART_SCHEME);
  if (scheme != "http" && scheme != "https") {
    refusal = "only http and https addresses are used";
  } else if (HasPart(url.get(), CURLUPART_USER) || HasPart(url.get(), CURLUPART_PASSWORD) ||
             HasPart(url.get(), CURLUPART_OPTIONS)) {
    refusal = "the address holds user information";
  } else if (HasPart(url.get(), CURLUPART_QUERY) || HasPart(url.get(), CURLUPART_FRAGMENT)) {
    refusal = "the address holds a query or fragment";
  } else if (Part(url.get(), CURLUPART_HOST).empty()) {
    refusal = "the address names no host";
  } else if (!WrittenOut(base_url, Part(url.get(), CURLUPART_HOST))) {
    // libcurl reads shorthands such as "127.1" or a single number as an IPv4 address, which
    // other readers (and people) take for a name.
    refusal = "the address's host is not written out in full";
  } else if (scheme == "http" && !IsLoopbackHost(Part(url.get(), CURLUPART_HOST))) {
    // The token request carries the store's password.
    refusal = "plain http is only used to this computer";
  }
  if (!refusal.empty()) return nullptr;
  return url;
}

// The reply's body, up to the client's bound, and what made it be refused.
struct ReplyBody {
  std::string* body = nullptr;
  std::size_t limit = 0;
  bool too_long = false;
  bool encoded = false;  // the server compressed the reply although none was asked for
};

size_t AppendBody(char* data, size_t size, size_t count, void* target) {
  auto* reply = static_cast<ReplyBody*>(target);
  const size_t n = size * count;
  if (n > reply->limit - std::min(reply->limit, reply->body->size())) {
    reply->too_long = true;
    return CURL_WRITEFUNC_ERROR;
  }
  reply->body->append(data, n);
  return n;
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
  ReplyBody* reply = nullptr;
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

// Whether a header line names a content coding other than none. A compressed reply of a
// few hundred kilobytes can expand to gigabytes, so none is asked for or taken.
bool NamesContentCoding(std::string_view line) {
  constexpr std::string_view kName = "content-encoding:";
  if (line.size() < kName.size() || strncasecmp(line.data(), kName.data(), kName.size()) != 0)
    return false;
  std::string_view value = line.substr(kName.size());
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
    value.remove_suffix(1);
  return !value.empty() && strncasecmp(value.data(), "identity", value.size()) != 0;
}

size_t OnReplyHeader(char* data, size_t size, size_t count, void* target) {
  auto* once = static_cast<SendOnce*>(target);
  once->awaiting_reply = false;
  if (NamesContentCoding(std::string_view(data, size * count))) {
    once->reply->encoded = true;
    return 0;
  }
  return size * count;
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
    const std::string where = DescribeUrl(options.base_url, request.resource);
    HttpResponse response;
    HeaderList headers = MakeHeaders(options, request);
    ParsedUrl url = RequestUrl(options, request, where);
    ReplyBody reply{&response.body, options.max_reply_bytes};
    char error[CURL_ERROR_SIZE] = {};
    SendOnce once;
    once.reply = &reply;
    curl_easy_setopt(curl_, CURLOPT_CURLU, url.get());
    curl_easy_setopt(curl_, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &AppendBody);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl_, CURLOPT_PREREQFUNCTION, &BeforeRequest);
    curl_easy_setopt(curl_, CURLOPT_PREREQDATA, &once);
    curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, &OnReplyHeader);
    curl_easy_setopt(curl_, CURLOPT_HEADERDATA, &once);
    curl_easy_setopt(curl_, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(options.max_reply_bytes));
    curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(options.connect_timeout.count()));
    curl_easy_setopt(curl_, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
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
    curl_easy_setopt(curl_, CURLOPT_CURLU, nullptr);
    if (code != CURLE_OK && CurrentWorkStopped()) {
      throw EHttpCancelled("HTTP request to " + where + " was given up: the module is stopping.");
    }
    if (once.refused_resend) {
      throw EHttpError("HTTP request to " + where +
                       " failed: the connection was lost before the reply arrived. The request "
                       "was not sent again, as the service may already have carried it out.");
    }
    if (reply.too_long || code == CURLE_FILESIZE_EXCEEDED) {
      throw EHttpRefusedReply("HTTP request to " + where + " failed: the reply is longer than " +
                              std::to_string(options.max_reply_bytes) + " bytes.");
    }
    if (reply.encoded) {
      throw EHttpRefusedReply("HTTP request to " + where +
                              " failed: the reply is compressed, which was not asked for.");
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

  // The base parsed once per address; each request's is a copy with its path and query set.
  ParsedUrl RequestUrl(const HttpClientOptions& options, const HttpRequest& request,
                       const std::string& where) {
    if (!base_ || base_text_ != options.base_url) {
      std::string refusal;
      base_ = ParseServiceAddress(options.base_url, refusal);
      base_text_ = options.base_url;
      base_refusal_ = refusal;
      base_path_ = base_ ? Part(base_.get(), CURLUPART_PATH) : std::string();
    }
    if (!base_) {
      throw EHttpRefusedAddress("HTTP request to " + where + " was not sent: " + base_refusal_ +
                                ".");
    }
    ParsedUrl url(curl_url_dup(base_.get()));
    const std::string path = JoinPath(base_path_, request.resource);
    const std::string query = EncodedQuery(request.query);
    if (!url || curl_url_set(url.get(), CURLUPART_PATH, path.c_str(), 0) != CURLUE_OK ||
        (!query.empty() &&
         curl_url_set(url.get(), CURLUPART_QUERY, query.c_str() + 1, 0) != CURLUE_OK)) {
      throw EHttpRefusedAddress("HTTP request to " + where + " was not sent: no valid URL.");
    }
    return url;
  }

  AbortableSocket socket_;  // before the handle, which closes its socket when it goes
  CURL* curl_;
  ParsedUrl base_;
  std::string base_text_;
  std::string base_refusal_;
  std::string base_path_;
};

std::string RefusedServiceAddress(const std::string& base_url) {
  std::string refusal;
  ParseServiceAddress(base_url, refusal);
  return refusal;
}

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
