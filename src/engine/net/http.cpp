#include "engine/net/http.h"

#include <curl/curl.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <unordered_map>

#include "engine/core/log.h"

namespace sp {
namespace {

constexpr long kMaxRedirects = 5;
// Headers are not bounded by the body limit; this keeps a hostile server from growing them.
constexpr std::size_t kMaxHeaderBytes = std::size_t{1} << 20;
constexpr char kProtocols[] = "http,https";
constexpr char kSecureProtocols[] = "https";
constexpr char kPlainRedirect[] = "Redirect to plain HTTP refused";
constexpr char kAborted[] = "Request aborted";
constexpr char kTooLarge[] = "response too large";
constexpr char kWriteFailed[] = "Cannot write file";
constexpr char kOutOfMemory[] = "Out of memory";

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
      throw std::runtime_error("HttpClient: curl_global_init failed");
  });
}

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameName(text.substr(0, prefix.size()), prefix);
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// Server text goes into logs; keep it to one printable line.
std::string Printable(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) out.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? ' ' : c);
  return out;
}

bool IsTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

void CheckHeader(const std::string& name, const std::string& value) {
  if (name.empty()) throw std::invalid_argument("HttpClient: empty header name");
  for (char c : name)
    if (!IsTokenChar(c)) throw std::invalid_argument("HttpClient: bad header name: " + name);
  for (char c : value)
    if (c == '\r' || c == '\n' || c == '\0')
      throw std::invalid_argument("HttpClient: bad value for header " + name);
}

const char* ReasonPhrase(long code) {
  switch (code) {
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 402:
      return "Payment Required";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 407:
      return "Proxy Authentication Required";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 411:
      return "Length Required";
    case 412:
      return "Precondition Failed";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 416:
      return "Range Not Satisfiable";
    case 417:
      return "Expectation Failed";
    case 421:
      return "Misdirected Request";
    case 422:
      return "Unprocessable Entity";
    case 425:
      return "Too Early";
    case 426:
      return "Upgrade Required";
    case 428:
      return "Precondition Required";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 451:
      return "Unavailable For Legal Reasons";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    case 505:
      return "HTTP Version Not Supported";
    default:
      return "";
  }
}

// "HTTP/1.1 404 Not Found" as the server wrote it; HTTP/2 has no reason phrase, so one is added.
std::string HttpErrorText(std::string_view statusLine, long code) {
  std::string_view version = "HTTP/1.1";
  std::string_view reason;
  if (!statusLine.empty()) {
    std::size_t sp1 = statusLine.find(' ');
    version = statusLine.substr(0, sp1);
    if (sp1 != std::string_view::npos) {
      std::size_t sp2 = statusLine.find(' ', sp1 + 1);
      if (sp2 != std::string_view::npos) reason = Trim(statusLine.substr(sp2 + 1));
    }
  }
  if (reason.empty()) reason = ReasonPhrase(code);
  std::string text = Printable(version);
  text += ' ';
  text += std::to_string(code);
  if (!reason.empty()) {
    text += ' ';
    text += Printable(reason);
  }
  return text;
}

bool IsTlsFailure(CURLcode code) {
  switch (code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
      return true;
    default:
      return false;
  }
}

std::string NetworkErrorText(CURLcode code) {
  if (IsTlsFailure(code)) return "Unable to complete SSL connection";
  switch (code) {
    case CURLE_COULDNT_CONNECT:
      return "Cannot connect to destination host";
    case CURLE_COULDNT_RESOLVE_HOST:
      return "Cannot resolve destination host";
    case CURLE_COULDNT_RESOLVE_PROXY:
      return "Cannot resolve proxy";
    case CURLE_OPERATION_TIMEDOUT:
      return "Request timeout";
    case CURLE_TOO_MANY_REDIRECTS:
      return "Redirect limit exceeded";
    case CURLE_UNSUPPORTED_PROTOCOL:
      return "Unsupported Protocol";
    case CURLE_URL_MALFORMAT:
      return "Malformed URL";
    case CURLE_FILESIZE_EXCEEDED:
      return kTooLarge;
    case CURLE_SEND_ERROR:
      return "Failed to send data";
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
      return "Failed to receive data";
    case CURLE_GOT_NOTHING:
      return "Received no data in response";
    case CURLE_OUT_OF_MEMORY:
      return kOutOfMemory;
    default:
      return curl_easy_strerror(code);
  }
}

std::atomic<unsigned> g_tempCounter{0};

}  // namespace

