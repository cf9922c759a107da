/*
 * Runs an httplib server on a background thread and, on top of it, serves the files of one folder.
 * Start binds the port on the caller's thread, starts the accept loop and returns once that loop
 * runs; the destructor stops the loop and joins the thread. ContentServer registers its handlers
 * before Start, and each GET is turned into a file by ResolveContentPath and labelled by
 * ContentTypeFor.
 */
#include "local_server.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>

namespace sp::host {

namespace fs = std::filesystem;

LocalServer::LocalServer() : server_(std::make_unique<httplib::Server>()) {}

LocalServer::LocalServer(std::unique_ptr<httplib::Server> server, std::string scheme)
    : server_(std::move(server)), scheme_(std::move(scheme)) {
  if (!server_) throw std::invalid_argument("LocalServer: no server");
}

LocalServer::~LocalServer() {
  // Not joinable when Start was never called or failed to bind; then there is nothing to stop.
  if (thread_.joinable()) {
    server_->stop();
    thread_.join();
  }
}

void LocalServer::Start() {
  // Headers and body go out as two writes: with Nagle on, the body waits for the client's
  // delayed acknowledgement, 40 ms a response on loopback.
  server_->set_tcp_nodelay(true);
  // Binding comes before the thread starts, so port_ is final and BaseAddress is right by the time
  // Start returns.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("cannot bind a port on 127.0.0.1");
  thread_ = std::thread([this] {
    server_->listen_after_bind();
    // Also reached when listening fails at once; without the flag, the wait below would never end.
    stopped_ = true;
  });
  // stop() before the accept loop runs would be lost and the join would hang.
  while (!server_->is_running() && !stopped_) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (stopped_) throw std::runtime_error("cannot listen on 127.0.0.1");
}

std::string LocalServer::BaseAddress() const {
  return scheme_ + "://127.0.0.1:" + std::to_string(port_);
}

std::optional<fs::path> ResolveContentPath(const fs::path& root, std::string_view requestPath) {
  if (requestPath.empty() || requestPath.front() != '/') return std::nullopt;
  fs::path relative;
  std::string_view rest = requestPath.substr(1);
  while (!rest.empty()) {
    size_t end = rest.find('/');
    std::string_view segment = rest.substr(0, end);
    // The last segment has no slash after it, so the whole rest is consumed. "/a//b.png" yields
    // "a", an empty segment that is skipped, and "b.png".
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (segment.empty()) continue;
    if (segment == "." || segment == ".." ||
        segment.find_first_of(std::string_view("\\\0", 2)) != std::string_view::npos) {
      return std::nullopt;
    }
    relative /= fs::path(std::string(segment));
  }
  // "/" alone names the root folder, which is not a file.
  if (relative.empty()) return std::nullopt;

  std::error_code error;
  // canonical follows links and fails for a missing file, so the comparison below sees the real
  // location.
  fs::path file = fs::canonical(root / relative, error);
  if (error || !fs::is_regular_file(file, error)) return std::nullopt;
  // Links may still point elsewhere; only files inside the root are served.
  auto [rootEnd, fileIt] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
  if (rootEnd != root.end()) return std::nullopt;
  return file;
}

std::string ContentTypeFor(const fs::path& file) {
  static const std::map<std::string, std::string> types = {
      {".json", "application/json"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".mp3", "audio/mpeg"},
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".txt", "text/plain; charset=utf-8"},
      {".css", "text/css"},
      {".js", "text/javascript"},
  };
  std::string extension = file.extension().string();
  // tolower is undefined for negative values, so each char goes in as unsigned. "A.PNG" is found
  // as ".png"; a name without an extension gets the fallback type.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  auto it = types.find(extension);
  return it == types.end() ? "application/octet-stream" : it->second;
}

ContentServer::ContentServer(const fs::path& root) {
  std::error_code error;
  // ResolveContentPath compares against the root component by component, so it must be canonical
  // here.
  root_ = fs::canonical(root, error);
  if (error || !fs::is_directory(root_)) {
    throw std::runtime_error("cannot serve " + root.string() + ": not a folder");
  }
  httplib::Server& http = server_.server();
  http.set_pre_routing_handler([](const httplib::Request& request, httplib::Response& response) {
    if (request.method == "GET") return httplib::Server::HandlerResponse::Unhandled;
    response.status = 405;
    response.set_header("Allow", "GET");
    return httplib::Server::HandlerResponse::Handled;
  });
  // The handler uses root_ from the server's threads. root_ is declared before server_, so it
  // outlives the join in server_'s destructor.
  http.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    auto file = ResolveContentPath(root_, request.path);
    std::ifstream in;
    if (file) in.open(*file, std::ios::binary);
    if (!file || !in.is_open()) {
      response.status = 404;
      response.set_content("not found\n", "text/plain");
      return;
    }
    // The extra parentheses keep this from being parsed as a function declaration.
    std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    response.set_content(std::move(body), ContentTypeFor(*file));
  });
  server_.Start();
}

}  // namespace sp::host
