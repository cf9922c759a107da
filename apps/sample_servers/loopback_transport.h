#pragma once
// A host's own network for the module, over cpp-httplib: what an app's OkHttp or
// HttpURLConnection is to the module on a phone. Each request runs once on a thread of its own,
// follows no redirect and reports back as it goes: the answer's status and headers, the body in
// pieces, then the end, or a failure (TLS apart). The hosts and tests that hand it to the module
// speak to the loopback servers with it.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace sp::host {

class LoopbackTransport {
 public:
  using Headers = std::vector<std::pair<std::string, std::string>>;
  struct Request {
    std::uint64_t id = 0;
    std::string method;
    std::string url;
    Headers headers;
    std::string body;
    long connectTimeoutMs = 0;
    long timeoutMs = 0;
  };
  // Called on the request's thread, one request's reports in order.
  struct Reports {
    std::function<void(std::uint64_t id, int status, const Headers& headers)> response;
    std::function<void(std::uint64_t id, const char* data, std::size_t size)> body;
    std::function<void(std::uint64_t id)> finished;
    std::function<void(std::uint64_t id, bool tls, const std::string& message)> failed;
  };

  // `caBundle`: the PEM file of the certificates to trust; empty: the system's.
  LoopbackTransport(Reports reports, std::string caBundle = {});
  // Cancels what still runs and waits for it.
  ~LoopbackTransport();
  LoopbackTransport(const LoopbackTransport&) = delete;
  LoopbackTransport& operator=(const LoopbackTransport&) = delete;

  void Start(Request request);
  // No report follows, unless one was under way.
  void Cancel(std::uint64_t id);
  // Requests started so far.
  std::uint64_t started() const;

 private:
  struct Running;
  void Run(const std::shared_ptr<Running>& running, Request request);

  Reports reports_;
  std::string caBundle_;
  mutable std::mutex mutex_;
  std::map<std::uint64_t, std::shared_ptr<Running>> running_;
  // Every request's thread, joined once it has ended (at the next start, or at the end).
  std::vector<std::pair<std::shared_ptr<Running>, std::thread>> threads_;
  std::uint64_t started_ = 0;
};

}  // namespace sp::host