bool IsWebAddress(std::string_view url) {
  return StartsWithNoCase(url, "http://") || IsSecureAddress(url);
}

bool IsSecureAddress(std::string_view url) {
  return StartsWithNoCase(url, "https://");
}

std::optional<std::string> HttpRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers_)
    if (SameName(key, name)) return value;
  return std::nullopt;
}

struct HttpClient::Impl {
  struct Transfer {
    HttpRequestPtr request;
    CURL* easy = nullptr;
    curl_slist* requestHeaders = nullptr;
    std::vector<std::uint8_t> upload;
    std::size_t maxBody = 0;
    std::size_t received = 0;
    std::size_t headerBytes = 0;
    std::string statusLine;
    HttpHeaders headers;
    std::vector<std::uint8_t> body;
    // Set by a callback that stopped the transfer; wins over libcurl's code.
    std::string failure;
    bool toFile = false;
    std::string path;
    std::string tempPath;
    std::FILE* file = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    ~Transfer() {
      if (easy) curl_easy_cleanup(easy);
      curl_slist_free_all(requestHeaders);
      DiscardFile();
    }

    bool OpenTemp() {
      for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = path + "." + std::to_string(g_tempCounter++) + ".part";
        // "x": never reuse a file that someone else is writing.
        file = std::fopen(name.c_str(), "wbx");
        if (file) {
          tempPath = std::move(name);
          return true;
        }
        if (errno != EEXIST) return false;
      }
      return false;
    }

    bool CommitFile() {
      if (!file && !OpenTemp()) return false;
      bool ok = std::fflush(file) == 0;
      ok = std::fclose(file) == 0 && ok;
      file = nullptr;
      if (!ok) return false;
      std::error_code ec;
      std::filesystem::rename(tempPath, path, ec);
      if (ec) return false;
      tempPath.clear();
      return true;
    }

    void DiscardFile() {
      if (file) std::fclose(file);
      file = nullptr;
      if (!tempPath.empty()) {
        std::error_code ec;
        std::filesystem::remove(tempPath, ec);
        tempPath.clear();
      }
    }

