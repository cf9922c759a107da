#pragma once
// A loopback HTTP server that misbehaves on purpose, one way per path, for the fault tests of
// every download path. Raw sockets, as no well-behaved server library lies about its lengths.
//   /cut            Content-Length of the whole body, half of it sent, then the connection closed
//   /silent         reads the request and never answers
//   /trickle        a body without end, one byte every 20 ms
//   /huge           a body far over the client's limit, sent as fast as it goes
//   /gzip-bomb      a small gzip body that inflates to as many zero bytes as /huge sends
//   /loop           a redirect to itself
//   /long-length    Content-Length larger than the body, then the connection closed
//   /short-length   Content-Length smaller than the body: the body is cut where it says
//   /html           a page where a picture was asked for
//   /to?ADDRESS     a 307 to ADDRESS, whatever the method
// Any other path is answered with the whole body.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sp::testing {

class HostileServer {
 public:
  // `body` is what the paths serve: a picture for the download tests.
  explicit HostileServer(std::string body, std::size_t hugeBytes = std::size_t{80} << 20)
      : body_(std::move(body)), hugeBytes_(hugeBytes) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::listen(listen_, 16) != 0 ||
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      return;
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { Accept(); });
  }
  ~HostileServer() {
    stopping_ = true;
    if (acceptor_.joinable()) acceptor_.join();
    std::lock_guard lock(mutex_);
    for (auto& t : handlers_) t.join();
    ::close(listen_);
  }
  HostileServer(const HostileServer&) = delete;
  HostileServer& operator=(const HostileServer&) = delete;

  int port() const { return port_; }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int requests() const { return requests_; }

 private:
  void Accept() {
    while (!stopping_) {
      pollfd p{listen_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::lock_guard lock(mutex_);
      handlers_.emplace_back([this, fd] {
        Serve(fd);
        ::close(fd);
      });
    }
  }

  bool Send(int fd, const char* data, std::size_t size) {
    while (size > 0 && !stopping_) {
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
      if (n <= 0) return false;
      data += n;
      size -= std::size_t(n);
    }
    return size == 0;
  }
  bool Send(int fd, const std::string& text) { return Send(fd, text.data(), text.size()); }

  // Until the peer closes or the server stops.
  void Linger(int fd) {
    char buffer[256];
    while (!stopping_) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 20) > 0 && ::recv(fd, buffer, sizeof buffer, 0) <= 0) return;
    }
  }

  void Serve(int fd) {
    std::string request;
    char buffer[1024];
    while (request.find("\r\n\r\n") == std::string::npos && !stopping_) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      request.append(buffer, std::size_t(n));
    }
    ++requests_;
    const std::size_t start = request.find(' ') + 1;
    const std::string path = request.substr(start, request.find(' ', start) - start);
    auto head = [](const std::string& status, const std::string& type, std::size_t length) {
      return "HTTP/1.1 " + status + "\r\nContent-Type: " + type +
             "\r\nContent-Length: " + std::to_string(length) + "\r\nConnection: close\r\n\r\n";
    };
    const std::string picture = "image/png";
    if (path == "/cut") {
      Send(fd, head("200 OK", picture, body_.size()));
      Send(fd, body_.data(), body_.size() / 2);
    } else if (path == "/silent") {
      Linger(fd);
    } else if (path == "/trickle") {
      Send(fd, "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n\r\n");
      for (std::size_t i = 0; !stopping_; ++i) {
        if (!Send(fd, &body_[i % body_.size()], 1)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    } else if (path == "/huge") {
      Send(fd, head("200 OK", picture, hugeBytes_));
      const std::string block(1 << 16, 'x');
      for (std::size_t sent = 0; sent < hugeBytes_ && !stopping_; sent += block.size())
        if (!Send(fd, block)) return;
    } else if (path == "/gzip-bomb") {
      const std::string& bomb = GzipBomb();
      Send(fd,
           "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Encoding: gzip\r\n"
           "Content-Length: " +
               std::to_string(bomb.size()) + "\r\nConnection: close\r\n\r\n" + bomb);
    } else if (path == "/loop") {
      Send(fd,
           "HTTP/1.1 302 Found\r\nLocation: /loop\r\nContent-Length: 0\r\nConnection: "
           "close\r\n\r\n");
    } else if (path.starts_with("/to?")) {
      Send(fd, "HTTP/1.1 307 Temporary Redirect\r\nLocation: " + path.substr(4) +
                   "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    } else if (path == "/long-length") {
      Send(fd, head("200 OK", picture, body_.size() + 100));
      Send(fd, body_);
    } else if (path == "/short-length") {
      Send(fd, head("200 OK", picture, body_.size() - 100));
      Send(fd, body_);
    } else if (path == "/html") {
      const std::string page = "<html><body>Please sign in to the hotel network</body></html>";
      Send(fd, head("200 OK", "text/html", page.size()) + page);
    } else {
      Send(fd, head("200 OK", picture, body_.size()) + body_);
    }
  }

  // Made once, on first use: a gigabyte takes a second to deflate.
  const std::string& GzipBomb() {
    std::call_once(bombOnce_, [this] {
      z_stream z{};
      deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
      const std::vector<Bytef> zeros(1 << 20, 0);
      std::vector<Bytef> out(1 << 16);
      for (std::size_t left = hugeBytes_;;) {
        const std::size_t step = std::min(left, zeros.size());
        left -= step;
        z.next_in = const_cast<Bytef*>(zeros.data());
        z.avail_in = static_cast<uInt>(step);
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int rc = Z_OK;
        do {
          z.next_out = out.data();
          z.avail_out = static_cast<uInt>(out.size());
          rc = deflate(&z, flush);
          bomb_.append(reinterpret_cast<const char*>(out.data()), out.size() - z.avail_out);
        } while (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
        if (left == 0) break;
      }
      deflateEnd(&z);
    });
    return bomb_;
  }

  std::string body_;
  std::size_t hugeBytes_;
  std::once_flag bombOnce_;
  std::string bomb_;
  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> requests_{0};
  std::mutex mutex_;
  std::vector<std::thread> handlers_;
  std::thread acceptor_;
};

}  // namespace sp::testing
