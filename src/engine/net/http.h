#pragma once
// HTTP(S) client of the engine layer, on libcurl's multi interface. No call waits for the
// network: libcurl's transfers run on a network thread of the client, and the host's network on
// its own; a request completes only inside Pump(), which the frame loop calls once per frame, and
// a routine waiting for a request polls isDone() between frames. Main thread only, but for the
// host's reports.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sp {

struct HttpSettings {
  // PEM file of the trusted certificates; empty means the system's store.
  std::string caBundle;
  long connectTimeoutMs = 15000;
  // Whole transfer, redirects included; 0 means no limit.
  long timeoutMs = 60000;
  std::string userAgent = "stickerplay/0.1";
  // A longer body ends the transfer with the network error "response too large".
  std::size_t maxBodyBytes = std::size_t{64} << 20;
};

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// "http://" or "https://" in front, in any case: the only addresses the module fetches, loads in
// a web view or hands to the host's browser.
bool IsWebAddress(std::string_view url);
// "https://" in front, in any case.
bool IsSecureAddress(std::string_view url);
// Shaped as GetToFile's temporary beside its target: "<name>.<number>.part".
bool IsDownloadTemporary(std::string_view fileName);

// One request and, once isDone(), its outcome. Every field is fixed at completion.
class HttpRequest {
 public:
  const std::string& url() const { return url_; }
  const std::string& method() const { return method_; }
  bool isDone() const { return done_; }
  // No usable answer: refused, name lookup, timeout, TLS, redirect limit, oversized body, abort...
  bool isNetworkError() const { return networkError_; }
  // An answer with a status of 400 or more; its body is kept.
  bool isHttpError() const { return httpError_; }
  // Status of the last answer; 0 when none arrived.
  long responseCode() const { return responseCode_; }
  // Empty on success; "HTTP/1.1 404 Not Found" for an HTTP error; a short reason otherwise.
  const std::string& error() const { return error_; }
  // libcurl's own account of a network error, for logs.
  const std::string& errorDetail() const { return errorDetail_; }
  // Empty after a network error.
  const std::vector<std::uint8_t>& body() const { return body_; }
  std::string text() const { return std::string(body_.begin(), body_.end()); }
  // Headers of the last answer, in arrival order.
  const HttpHeaders& headers() const { return headers_; }
  // First header of that name, compared without regard to case.
  std::optional<std::string> header(std::string_view name) const;
  // For GetToFile: the target path, set once the complete body has been moved into place.
  const std::optional<std::string>& filePath() const { return filePath_; }

 private:
  friend class HttpClient;
  HttpRequest(std::string method, std::string url)
      : method_(std::move(method)), url_(std::move(url)) {}

  std::string method_;
  std::string url_;
  bool done_ = false;
  bool networkError_ = false;
  bool httpError_ = false;
  long responseCode_ = 0;
  std::string error_;
  std::string errorDetail_;
  std::vector<std::uint8_t> body_;
  HttpHeaders headers_;
  std::optional<std::string> filePath_;
};

using HttpRequestPtr = std::shared_ptr<HttpRequest>;

// One hop of a request for the host's network. The host sends it as it is, without following a
// redirect (the client follows them by its own rules) and without caching, and reports back
// through the client's Transport* calls under the same id.
struct HttpTransportRequest {
  std::uint64_t id = 0;
  std::string method;  // GET or POST
  std::string url;
  HttpHeaders headers;  // to send as they are, an empty value as an empty header
  std::vector<std::uint8_t> body;
  long connectTimeoutMs = 0;
  long timeoutMs = 0;  // the whole transfer; the client also keeps it
};

// The host's network (Android: OkHttp or HttpURLConnection): start a hop, cancel one. Called on
// the main thread; a report may come from inside start.
struct HttpTransport {
  std::function<void(const HttpTransportRequest&)> start;
  std::function<void(std::uint64_t id)> cancel;
};

// Only http and https are spoken, redirects included (at most 5), and a request that starts over
// https follows redirects to https only: one to plain http ends it as the network error
// "Redirect to plain HTTP refused" before anything is sent there. Certificates are always
// verified. A request that is aborted, or still running when the client is destroyed, completes
// as the network error "Request aborted".
//
// Two drivers carry the requests: libcurl, the default, and the host's transport once one is set
// (SetTransport). The rules above hold for both, and so do the body limit and the transfer
// timeout, which the client keeps itself; for the host's transport the certificates are the
// host's to verify (its trust store and network security config), and the CA bundle of the
// settings is libcurl's.
class HttpClient {
 public:
  explicit HttpClient(HttpSettings settings = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  HttpRequestPtr Get(const std::string& url);
  // Streams the body into a temporary file next to `path` and renames it over `path` when the
  // transfer succeeded. On any failure, an HTTP error included, `path` is left as it was and the
  // error body is kept in memory. The folder of `path` must exist.
  HttpRequestPtr GetToFile(const std::string& url, const std::string& path);
  // A "Content-Type" entry in `headers` replaces `contentType`; an empty content type sends none.
  // Throws std::invalid_argument for a header name or value that would break the request.
  HttpRequestPtr Post(const std::string& url, std::vector<std::uint8_t> body,
                      const std::string& contentType,
                      const std::map<std::string, std::string>& headers = {});
  // Stops a running request of this client; others are left alone.
  void Abort(const HttpRequestPtr& request);
  // Takes, without waiting, what the transfers did since the last call: completes the ended
  // requests and, for the host's network, follows redirects and keeps the timeout. Returns how
  // many completed.
  std::size_t Pump();
  std::size_t Pending() const;

  // Requests made from now on go to the host's network; those under way end where they started.
  void SetTransport(HttpTransport transport);
  // Back to libcurl for the requests made from now on.
  void ClearTransport();
  // What the host's network did with a hop, from any thread; taken in the next Pump. Reports for
  // a hop that has ended (cancelled, or redirected away from) are dropped. The answer's status
  // and headers, then its body in any number of pieces, then the end; or a failure without an
  // answer (`tls`: the secure connection failed).
  void TransportResponse(std::uint64_t id, long status, HttpHeaders headers);
  void TransportBody(std::uint64_t id, std::span<const std::uint8_t> bytes);
  void TransportFinished(std::uint64_t id);
  void TransportFailed(std::uint64_t id, bool tls, std::string message);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sp