    long ResponseCode() const {
      long code = 0;
      curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
      return code;
    }
  };

  HttpSettings settings;
  CURLM* multi = nullptr;
  std::unordered_map<CURL*, std::unique_ptr<Transfer>> transfers;

  static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    try {
      t->headerBytes += length;
      if (t->headerBytes > kMaxHeaderBytes) {
        t->failure = kTooLarge;
        return 0;
      }
      std::string_view line = Trim(std::string_view(data, length));
      if (line.starts_with("HTTP/")) {
        // A new answer (redirect, interim status): only the last one's headers count.
        t->statusLine = line;
        t->headers.clear();
        return length;
      }
      std::size_t colon = line.find(':');
      if (colon != std::string_view::npos)
        t->headers.emplace_back(line.substr(0, colon), Trim(line.substr(colon + 1)));
    } catch (...) {
      t->failure = kOutOfMemory;
      return 0;
    }
    return length;
  }

  static size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    try {
      if (length > t->maxBody - t->received) {
        t->failure = kTooLarge;
        return CURL_WRITEFUNC_ERROR;
      }
      t->received += length;
      // An error body never touches the target file.
      if (t->toFile && t->ResponseCode() < 400) {
        if ((!t->file && !t->OpenTemp()) || std::fwrite(data, 1, length, t->file) != length) {
          t->failure = kWriteFailed;
          return CURL_WRITEFUNC_ERROR;
        }
      } else {
        t->body.insert(t->body.end(), data, data + length);
      }
    } catch (...) {
      t->failure = kOutOfMemory;
      return CURL_WRITEFUNC_ERROR;
    }
    return length;
  }

  template <class T>
  static void Set(CURL* easy, CURLoption option, T value) {
    if (curl_easy_setopt(easy, option, value) != CURLE_OK)
      throw std::runtime_error("HttpClient: libcurl refused option " + std::to_string(option));
  }

  std::unique_ptr<Transfer> Prepare(const std::string& method, const std::string& url) {
    auto t = std::make_unique<Transfer>();
    t->request = HttpRequestPtr(new HttpRequest(method, url));
    t->maxBody = settings.maxBodyBytes;
    t->easy = curl_easy_init();
    if (!t->easy) throw std::runtime_error("HttpClient: curl_easy_init failed");
    CURL* e = t->easy;
    Set(e, CURLOPT_URL, url.c_str());
    Set(e, CURLOPT_PROTOCOLS_STR, kProtocols);
    // Whatever started secure stays secure: a redirect may not send it on in the clear.
    Set(e, CURLOPT_REDIR_PROTOCOLS_STR, IsSecureAddress(url) ? kSecureProtocols : kProtocols);
    Set(e, CURLOPT_FOLLOWLOCATION, 1L);
    Set(e, CURLOPT_MAXREDIRS, kMaxRedirects);
    Set(e, CURLOPT_NOSIGNAL, 1L);
    // Aborting during a name lookup must not wait for the resolver thread.
    Set(e, CURLOPT_QUICK_EXIT, 1L);
    Set(e, CURLOPT_SSL_VERIFYPEER, 1L);
    Set(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.caBundle.empty()) {
      Set(e, CURLOPT_CAINFO, settings.caBundle.c_str());
      // Trust the bundle alone, not the system folder besides.
      Set(e, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    }
    Set(e, CURLOPT_CONNECTTIMEOUT_MS, settings.connectTimeoutMs);
    Set(e, CURLOPT_TIMEOUT_MS, settings.timeoutMs);
    Set(e, CURLOPT_USERAGENT, settings.userAgent.c_str());
    Set(e, CURLOPT_ACCEPT_ENCODING, "");
    Set(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(settings.maxBodyBytes));
    Set(e, CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
    Set(e, CURLOPT_HEADERDATA, static_cast<void*>(t.get()));
    Set(e, CURLOPT_WRITEFUNCTION, &Impl::OnBody);
    Set(e, CURLOPT_WRITEDATA, static_cast<void*>(t.get()));
    Set(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
    return t;
  }

  void AddHeader(Transfer& t, const std::string& line) {
    curl_slist* list = curl_slist_append(t.requestHeaders, line.c_str());
    if (!list) throw std::runtime_error("HttpClient: out of memory");
    t.requestHeaders = list;
  }

  HttpRequestPtr Start(std::unique_ptr<Transfer> t) {
    CURL* easy = t->easy;
    HttpRequestPtr request = t->request;
    // Into the table before the multi stack, so a failure on either side frees nothing twice.
    auto it = transfers.emplace(easy, std::move(t)).first;
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
      transfers.erase(it);
      throw std::runtime_error("HttpClient: curl_multi_add_handle failed");
    }
    return request;
  }

  void Finish(Transfer& t, CURLcode result) {
    Settle(t, result);
    ReportFailure(*t.request, IsTlsFailure(result) && t.failure.empty());
  }

  void Settle(Transfer& t, CURLcode result) {
    HttpRequest& r = *t.request;
    r.responseCode_ = t.ResponseCode();
    r.headers_ = std::move(t.headers);
    r.body_ = std::move(t.body);
    if (!t.failure.empty() || result != CURLE_OK) {
      r.networkError_ = true;
      if (!t.failure.empty()) {
        r.error_ = t.failure;
      } else if (RefusedPlainRedirect(t, result)) {
        r.error_ = kPlainRedirect;
        LogError("HttpClient: " + Printable(r.url_) + " redirects to plain HTTP; refused");
      } else {
        r.error_ = NetworkErrorText(result);
      }
      r.errorDetail_ = t.errorBuffer[0] ? t.errorBuffer : curl_easy_strerror(result);
    } else if (r.responseCode_ >= 400) {
      r.httpError_ = true;
      r.error_ = HttpErrorText(t.statusLine, r.responseCode_);
    } else if (t.toFile) {
      if (t.CommitFile()) {
        r.filePath_ = t.path;
      } else {
        r.networkError_ = true;
        r.error_ = kWriteFailed;
        r.errorDetail_ = "cannot move the download to " + t.path;
      }
    }
    t.DiscardFile();
    r.done_ = true;
  }

  // libcurl reports a redirect to a scheme it may not follow as an unsupported protocol, with
  // the refused address as the one it was at.
  static bool RefusedPlainRedirect(Transfer& t, CURLcode result) {
    if (result != CURLE_UNSUPPORTED_PROTOCOL || !IsSecureAddress(t.request->url())) return false;
    const char* at = nullptr;
    curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &at);
    return at && StartsWithNoCase(at, "http://");
  }

  // The host hears every failure but the module's own aborts.
  static void ReportFailure(const HttpRequest& r, bool tls) {
    if (r.error().empty() || r.error() == kAborted) return;
    ErrorCode code = r.isHttpError()             ? ErrorCode::HttpStatus
                     : tls                       ? ErrorCode::Tls
                     : r.error() == kWriteFailed ? ErrorCode::Storage
                                                 : ErrorCode::Network;
    ReportError(code, r.method() + " " + Printable(r.url()) + ": " + r.error());
  }

  static void FinishAborted(Transfer& t) {
    HttpRequest& r = *t.request;
    r.networkError_ = true;
    r.error_ = kAborted;
    r.done_ = true;
  }

  // Takes the handle out of the multi stack before it is freed, so no callback can follow.
  void Release(std::unordered_map<CURL*, std::unique_ptr<Transfer>>::iterator it) {
    curl_multi_remove_handle(multi, it->first);
    transfers.erase(it);
  }
};

