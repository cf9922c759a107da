#pragma once
// stickerhost's own network, for --http-transport: every request of the module goes to the
// loopback transport, as a phone app's OkHttp or HttpURLConnection would carry it, and trusts
// the recognition stand-in's certificate as an app's network security config would.
#include <stickerplay/module.hpp>

#include <memory>
#include <string>

#include "loopback_transport.h"

namespace sp::host {

class HostNetwork {
 public:
  HostNetwork(stickerplay::Module& module, const std::string& caBundle);
  // Hands the module back its own libcurl, then stops what still runs.
  ~HostNetwork();
  HostNetwork(const HostNetwork&) = delete;
  HostNetwork& operator=(const HostNetwork&) = delete;

 private:
  stickerplay::Module& module_;
  std::shared_ptr<LoopbackTransport> transport_;
};

}  // namespace sp::host
