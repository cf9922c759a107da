#pragma once
// HTTP servers the host simulator runs for the module on 127.0.0.1, each on a free port.
#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace httplib {
class Server;
}

namespace sp::host {

// Owns an httplib server listening on 127.0.0.1 in a background thread.
class LocalServer {
 public:
  LocalServer();
  // Serves through `server`, e.g. an httplib::SSLServer with the scheme "https".
  LocalServer(std::unique_ptr<httplib::Server> server, std::string scheme);
  ~LocalServer();
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  // Register handlers here before Start.
  httplib::Server& server() { return *server_; }

  // Binds a free port and serves until destruction. Throws std::runtime_error when it cannot bind.
  void Start();
  int port() const { return port_; }
  std::string BaseAddress() const;  // "http://127.0.0.1:PORT" (or the scheme given)

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  std::atomic<bool> stopped_{false};
  int port_ = 0;
  std::string scheme_ = "http";
};

// The file under `root` that a request path names, or nullopt when there is none or the path
// leaves `root` (".." segments, links pointing outside). `root` must be canonical.
std::optional<std::filesystem::path> ResolveContentPath(const std::filesystem::path& root,
                                                        std::string_view requestPath);

std::string ContentTypeFor(const std::filesystem::path& file);

// Serves the files of a folder, read-only: GET of a file gives its bytes, anything else 404/405.
class ContentServer {
 public:
  // Throws std::runtime_error when `root` is not a folder or no port is free.
  explicit ContentServer(const std::filesystem::path& root);
  std::string BaseAddress() const { return server_.BaseAddress(); }

 private:
  std::filesystem::path root_;
  LocalServer server_;
};

}  // namespace sp::host