HttpClient::HttpClient(HttpSettings settings) : impl_(std::make_unique<Impl>()) {
  GlobalInit();
  impl_->settings = std::move(settings);
  impl_->multi = curl_multi_init();
  if (!impl_->multi) throw std::runtime_error("HttpClient: curl_multi_init failed");
}

HttpClient::~HttpClient() {
  while (!impl_->transfers.empty()) {
    auto it = impl_->transfers.begin();
    Impl::FinishAborted(*it->second);
    impl_->Release(it);
  }
  curl_multi_cleanup(impl_->multi);
}

HttpRequestPtr HttpClient::Get(const std::string& url) {
  return impl_->Start(impl_->Prepare("GET", url));
}

HttpRequestPtr HttpClient::GetToFile(const std::string& url, const std::string& path) {
  auto t = impl_->Prepare("GET", url);
  t->toFile = true;
  t->path = path;
  return impl_->Start(std::move(t));
}

HttpRequestPtr HttpClient::Post(const std::string& url, std::vector<std::uint8_t> body,
                                const std::string& contentType,
                                const std::map<std::string, std::string>& headers) {
  bool hasContentType = false;
  for (const auto& [name, value] : headers) {
    CheckHeader(name, value);
    hasContentType = hasContentType || SameName(name, "Content-Type");
  }
  if (!hasContentType) CheckHeader("Content-Type", contentType);

  auto t = impl_->Prepare("POST", url);
  for (const auto& [name, value] : headers)
    // "Name;" is libcurl's way to send a header with an empty value.
    impl_->AddHeader(*t, value.empty() ? name + ";" : name + ": " + value);
  // An empty "Content-Type:" drops libcurl's form default.
  if (!hasContentType) impl_->AddHeader(*t, "Content-Type: " + contentType);
  // No waiting for "100 Continue" before large bodies.
  impl_->AddHeader(*t, "Expect:");

  t->upload = std::move(body);
  static const char kEmpty[] = "";
  const void* data = t->upload.empty() ? static_cast<const void*>(kEmpty) : t->upload.data();
  Impl::Set(t->easy, CURLOPT_POST, 1L);
  Impl::Set(t->easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->upload.size()));
  Impl::Set(t->easy, CURLOPT_POSTFIELDS, data);
  Impl::Set(t->easy, CURLOPT_HTTPHEADER, t->requestHeaders);
  return impl_->Start(std::move(t));
}

void HttpClient::Abort(const HttpRequestPtr& request) {
  if (!request) return;
  for (auto it = impl_->transfers.begin(); it != impl_->transfers.end(); ++it) {
    if (it->second->request == request) {
      Impl::FinishAborted(*it->second);
      impl_->Release(it);
      return;
    }
  }
}

std::size_t HttpClient::Pump() {
  if (impl_->transfers.empty()) return 0;
  int running = 0;
  CURLMcode rc = curl_multi_perform(impl_->multi, &running);
  if (rc != CURLM_OK) LogError(std::string("HttpClient: ") + curl_multi_strerror(rc));
  std::size_t finished = 0;
  int queued = 0;
  while (CURLMsg* msg = curl_multi_info_read(impl_->multi, &queued)) {
    if (msg->msg != CURLMSG_DONE) continue;
    // The message is gone once its handle is removed; read it first.
    CURL* easy = msg->easy_handle;
    CURLcode result = msg->data.result;
    auto it = impl_->transfers.find(easy);
    if (it == impl_->transfers.end()) continue;
    impl_->Finish(*it->second, result);
    impl_->Release(it);
    ++finished;
  }
  return finished;
}

std::size_t HttpClient::Pending() const {
  return impl_->transfers.size();
}

}  // namespace sp
