#pragma once
// The engine's HTTP service: one client for the whole module, moved along once per frame in the
// input phase, so a routine waiting for a request resumes in the frame whose pump finished it.
//
//   HttpRequestPtr r = Engine::Get().Service<HttpService>().Get(url);
//   co_await Await(r);
//   if (r->error().empty()) Use(r->body());
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/core/routine.h"
#include "engine/net/http.h"

namespace sp {

class Engine;

class HttpService {
 public:
  // Trusts the CA bundle of the engine's settings besides the system's store.
  explicit HttpService(Engine& engine);
  HttpService(const HttpService&) = delete;
  HttpService& operator=(const HttpService&) = delete;

  HttpRequestPtr Get(const std::string& url) { return client_.Get(url); }
  HttpRequestPtr GetToFile(const std::string& url, const std::string& path) {
    return client_.GetToFile(url, path);
  }
  HttpRequestPtr Post(const std::string& url, std::vector<std::uint8_t> body,
                      const std::string& contentType,
                      const std::map<std::string, std::string>& headers = {}) {
    return client_.Post(url, std::move(body), contentType, headers);
  }
  void Abort(const HttpRequestPtr& request) { client_.Abort(request); }
  // The host's network for every request made from now on, and its reports (any thread).
  HttpClient& client() { return client_; }
  std::size_t Pending() const { return client_.Pending(); }

 private:
  HttpClient client_;
};

// Suspends the routine until the request is done, resuming at the earliest in the next frame.
// Throws std::invalid_argument for an empty request.
WaitUntil Await(HttpRequestPtr request);

}  // namespace sp
