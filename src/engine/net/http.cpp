#include "engine/net/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "engine/core/log.h"

namespace sp {
namespace {

constexpr long kMaxRedirects = 5;
constexpr long kMaxHostConnections = 6;
// Headers are not bounded by the body limit; this keeps a hostile server from growing them.
constexpr std::size_t kMaxHeaderBytes = std::size_t{1} << 20;
constexpr char kProtocols[] = "http,https";
constexpr char kSecureProtocols[] = "https";
constexpr char kPlainRedirect[] = "Redirect to plain HTTP refused";
constexpr char kAborted[] = "Request aborted";
constexpr char kTooLarge[] = "response too large";
constexpr char kWriteFailed[] = "Cannot write file";
constexpr char kOutOfMemory[] = "Out of memory";
// libcurl's words for its failures, the host's network's too.
constexpr char kNoConnection[] = "Cannot connect to destination host";
constexpr char kTlsFailed[] = "Unable to complete SSL connection";
constexpr char kMalformed[] = "Malformed URL";
constexpr char kUnsupported[] = "Unsupported Protocol";
constexpr char kRedirectLimit[] = "Redirect limit exceeded";
constexpr char kTimeout[] = "Request timeout";
constexpr char kNoAnswer[] = "Received no data in response";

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
  if (IsTlsFailure(code)) return kTlsFailed;
  switch (code) {
    case CURLE_COULDNT_CONNECT:
      return kNoConnection;
    case CURLE_COULDNT_RESOLVE_HOST:
      return "Cannot resolve destination host";
    case CURLE_COULDNT_RESOLVE_PROXY:
      return "Cannot resolve proxy";
    case CURLE_OPERATION_TIMEDOUT:
      return kTimeout;
    case CURLE_TOO_MANY_REDIRECTS:
      return kRedirectLimit;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return kUnsupported;
    case CURLE_URL_MALFORMAT:
      return kMalformed;
    case CURLE_FILESIZE_EXCEEDED:
      return kTooLarge;
    case CURLE_SEND_ERROR:
      return "Failed to send data";
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
      return "Failed to receive data";
    case CURLE_GOT_NOTHING:
      return kNoAnswer;
    case CURLE_OUT_OF_MEMORY:
      return kOutOfMemory;
    default:
      return curl_easy_strerror(code);
  }
}

std::atomic<unsigned> g_tempCounter{0};

// Why an address cannot be asked for, in libcurl's words; nothing when it can.
std::optional<std::string> AddressProblem(std::string_view url) {
  for (char c : url)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return kMalformed;
  const std::size_t schemeEnd = url.find("://");
  if (url.empty() || schemeEnd == std::string_view::npos || schemeEnd == 0) return kMalformed;
  if (!IsWebAddress(url)) return kUnsupported;
  std::string_view authority = url.substr(schemeEnd + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);
  if (authority.empty() || authority.front() == ':') return kMalformed;
  return std::nullopt;
}

// A redirect's Location against the address that answered with it.
std::string ResolveLocation(const std::string& base, const std::string& location) {
  if (location.find("://") != std::string::npos) return location;
  const std::size_t schemeEnd = base.find("://");
  if (schemeEnd == std::string::npos) return location;
  if (location.starts_with("//")) return base.substr(0, schemeEnd + 1) + location;
  const std::size_t pathStart = base.find_first_of("/?#", schemeEnd + 3);
  const std::string origin = base.substr(0, pathStart);
  if (location.starts_with("/")) return origin + location;
  std::string path = pathStart == std::string::npos ? "/" : base.substr(pathStart);
  path = path.substr(0, path.find_first_of("?#"));
  return origin + path.substr(0, path.rfind('/') + 1) + location;
}

bool IsRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::optional<std::string> FindHeader(const HttpHeaders& headers, std::string_view name) {
  for (const auto& [key, value] : headers)
    if (SameName(key, name)) return value;
  return std::nullopt;
}

}  // namespace

bool IsWebAddress(std::string_view url) {
  return StartsWithNoCase(url, "http://") || IsSecureAddress(url);
}

bool IsSecureAddress(std::string_view url) {
  return StartsWithNoCase(url, "https://");
}

