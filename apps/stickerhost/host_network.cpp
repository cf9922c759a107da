/*
 * Joins the module's HTTP interface to a LoopbackTransport: requests and cancellations go down to
 * it, and its reports come back up as module calls under the same request id. The module's
 * callbacks hold the transport weakly, so this object alone decides how long it lives. The reports
 * refer to the module itself, which therefore has to outlive the transport.
 */
#include "host_network.h"

#include <cstdint>
#include <utility>

namespace sp::host {

HostNetwork::HostNetwork(stickerplay::Module& module, const std::string& caBundle)
    : module_(module) {
  LoopbackTransport::Reports reports;
  reports.response = [&module](std::uint64_t id, int status,
                               const LoopbackTransport::Headers& headers) {
    module.HttpResponse(id, status, headers);
  };
  reports.body = [&module](std::uint64_t id, const char* data, std::size_t size) {
    module.HttpBody(id, reinterpret_cast<const uint8_t*>(data), size);
  };
  reports.finished = [&module](std::uint64_t id) { module.HttpFinished(id); };
  reports.failed = [&module](std::uint64_t id, bool tls, const std::string& message) {
    module.HttpFailed(id, tls ? stickerplay::ErrorCode::Tls : stickerplay::ErrorCode::Network,
                      message);
  };
  transport_ = std::make_shared<LoopbackTransport>(std::move(reports), caBundle);
  // A request the module cancels after this host has gone finds nothing to cancel.
  std::weak_ptr<LoopbackTransport> weak = transport_;
  stickerplay::HttpTransport transport;
  transport.start = [weak](const stickerplay::HttpRequest& r) {
    // The lock keeps the transport alive for the length of this call, even if its owner lets go
    // meanwhile.
    if (auto t = weak.lock())
      t->Start({r.id, r.method, r.url, r.headers, std::string(r.body.begin(), r.body.end()),
                r.connectTimeoutMs, r.timeoutMs});
  };
  transport.cancel = [weak](std::uint64_t id) {
    if (auto t = weak.lock()) t->Cancel(id);
  };
  module_.SetHttpTransport(std::move(transport));
}

HostNetwork::~HostNetwork() {
  module_.ClearHttpTransport();
}

}  // namespace sp::host
