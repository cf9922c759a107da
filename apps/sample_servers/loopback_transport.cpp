/*
 * Sends each HTTP request on a thread of its own, with an httplib client that lives only inside
 * Run. Start records a Running that the request's thread shares with Cancel and the destructor,
 * and Run passes the answer to the Reports callbacks as it arrives. mutex_ guards the tables and
 * the count, while each Running's own mutex guards its client pointer. Where both are held, mutex_
 * is taken first.
 */
#include "loopback_transport.h"

#include <httplib.h>

#include <atomic>

namespace sp::host {

struct LoopbackTransport::Running {
  std::atomic<bool> cancelled{false};
  std::atomic<bool> ended{false};
  std::mutex mutex;
  httplib::Client* client = nullptr;  // while it runs, for a cancel to stop it
};

LoopbackTransport::LoopbackTransport(Reports reports, std::string caBundle)
    : reports_(std::move(reports)), caBundle_(std::move(caBundle)) {}

LoopbackTransport::~LoopbackTransport() {
  std::vector<std::pair<std::shared_ptr<Running>, std::thread>> threads;
  {
    std::lock_guard lock(mutex_);
    for (auto& [id, running] : running_) {
      // The flag is set before the client is stopped, so when send returns early the thread sees
      // the cancel and reports no failure.
      running->cancelled = true;
      std::lock_guard stop(running->mutex);
      if (running->client) running->client->stop();
    }
    // The threads are joined outside the lock: Run takes mutex_ to remove its entry, so joining
    // with it held would deadlock.
    threads.swap(threads_);
  }
  for (auto& [running, thread] : threads) thread.join();
}

void LoopbackTransport::Start(Request request) {
  auto running = std::make_shared<Running>();
  std::lock_guard lock(mutex_);
  std::erase_if(threads_, [](auto& entry) {
    // ended is set after Run returns, when the thread needs mutex_ no more. Joining it under the
    // lock therefore cannot block on that lock.
    if (!entry.first->ended) return false;
    entry.second.join();
    return true;
  });
  ++started_;
  running_[request.id] = running;
  threads_.emplace_back(running,
                        std::thread([this, running, request = std::move(request)]() mutable {
                          Run(running, std::move(request));
                          running->ended = true;
                        }));
}

void LoopbackTransport::Cancel(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  auto it = running_.find(id);
  if (it == running_.end()) return;
  it->second->cancelled = true;
  // Held during stop, so Run cannot clear the pointer and destroy the client meanwhile.
  std::lock_guard stop(it->second->mutex);
  if (it->second->client) it->second->client->stop();
}

std::uint64_t LoopbackTransport::started() const {
  std::lock_guard lock(mutex_);
  return started_;
}

namespace {
// "https://127.0.0.1:8443/a?b" as "https://127.0.0.1:8443" and "/a?b".
std::pair<std::string, std::string> SplitAddress(const std::string& url) {
  // The search starts after "://", so the slashes of the scheme are not taken for the path.
  const std::size_t schemeEnd = url.find("://");
  const std::size_t pathStart =
      url.find_first_of("/?#", schemeEnd == std::string::npos ? 0 : schemeEnd + 3);
  if (pathStart == std::string::npos) return {url, "/"};
  std::string path = url.substr(pathStart);
  path = path.substr(0, path.find('#'));
  if (path.empty() || path.front() != '/') path.insert(0, "/");
  return {url.substr(0, pathStart), path};
}

bool IsTls(httplib::Error error) {
  return error == httplib::Error::SSLConnection || error == httplib::Error::SSLLoadingCerts ||
         error == httplib::Error::SSLServerVerification;
}
}  // namespace

void LoopbackTransport::Run(const std::shared_ptr<Running>& running, Request request) {
  const std::uint64_t id = request.id;
  auto [origin, path] = SplitAddress(request.url);
  httplib::Client client(origin);
  if (!caBundle_.empty()) client.set_ca_cert_path(caBundle_.c_str());
  client.enable_server_certificate_verification(true);
  client.set_follow_location(false);
  client.set_keep_alive(false);
  if (request.connectTimeoutMs > 0)
    client.set_connection_timeout(std::chrono::milliseconds(request.connectTimeoutMs));
  // Zero or less leaves the library's own timeout in place.
  if (request.timeoutMs > 0) client.set_read_timeout(std::chrono::milliseconds(request.timeoutMs));
  {
    std::lock_guard lock(running->mutex);
    running->client = &client;
  }
  auto cancelled = [&] { return running->cancelled.load(); };

  httplib::Request req;
  req.method = request.method;
  req.path = path;
  for (auto& [name, value] : request.headers) req.headers.emplace(name, value);
  req.body = std::move(request.body);
  req.response_handler = [&](const httplib::Response& res) {
    // Returning false makes httplib give up the request, which ends send.
    if (cancelled()) return false;
    Headers headers(res.headers.begin(), res.headers.end());
    reports_.response(id, res.status, headers);
    return true;
  };
  req.content_receiver = [&](const char* data, std::size_t size, uint64_t, uint64_t) {
    if (cancelled()) return false;
    reports_.body(id, data, size);
    return true;
  };
  httplib::Response res;
  httplib::Error error = httplib::Error::Success;
  // An address httplib cannot use skips send and leaves error at Success, so the failure message
  // below tests is_valid again.
  const bool ok = client.is_valid() && client.send(req, res, error);
  {
    std::lock_guard lock(running->mutex);
    // Cleared before client goes out of scope, so a later Cancel finds no dangling pointer.
    running->client = nullptr;
  }
  {
    std::lock_guard lock(mutex_);
    // From here Cancel finds no entry and has no effect; the closing report still goes out unless
    // the request was cancelled earlier.
    running_.erase(id);
  }
  if (cancelled()) return;
  if (ok)
    reports_.finished(id);
  else
    reports_.failed(
        id, IsTls(error),
        client.is_valid() ? httplib::to_string(error) : "not an address: " + request.url);
}

}  // namespace sp::host