bool IsDownloadTemporary(std::string_view fileName) {
  constexpr std::string_view kEnd = ".part";
  if (!fileName.ends_with(kEnd)) return false;
  fileName.remove_suffix(kEnd.size());
  const std::size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == fileName.size()) return false;
  return std::all_of(fileName.begin() + dot + 1, fileName.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::string> HttpRequest::header(std::string_view name) const {
  return FindHeader(headers_, name);
}

struct HttpClient::Impl {
  // What both drivers keep of a transfer: the request, the body or file it fills, the limits.
  struct Transfer {
    HttpRequestPtr request;
    std::size_t maxBody = 0;
    std::size_t received = 0;
    std::size_t headerBytes = 0;
    long status = 0;
    std::string statusLine;
    HttpHeaders headers;
    std::vector<std::uint8_t> body;
    // Set when the module stopped the transfer; wins over the driver's account.
    std::string failure;
    bool toFile = false;
    std::string path;
    std::string tempPath;
    std::FILE* file = nullptr;
    bool sealed = true;  // the closed temporary holds what was written

    virtual ~Transfer() { DiscardFile(); }

    void ToFile(const std::string& target) {
      toFile = true;
      path = target;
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

    // Closes the temporary, made empty when no byte came; false when it cannot hold the body.
    bool SealTemp() {
      if (!file && tempPath.empty() && !OpenTemp()) return false;
      if (!file) return sealed;
      bool ok = std::fflush(file) == 0;
      ok = std::fclose(file) == 0 && ok;
      file = nullptr;
      sealed = ok;
      return ok;
    }

    bool CommitFile() {
      if (!SealTemp()) return false;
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

    bool TakeHeaderBytes(std::size_t length) {
      headerBytes += length;
      if (headerBytes <= kMaxHeaderBytes) return true;
      failure = kTooLarge;
      return false;
    }

    // A piece of the body of an answer with `answerStatus`; false, with `failure` set, when it
    // ends the transfer.
    bool TakeBody(const char* data, std::size_t length, long answerStatus) {
      try {
        if (length > maxBody - received) {
          failure = kTooLarge;
          return false;
        }
        received += length;
        // An error body never touches the target file.
        if (toFile && answerStatus < 400) {
          if ((!file && !OpenTemp()) || std::fwrite(data, 1, length, file) != length) {
            failure = kWriteFailed;
            return false;
          }
        } else {
          body.insert(body.end(), data, data + length);
        }
      } catch (...) {
        failure = kOutOfMemory;
        return false;
      }
      return true;
    }
  };

  // ---- libcurl, the default ----

  // Made on the main thread, then the network thread's until it hands the transfer back ended.
  struct CurlTransfer : Transfer {
    std::uint64_t id = 0;
    CURL* easy = nullptr;
    curl_slist* requestHeaders = nullptr;
    std::vector<std::uint8_t> upload;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    // The end, as the network thread found it.
    std::string endFailure, endDetail;
    bool endTls = false, refusedPlain = false;

    ~CurlTransfer() override {
      if (easy) curl_easy_cleanup(easy);
      curl_slist_free_all(requestHeaders);
    }

    long ResponseCode() const {
      long code = 0;
      curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
      return code;
    }
  };

  // ---- the host's network ----

  // One request through the host's transport. The host runs each hop once without following
  // redirects; the module follows them, so that its rules hold for both drivers.
  struct HostTransfer : Transfer {
    HttpTransport transport;
    std::string method;
    std::string url;  // of the hop under way
    HttpHeaders requestHeaders;
    std::vector<std::uint8_t> upload;
    int redirects = 0;
    bool answered = false;  // the hop's answer has come
    std::string refusal;    // refused before it was started: completes in the next pump
    std::optional<std::chrono::steady_clock::time_point> deadline;
  };

  struct Report {
    enum Kind { Response, Body, Finished, Failed } kind;
    std::uint64_t id = 0;
    long status = 0;
    HttpHeaders headers;
    std::vector<std::uint8_t> bytes;
    bool tls = false;
    std::string message;
  };

  // libcurl's transfers run on a thread of their own, which owns the multi handle: a slow
  // callback, a decompression bomb or a large body cost the frames nothing. The main thread
  // hands it new transfers and aborts, and takes the ended ones in Pump.
  struct CurlThread {
    CURLM* multi = nullptr;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    std::vector<std::unique_ptr<CurlTransfer>> added;  // main to network
    std::vector<std::uint64_t> aborted;                // main to network
    std::vector<std::unique_ptr<CurlTransfer>> ended;  // network to main
    std::string stackError;                            // network to main, for the log
    // The network thread's own.
    std::unordered_map<CURL*, std::unique_ptr<CurlTransfer>> running;

    void Tell() {
      wake.notify_one();
      curl_multi_wakeup(multi);
    }
    void Run();
    void End(std::unique_ptr<CurlTransfer> t, CURLcode result);
    void Remove(std::unordered_map<CURL*, std::unique_ptr<CurlTransfer>>::iterator it) {
      curl_multi_remove_handle(multi, it->first);
      running.erase(it);
    }
  };

  HttpSettings settings;
  CurlThread curl;
  std::uint64_t lastCurlId = 0;
  // The main thread's account: libcurl requests not yet completed, by transfer id.
  std::unordered_map<std::uint64_t, HttpRequestPtr> curlPending;

  std::optional<HttpTransport> transport;
  std::uint64_t lastId = 0;
  std::unordered_map<std::uint64_t, std::unique_ptr<HostTransfer>> hosted;  // by hop id
  // The host's reports, from its threads; body bytes are counted as they come, so a host that
  // streams faster than the frames pump holds no more than the limit.
  std::mutex reportMutex;
  std::vector<Report> reports;
  std::unordered_map<std::uint64_t, std::size_t> reportedBytes;

  static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<CurlTransfer*>(user);
    const std::size_t length = size * count;
    try {
      if (!t->TakeHeaderBytes(length)) return 0;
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
    auto* t = static_cast<CurlTransfer*>(user);
    const std::size_t length = size * count;
    return t->TakeBody(data, length, t->ResponseCode()) ? length : CURL_WRITEFUNC_ERROR;
  }

  template <class T>
  static void Set(CURL* easy, CURLoption option, T value) {
    if (curl_easy_setopt(easy, option, value) != CURLE_OK)
      throw std::runtime_error("HttpClient: libcurl refused option " + std::to_string(option));
  }

  std::unique_ptr<CurlTransfer> PrepareCurl(const HttpRequestPtr& request) {
    auto t = std::make_unique<CurlTransfer>();
    t->request = request;
    t->maxBody = settings.maxBodyBytes;
    t->easy = curl_easy_init();
    if (!t->easy) throw std::runtime_error("HttpClient: curl_easy_init failed");
    CURL* e = t->easy;
    const std::string& url = request->url();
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

  static void AddHeader(CurlTransfer& t, const std::string& line) {
    curl_slist* list = curl_slist_append(t.requestHeaders, line.c_str());
    if (!list) throw std::runtime_error("HttpClient: out of memory");
    t.requestHeaders = list;
  }

  // `headers` are sent as they are (an empty value as an empty header); an empty content type
  // outside them sends none.
  HttpRequestPtr StartCurl(const HttpRequestPtr& request, const HttpHeaders& headers,
                           std::vector<std::uint8_t> upload, bool dropContentType,
                           const std::string* toFile) {
    auto t = PrepareCurl(request);
    if (toFile) t->ToFile(*toFile);
    if (request->method() == "POST") {
      // "Name;" is libcurl's way to send a header with an empty value.
      for (const auto& [name, value] : headers)
        AddHeader(*t, value.empty() ? name + ";" : name + ": " + value);
      // An empty "Content-Type:" drops libcurl's form default.
      if (dropContentType) AddHeader(*t, "Content-Type:");
      // No waiting for "100 Continue" before large bodies.
      AddHeader(*t, "Expect:");
      t->upload = std::move(upload);
      static const char kEmpty[] = "";
      const void* data = t->upload.empty() ? static_cast<const void*>(kEmpty) : t->upload.data();
      Set(t->easy, CURLOPT_POST, 1L);
      Set(t->easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->upload.size()));
      Set(t->easy, CURLOPT_POSTFIELDS, data);
      Set(t->easy, CURLOPT_HTTPHEADER, t->requestHeaders);
    }
    t->id = ++lastCurlId;
    curlPending.emplace(t->id, request);
    {
      std::lock_guard lock(curl.mutex);
      curl.added.push_back(std::move(t));
    }
    if (!curl.thread.joinable()) curl.thread = std::thread([this] { curl.Run(); });
    curl.Tell();
    return request;
  }

  // libcurl reports a redirect to a scheme it may not follow as an unsupported protocol, with
  // the refused address as the one it was at.
  static bool RefusedPlainRedirect(CurlTransfer& t, CURLcode result) {
    if (result != CURLE_UNSUPPORTED_PROTOCOL || !IsSecureAddress(t.request->url())) return false;
    const char* at = nullptr;
    curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &at);
    return at && StartsWithNoCase(at, "http://");
  }

  std::size_t PumpCurl() {
    std::vector<std::unique_ptr<CurlTransfer>> taken;
    std::string stackError;
    {
      std::lock_guard lock(curl.mutex);
      taken.swap(curl.ended);
      stackError.swap(curl.stackError);
    }
    if (!stackError.empty()) LogError("HttpClient: " + stackError);
    std::size_t finished = 0;
    for (auto& t : taken) {
      // Not there: aborted meanwhile, and already completed as such.
      if (curlPending.erase(t->id) == 0) continue;
      if (t->refusedPlain) LogPlainRedirect(*t->request);
      Complete(*t, t->endFailure, t->endDetail, t->endTls);
      ++finished;
    }
    return finished;
  }

  // ---- the host's network ----

  HttpRequestPtr StartHosted(const HttpRequestPtr& request, HttpHeaders headers,
                             std::vector<std::uint8_t> upload, const std::string* toFile) {
    auto t = std::make_unique<HostTransfer>();
    if (toFile) t->ToFile(*toFile);
    t->request = request;
    t->maxBody = settings.maxBodyBytes;
    t->transport = *transport;
    t->method = request->method();
    t->url = request->url();
    if (!FindHeader(headers, "User-Agent")) headers.emplace_back("User-Agent", settings.userAgent);
    t->requestHeaders = std::move(headers);
    t->upload = std::move(upload);
    if (settings.timeoutMs > 0)
      t->deadline =
          std::chrono::steady_clock::now() + std::chrono::milliseconds(settings.timeoutMs);
    if (auto problem = AddressProblem(t->url)) t->refusal = *problem;
    const std::uint64_t id = ++lastId;
    HostTransfer& transfer = *hosted.emplace(id, std::move(t)).first->second;
    if (transfer.refusal.empty()) StartHop(transfer, id);
    return request;
  }

  void StartHop(HostTransfer& t, std::uint64_t id) {
    t.answered = false;
    if (!t.transport.start) return;
    HttpTransportRequest hop{id,
                             t.method,
                             t.url,
                             t.requestHeaders,
                             t.upload,
                             settings.connectTimeoutMs,
                             settings.timeoutMs};
    t.transport.start(hop);
  }

  static void Cancel(HostTransfer& t, std::uint64_t id) {
    if (t.transport.cancel && t.refusal.empty()) t.transport.cancel(id);
  }

  using Hosted = std::unordered_map<std::uint64_t, std::unique_ptr<HostTransfer>>::iterator;

  // Ends a hosted request; `cancel` when the host is still at it.
  void EndHosted(Hosted it, const std::string& failure, const std::string& detail, bool tls,
                 bool cancel) {
    if (cancel) Cancel(*it->second, it->first);
    Complete(*it->second, failure, detail, tls);
    hosted.erase(it);
  }

  // Follows a redirect by the module's rules: at most five, http and https only, and from https
  // to https only. True when that ends the request.
  bool Redirect(Hosted it, const std::string& location) {
    HostTransfer& t = *it->second;
    std::string next = ResolveLocation(t.url, location);
    std::optional<std::string> problem = AddressProblem(next);
    if (++t.redirects > kMaxRedirects) {
      problem = kRedirectLimit;
    } else if (!problem && IsSecureAddress(t.request->url()) && !IsSecureAddress(next)) {
      LogPlainRedirect(*t.request);
      problem = kPlainRedirect;
    }
    if (problem) {
      EndHosted(it, *problem, next, false, true);
      return true;
    }
    // As browsers and libcurl do: a 303, and a POST answered by 301 or 302, go on as a GET.
    if (t.status == 303 || ((t.status == 301 || t.status == 302) && t.method == "POST")) {
      t.method = "GET";
      t.upload.clear();
    }
    Cancel(t, it->first);
    std::unique_ptr<HostTransfer> moving = std::move(it->second);
    hosted.erase(it);
    moving->url = std::move(next);
    const std::uint64_t id = ++lastId;
    HostTransfer& transfer = *hosted.emplace(id, std::move(moving)).first->second;
    StartHop(transfer, id);
    return false;
  }

  // Returns whether the report ended its request.
  bool Apply(Report& report) {
    auto it = hosted.find(report.id);
    if (it == hosted.end() || !it->second->refusal.empty()) return false;  // ended, or left
    HostTransfer& t = *it->second;
    switch (report.kind) {
      case Report::Response: {
        if (t.answered) return false;
        std::size_t bytes = 0;
        for (const auto& [name, value] : report.headers) bytes += name.size() + value.size() + 4;
        if (!t.TakeHeaderBytes(bytes)) return EndHosted(it, t.failure, "", false, true), true;
        t.status = report.status;
        if (IsRedirect(report.status))
          if (auto location = FindHeader(report.headers, "Location"))
            return Redirect(it, *location);
        t.answered = true;
        t.statusLine.clear();
        t.headers = std::move(report.headers);
        return false;
      }
      case Report::Body:
        if (!t.answered) return false;  // bytes before the answer are no answer's
        if (t.TakeBody(reinterpret_cast<const char*>(report.bytes.data()), report.bytes.size(),
                       t.status))
          return false;
        EndHosted(it, t.failure, "", false, true);
        return true;
      case Report::Finished:
        EndHosted(it, t.answered ? "" : kNoAnswer, "", false, false);
        return true;
      case Report::Failed: {
        // Past the deadline, a failure is the host's own timer going off with the module's.
        const bool late = t.deadline && std::chrono::steady_clock::now() >= *t.deadline;
        EndHosted(it,
                  late         ? kTimeout
                  : report.tls ? kTlsFailed
                               : kNoConnection,
                  report.message, report.tls && !late, false);
        return true;
      }
    }
    return false;
  }

  std::size_t PumpHosted() {
    std::vector<Report> taken;
    {
      std::lock_guard lock(reportMutex);
      taken.swap(reports);
    }
    std::size_t finished = 0;
    for (auto it = hosted.begin(); it != hosted.end();) {
      if (it->second->refusal.empty()) {
        ++it;
        continue;
      }
      auto refused = it++;
      Complete(*refused->second, refused->second->refusal, refused->second->refusal, false);
      hosted.erase(refused);
      ++finished;
    }
    for (Report& report : taken)
      if (Apply(report)) ++finished;
    const auto now = std::chrono::steady_clock::now();
    for (auto it = hosted.begin(); it != hosted.end();) {
      auto at = it++;
      if (at->second->deadline && now >= *at->second->deadline) {
        EndHosted(at, kTimeout, "", false, true);
        ++finished;
      }
    }
    return finished;
  }

  void AddReport(Report report) {
    std::lock_guard lock(reportMutex);
    if (report.kind == Report::Body) {
      std::size_t& count = reportedBytes[report.id];
      // Past the limit the body ends the request anyway: one byte more says so.
      if (count > settings.maxBodyBytes) return;
      count += report.bytes.size();
      if (count > settings.maxBodyBytes) report.bytes.resize(settings.maxBodyBytes + 1);
    } else if (report.kind != Report::Response) {
      reportedBytes.erase(report.id);
    }
    reports.push_back(std::move(report));
  }

  // ---- both ----

  static void LogPlainRedirect(const HttpRequest& r) {
    LogError("HttpClient: " + Printable(r.url()) + " redirects to plain HTTP; refused");
  }

  // The request's outcome, fixed once: a failure of the transfer, an HTTP error, or the answer.
  static void Complete(Transfer& t, const std::string& failure, const std::string& detail,
                       bool tls) {
    HttpRequest& r = *t.request;
    r.responseCode_ = t.status;
    r.headers_ = std::move(t.headers);
    if (failure.empty()) r.body_ = std::move(t.body);
    if (!failure.empty()) {
      r.networkError_ = true;
      r.error_ = failure;
      r.errorDetail_ = detail.empty() ? failure : detail;
    } else if (t.status >= 400) {
      r.httpError_ = true;
      r.error_ = HttpErrorText(t.statusLine, t.status);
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
    ReportFailure(r, tls);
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

  static void FinishAborted(HttpRequest& r) {
    r.networkError_ = true;
    r.error_ = kAborted;
    r.done_ = true;
  }

  HttpRequestPtr Start(const std::string& method, const std::string& url, HttpHeaders headers,
                       std::vector<std::uint8_t> upload, bool dropContentType,
                       const std::string* toFile) {
    HttpRequestPtr request(new HttpRequest(method, url));
    if (transport) return StartHosted(request, std::move(headers), std::move(upload), toFile);
    return StartCurl(request, headers, std::move(upload), dropContentType, toFile);
  }
};

// Network thread: the transfer's outcome in words, its temporary sealed or gone, its handle
// freed, and the transfer handed to the main thread.
void HttpClient::Impl::CurlThread::End(std::unique_ptr<CurlTransfer> t, CURLcode result) {
  t->status = t->ResponseCode();
  std::string failure = t->failure;
  if (failure.empty() && result != CURLE_OK) {
    if (RefusedPlainRedirect(*t, result)) {
      failure = kPlainRedirect;
      t->refusedPlain = true;
    } else {
      failure = NetworkErrorText(result);
      t->endTls = IsTlsFailure(result);
    }
  }
  if (!failure.empty())
    t->endDetail = t->errorBuffer[0] ? t->errorBuffer : curl_easy_strerror(result);
  if (!failure.empty()) {
    // No answer to keep: a body cut at the limit (64 MB inflated) is freed here, not in a frame.
    std::vector<std::uint8_t>().swap(t->body);
    t->DiscardFile();
  } else if (t->status >= 400) {
    t->DiscardFile();
  } else if (t->toFile) {
    t->SealTemp();
  }
  t->endFailure = std::move(failure);
  curl_easy_cleanup(t->easy);
  t->easy = nullptr;
  std::lock_guard lock(mutex);
  ended.push_back(std::move(t));
}

void HttpClient::Impl::CurlThread::Run() {
  for (;;) {
    std::vector<std::unique_ptr<CurlTransfer>> adding;
    std::vector<std::uint64_t> aborting;
    {
      std::unique_lock lock(mutex);
      wake.wait(lock,
                [this] { return stop || !added.empty() || !aborted.empty() || !running.empty(); });
      if (stop) return;
      adding.swap(added);
      aborting.swap(aborted);
    }
    for (auto& t : adding) {
      CURL* easy = t->easy;
      if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
        t->failure = kOutOfMemory;
        End(std::move(t), CURLE_OUT_OF_MEMORY);
        continue;
      }
      running.emplace(easy, std::move(t));
    }
    // An aborted request was completed on the main thread; its transfer only goes.
    for (std::uint64_t id : aborting)
      for (auto it = running.begin(); it != running.end(); ++it)
        if (it->second->id == id) {
          Remove(it);
          break;
        }
    if (running.empty()) continue;
    int still = 0;
    if (const CURLMcode rc = curl_multi_perform(multi, &still); rc != CURLM_OK) {
      std::lock_guard lock(mutex);
      stackError = curl_multi_strerror(rc);
    }
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
      if (msg->msg != CURLMSG_DONE) continue;
      // The message is gone once its handle is removed; read it first.
      CURL* easy = msg->easy_handle;
      const CURLcode result = msg->data.result;
      auto it = running.find(easy);
      if (it == running.end()) continue;
      std::unique_ptr<CurlTransfer> t = std::move(it->second);
      Remove(it);
      End(std::move(t), result);
    }
    if (!running.empty()) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
}

HttpClient::HttpClient(HttpSettings settings) : impl_(std::make_unique<Impl>()) {
  GlobalInit();
  impl_->settings = std::move(settings);
  impl_->curl.multi = curl_multi_init();
  if (!impl_->curl.multi) throw std::runtime_error("HttpClient: curl_multi_init failed");
  // As browsers do: a screen full of pictures from one server queues on a few connections
  // instead of opening one each, which a small server's thread pool would hold back until its
  // idle connections time out.
  curl_multi_setopt(impl_->curl.multi, CURLMOPT_MAX_HOST_CONNECTIONS, kMaxHostConnections);
}

HttpClient::~HttpClient() {
  Impl::CurlThread& curl = impl_->curl;
  if (curl.thread.joinable()) {
    {
      std::lock_guard lock(curl.mutex);
      curl.stop = true;
    }
    curl.Tell();
    curl.thread.join();
  }
  for (auto& [id, request] : impl_->curlPending) Impl::FinishAborted(*request);
  while (!curl.running.empty()) curl.Remove(curl.running.begin());
  curl.added.clear();
  curl.ended.clear();
  for (auto& [id, t] : impl_->hosted) {
    Impl::Cancel(*t, id);
    Impl::FinishAborted(*t->request);
  }
  curl_multi_cleanup(curl.multi);
}

HttpRequestPtr HttpClient::Get(const std::string& url) {
  return impl_->Start("GET", url, {}, {}, false, nullptr);
}

HttpRequestPtr HttpClient::GetToFile(const std::string& url, const std::string& path) {
  return impl_->Start("GET", url, {}, {}, false, &path);
}

HttpRequestPtr HttpClient::Post(const std::string& url, std::vector<std::uint8_t> body,
                                const std::string& contentType,
                                const std::map<std::string, std::string>& headers) {
  bool hasContentType = false;
  HttpHeaders sent;
  for (const auto& [name, value] : headers) {
    CheckHeader(name, value);
    hasContentType = hasContentType || SameName(name, "Content-Type");
    sent.emplace_back(name, value);
  }
  if (!hasContentType) CheckHeader("Content-Type", contentType);
  if (!hasContentType && !contentType.empty()) sent.emplace_back("Content-Type", contentType);
  return impl_->Start("POST", url, std::move(sent), std::move(body),
                      !hasContentType && contentType.empty(), nullptr);
}

void HttpClient::Abort(const HttpRequestPtr& request) {
  if (!request) return;
  for (auto it = impl_->curlPending.begin(); it != impl_->curlPending.end(); ++it) {
    if (it->second == request) {
      const std::uint64_t id = it->first;
      impl_->curlPending.erase(it);
      Impl::FinishAborted(*request);
      {
        std::lock_guard lock(impl_->curl.mutex);
        impl_->curl.aborted.push_back(id);
      }
      impl_->curl.Tell();
      return;
    }
  }
  for (auto it = impl_->hosted.begin(); it != impl_->hosted.end(); ++it) {
    if (it->second->request == request) {
      Impl::Cancel(*it->second, it->first);
      Impl::FinishAborted(*it->second->request);
      impl_->hosted.erase(it);
      return;
    }
  }
}

std::size_t HttpClient::Pump() {
  return impl_->PumpCurl() + impl_->PumpHosted();
}

std::size_t HttpClient::Pending() const {
  return impl_->curlPending.size() + impl_->hosted.size();
}

void HttpClient::SetTransport(HttpTransport transport) {
  impl_->transport = std::move(transport);
}

void HttpClient::ClearTransport() {
  impl_->transport.reset();
}

void HttpClient::TransportResponse(std::uint64_t id, long status, HttpHeaders headers) {
  impl_->AddReport({Impl::Report::Response, id, status, std::move(headers), {}, false, {}});
}

void HttpClient::TransportBody(std::uint64_t id, std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  impl_->AddReport({Impl::Report::Body,
                    id,
                    0,
                    {},
                    std::vector<std::uint8_t>(bytes.begin(), bytes.end()),
                    false,
                    {}});
}

void HttpClient::TransportFinished(std::uint64_t id) {
  impl_->AddReport({Impl::Report::Finished, id, 0, {}, {}, false, {}});
}

void HttpClient::TransportFailed(std::uint64_t id, bool tls, std::string message) {
  impl_->AddReport({Impl::Report::Failed, id, 0, {}, {}, tls, std::move(message)});
}

}  // namespace sp
